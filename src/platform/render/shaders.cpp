#include "platform/render/shaders.h"

#include <vector>

namespace lifespan {

std::string shaderSource(GlslTarget target, std::string_view body) {
  std::string s = target == GlslTarget::Es300 ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                              : "#version 330 core\n";
  s += body;
  return s;
}

namespace {

GLuint compileStage(GLenum stage, const std::string& source, const char* name, std::string& error) {
  GLuint s = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(size_t(std::max(len, 1)));
    glGetShaderInfoLog(s, GLsizei(log.size()), nullptr, log.data());
    error = std::string(name) + (stage == GL_VERTEX_SHADER ? " vertex" : " fragment") + " shader: " + log.data();
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

GLuint compileProgram(GlslTarget target, const char* name, std::string_view vertexBody, std::string_view fragmentBody,
                      std::string& error) {
  GLuint vs = compileStage(GL_VERTEX_SHADER, shaderSource(target, vertexBody), name, error);
  if (!vs) return 0;
  GLuint fs = compileStage(GL_FRAGMENT_SHADER, shaderSource(target, fragmentBody), name, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(size_t(std::max(len, 1)));
    glGetProgramInfoLog(p, GLsizei(log.size()), nullptr, log.data());
    error = std::string(name) + " program: " + log.data();
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

namespace shaders {

// Exponential-squared, exponential and linear fog share one function; uFog.x is the
// mode (0 off, 1 linear, 2 exp, 3 exp2), y the density, z and w the linear range. It
// runs per vertex: the fog changes slowly enough across a triangle.
#define LIFESPAN_FOG_GLSL                                              \
  "uniform vec4 uFog;\n"                                               \
  "float fogFactor(float d) {\n"                                       \
  "  float f = 1.0;\n"                                                 \
  "  if (uFog.x > 2.5) { float e = uFog.y * d; f = exp(-e * e); }\n"   \
  "  else if (uFog.x > 1.5) f = exp(-uFog.y * d);\n"                  \
  "  else if (uFog.x > 0.5) f = (uFog.w - d) / max(uFog.w - uFog.z, 0.0001);\n" \
  "  return clamp(f, 0.0, 1.0);\n"                                     \
  "}\n"

// One draw call per mesh and shading; each instance brings its own transform and
// material colours. The program is compiled once per shading (SHADING: 0 lit, 1 unlit,
// 2 soul, 3 lit with a highlight), so no pixel pays for a branch it does not take.
const char* const kMeshVertex = LIFESPAN_FOG_GLSL R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec3 iNormal0;
layout(location = 7) in vec3 iNormal1;
layout(location = 8) in vec3 iNormal2;
layout(location = 9) in vec4 iColor;
layout(location = 10) in vec4 iEmission;  // a: specular strength
uniform mat4 uViewProj;
uniform vec3 uCameraPos;
#if SHADING >= 2
out vec3 vWorld;
#endif
#if SHADING != 1
out vec3 vNormal;
#endif
out vec4 vColor;
out vec4 vEmission;
out float vFog;
void main() {
  vec4 w = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0);
#if SHADING >= 2
  vWorld = w.xyz;
#endif
  vFog = fogFactor(length(uCameraPos - w.xyz));
#if SHADING != 1
  vNormal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
#endif
  vColor = iColor;
  vEmission = iEmission;
  gl_Position = uViewProj * w;
}
)";

const char* const kMeshFragment = R"(
#if SHADING >= 2
in vec3 vWorld;
#endif
#if SHADING != 1
in vec3 vNormal;
#endif
in vec4 vColor;
in vec4 vEmission;
in float vFog;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
layout(location = 0) out vec4 fragColor;
void main() {
  vec3 c = vColor.rgb;
  float a = vColor.a;
#if SHADING != 1
  vec3 n = normalize(vNormal);
  float diffuse = max(dot(n, -uLightDir), 0.0);
#if SHADING == 2
  vec3 v = normalize(uCameraPos - vWorld);
  float rim = pow(1.0 - max(dot(n, v), 0.0), 2.0);
  c = c * (0.55 + 0.45 * diffuse) + vec3(rim * 0.9);
  a = clamp(a + rim * 0.5, 0.0, 1.0);
#else
  c = c * (uAmbient + uLightColor * diffuse);
#if SHADING == 3
  vec3 v = normalize(uCameraPos - vWorld);
  c += uLightColor * pow(max(dot(n, normalize(v - uLightDir)), 0.0), 24.0) * vEmission.a;
#endif
#endif
#endif
  c += vEmission.rgb;
  fragColor = vec4(mix(uFogColor, c, vFog), a);
}
)";

// One triangle covering the screen; the colour follows the view ray's height.
const char* const kSkyVertex = R"(
uniform mat4 uInvViewProj;
out vec3 vRay;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
  vec4 near = uInvViewProj * vec4(p, -1.0, 1.0);
  vRay = far.xyz / far.w - near.xyz / near.w;
  // On the far plane: drawn after the meshes, it shades only what they left empty.
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* const kSkyFragment = R"(
in vec3 vRay;
uniform vec3 uTop;
uniform vec3 uHorizon;
layout(location = 0) out vec4 fragColor;
void main() {
  float y = normalize(vRay).y;
  float t = smoothstep(-0.03, 0.22, y);
  fragColor = vec4(mix(uHorizon, uTop, t), 1.0);
}
)";

const char* const kParticleVertex = LIFESPAN_FOG_GLSL R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aCorner;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uCameraPos;
out vec2 vCorner;
out vec4 vColor;
out float vFog;
void main() {
  vCorner = aCorner;
  vColor = aColor;
  vFog = fogFactor(length(aPosition - uCameraPos));
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

const char* const kParticleFragment = R"(
in vec2 vCorner;
in vec4 vColor;
in float vFog;
uniform vec3 uFogColor;
layout(location = 0) out vec4 fragColor;
void main() {
  float r = length(vCorner);
  float a = vColor.a * clamp((1.0 - r) * 3.0, 0.0, 1.0);
  if (a <= 0.003) discard;
  fragColor = vec4(mix(uFogColor, vColor.rgb, vFog), a);
}
)";

const char* const kUiVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Masks keep coverage in the red channel (glyph atlases; plain rectangles use a white
// texel); sprites are colour pictures tinted by the vertex colour.
const char* const kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uRgba;
layout(location = 0) out vec4 fragColor;
void main() {
  vec4 t = texture(uTexture, vUv);
  fragColor = uRgba != 0 ? vColor * t : vec4(vColor.rgb, vColor.a * t.r);
}
)";

#undef LIFESPAN_FOG_GLSL

}  // namespace shaders
}  // namespace lifespan
