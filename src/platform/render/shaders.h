#pragma once
// GLSL sources written once in the subset shared by OpenGL 3.3 core and OpenGL ES 3.0;
// only the first lines differ, and compileProgram writes them for the target.
#include "platform/render/gl_api.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace lifespan {

enum class GlslTarget { Desktop330, Es300 };

// The full source of a shader stage: the version line (and, for ES, precisions) then
// the body.
std::string shaderSource(GlslTarget target, std::string_view body);

class ProgramCache;

// Compiles and links a program; 0 with the compiler's log in `error` on failure. With a
// cache, a program kept from an earlier launch is taken instead, and a compiled one kept.
GLuint compileProgram(GlslTarget target, const char* name, std::string_view vertexBody, std::string_view fragmentBody,
                      std::string& error, const ProgramCache* cache = nullptr);

// Draws nothing with each program. A software rasteriser builds the routines a program's
// first draw needs (some milliseconds each) then: on the thread that starts the
// renderer, before the first frame, instead of in it.
void primePrograms(std::initializer_list<GLuint> programs);

namespace shaders {
extern const char* const kMeshVertex;
extern const char* const kMeshFragment;
// The sky grid's cells; it is drawn as kSkyColumns * kSkyRows * 6 vertices.
inline constexpr int kSkyColumns = 4, kSkyRows = 32;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kSkyColumnVertex;
extern const char* const kSkyColumnFragment;
extern const char* const kParticleVertex;
extern const char* const kParticleFragment;
// Developer overlay lines: world positions with a colour each, no lighting or fog.
extern const char* const kLineVertex;
extern const char* const kLineFragment;
extern const char* const kUiVertex;
extern const char* const kUiFragment;
extern const char* const kUiPlainFragment;
}  // namespace shaders

}  // namespace lifespan
