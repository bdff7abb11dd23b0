#include "platform/render/shaders.h"

#include <vector>

#include "platform/render/program_cache.h"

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
                      std::string& error, const ProgramCache* cache) {
  const std::string vertexSource = shaderSource(target, vertexBody), fragmentSource = shaderSource(target, fragmentBody);
  const bool cached = cache && cache->enabled();
  const uint64_t key = cached ? cache->key(vertexSource, fragmentSource) : 0;
  if (cached)
    if (GLuint p = cache->load(key)) return p;
  GLuint vs = compileStage(GL_VERTEX_SHADER, vertexSource, name, error);
  if (!vs) return 0;
  GLuint fs = compileStage(GL_FRAGMENT_SHADER, fragmentSource, name, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
#ifndef __EMSCRIPTEN__  // the browser keeps no program binaries
  if (cached) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
#endif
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
  if (cached) cache->save(key, p);
  return p;
}

void primePrograms(std::initializer_list<GLuint> programs) {
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  // Every vertex at the same point, and nothing rasterised even so.
  glEnable(GL_RASTERIZER_DISCARD);
  for (GLuint p : programs) {
    glUseProgram(p);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  glDisable(GL_RASTERIZER_DISCARD);
  glUseProgram(0);
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &vao);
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

// Never set: a program's uniforms start at 0. See the layouts of inputs below.
#define LIFESPAN_ZERO_GLSL "uniform vec3 uZero;\n"

// One draw call per mesh and shading; each instance brings its own transform and
// material colours. The program is compiled once per shading (SHADING: 0 lit, 2 soul,
// 3 lit with a highlight, 4 a soft round shadow), so no pixel pays for a branch it does
// not take; unlit meshes are lit ones whose colour is all emission.
// Diffuse light and fog are worked out per vertex: with one directional light they are
// exact on flat faces and indistinguishable on the rounded primitives, and it leaves
// the pixels of lit and unlit meshes nothing but a copy. Only the highlight and the
// soul's rim, which change within a face, are worked out per pixel.
//
// The software rasteriser builds a triangle set-up routine for each layout of fragment
// inputs the first time it draws with it, 5 to 8 ms each at start-up, so the programs
// keep to two layouts, every component of which is read:
// - narrow, a smooth vec3 and a flat float: lit and unlit meshes, the skies, lines and
//   plain screen rectangles, most of the frame's pixels (a colour and an alpha; the sky
//   column's texture coordinate);
// - wide, the highlight's: smooth vec3 vNormal, vView and vColor, a flat float vAlpha
//   and a smooth float: the highlight and the soul, and the small draws, soft shadows,
//   particles and the screens' textured ones, with their coordinate in the first vec3.
// Components a program has no use for hold 0 worked out from uZero, which the compiler
// cannot fold away. The linker replaces an output that is a constant with the constant
// and makes a smooth one that only copies a uniform flat, either a layout of its own:
// so a 1 is 1 + uZero, and a smooth 0 is uZero times a coordinate.
const char* const kMeshVertex = LIFESPAN_FOG_GLSL LIFESPAN_ZERO_GLSL R"(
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
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
#if SHADING >= 2
out vec3 vNormal;  // shadow: the coordinate across the unit mesh's xz, 0 at its axis, 1 at its rim
out vec3 vView;  // soul: towards the camera; highlight: the half vector, both unnormalised; shadow: 0
#endif
out vec3 vColor;  // lit colour; fog included except for the soul, whose rim comes first
// The instance's alpha, the same over every triangle: not interpolated.
flat out float vAlpha;
#if SHADING == 2
out float vFog;
#endif
#if SHADING >= 3
out float vSpecular;  // the highlight's strength, faded by the fog; shadow: 0
#endif
void main() {
  vec4 w = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0);
  vec3 toCamera = uCameraPos - w.xyz;
  float fog = fogFactor(length(toCamera));
#if SHADING == 4
  vNormal = vec3(aPosition.xz * 2.0, uZero.x * aPosition.y);
  vView = uZero * aPosition;
  vSpecular = uZero.x * fog;
#endif
#if SHADING != 4
  vec3 n = normalize(mat3(iNormal0, iNormal1, iNormal2) * aNormal);
  float diffuse = max(dot(n, -uLightDir), 0.0);
#endif
#if SHADING == 2
  vNormal = n;
  vView = toCamera;
#elif SHADING == 3
  vNormal = n;
  vView = normalize(toCamera) - uLightDir;
#endif
#if SHADING == 2
  vColor = iColor.rgb * (0.55 + 0.45 * diffuse) + iEmission.rgb;
  vFog = fog;
#else
  vec3 c = iColor.rgb;
#if SHADING != 4
  c *= uAmbient + uLightColor * diffuse;
#endif
  vColor = mix(uFogColor, c + iEmission.rgb, fog);
#endif
  vAlpha = iColor.a;
#if SHADING == 0
  // Broad flat surfaces (the road) keep their highlight, worked out per vertex: it
  // moves slowly across them, and it spares the most pixels of the frame a per-pixel one.
  if (iEmission.a > 0.0) {
    float s = max(dot(n, normalize(normalize(toCamera) - uLightDir)), 0.0);
    float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8;
    vColor += uLightColor * (iEmission.a * fog * s16 * s8);
  }
#endif
#if SHADING == 3
  vSpecular = iEmission.a * fog;
#endif
  gl_Position = uViewProj * w;
}
)";

const char* const kMeshFragment = R"(
#if SHADING >= 2
in vec3 vNormal;
in vec3 vView;
#endif
in vec3 vColor;
flat in float vAlpha;
#if SHADING == 2
in float vFog;
uniform vec3 uFogColor;
#endif
#if SHADING >= 3
in float vSpecular;
uniform vec3 uLightColor;
#endif
layout(location = 0) out vec4 fragColor;
void main() {
#if SHADING == 2
  vec3 n = normalize(vNormal);
  float edge = 1.0 - max(dot(n, normalize(vView)), 0.0);
  float rim = edge * edge;
  fragColor = vec4(mix(uFogColor, vColor + vec3(rim * 0.9), vFog), clamp(vAlpha + rim * 0.5, 0.0, 1.0));
#elif SHADING == 3
  float s = max(dot(normalize(vNormal), normalize(vView)), 0.0);
  // s^24 by squaring: far cheaper than pow() on a software rasteriser.
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8;
  fragColor = vec4(vColor + uLightColor * (vSpecular * s16 * s8), vAlpha);
#elif SHADING == 4
  // Darkest under the middle, fading to nothing at the rim.
  float f = 1.0 - clamp(dot(vNormal, vNormal), 0.0, 1.0);
  fragColor = vec4(vColor + vView, vAlpha * f * f + vSpecular);
#else
  fragColor = vec4(vColor, vAlpha);
#endif
}
)";

// A grid of cells covering the screen, made from gl_VertexID alone; the colour follows
// the view ray's height and is worked out at the grid's corners, which a few dozen
// rows make indistinguishable from per pixel, at the cost of a copy per pixel. The
// grid's size, kColumns and kRows, comes before this text. Below the horizon it can
// paint a flat ground instead, fogged by the distance along the ray to it.
const char* const kSkyVertex = LIFESPAN_FOG_GLSL LIFESPAN_ZERO_GLSL R"(
uniform mat4 uInvViewProj;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec4 uGround;  // rgb: the lit ground colour; a: its depth under the camera, 0 for none
uniform vec3 uFogColor;
out vec3 vColor;
flat out float vAlpha;
void main() {
  int cell = gl_VertexID / 6, corner = gl_VertexID % 6;
  // Two triangles per cell: (0,0) (1,0) (1,1) and (0,0) (1,1) (0,1).
  int dx = (corner == 1 || corner == 2 || corner == 4) ? 1 : 0;
  int dy = (corner == 2 || corner == 4 || corner == 5) ? 1 : 0;
  vec2 p = vec2(float(cell % kColumns + dx) / float(kColumns), float(cell / kColumns + dy) / float(kRows)) * 2.0 - 1.0;
  vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
  vec4 near = uInvViewProj * vec4(p, -1.0, 1.0);
  float y = normalize(far.xyz / far.w - near.xyz / near.w).y;
  vColor = mix(uHorizon, uTop, smoothstep(-0.03, 0.22, y));
  if (uGround.a > 0.0 && y < 0.0) vColor = mix(uFogColor, uGround.rgb, fogFactor(uGround.a / max(-y, 0.0001)));
  vAlpha = 1.0 + uZero.x;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* const kSkyFragment = R"(
in vec3 vColor;
flat in float vAlpha;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(vColor, vAlpha); }
)";

// The sky and ground as a column of colours, one texel per row, over the screen.
const char* const kSkyColumnVertex = LIFESPAN_ZERO_GLSL R"(
out vec3 vUv;
flat out float vAlpha;
void main() {
  // One triangle over the whole screen.
  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));
  // Down the column in y; across it, one texel wide, any x gives the same texel, and
  // x + z is the x.
  vUv = vec3(p * 0.5 + 0.5, uZero.x * p.x);
  vAlpha = 1.0 + uZero.x;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* const kSkyColumnFragment = R"(
in vec3 vUv;
flat in float vAlpha;
uniform sampler2D uColumn;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(texture(uColumn, vec2(vUv.x + vUv.z, vUv.y)).rgb, vAlpha); }
)";

const char* const kParticleVertex = LIFESPAN_FOG_GLSL LIFESPAN_ZERO_GLSL R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aCorner;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
// The wide layout (see the meshes'): a spark is small.
out vec3 vUv;  // the corner: -1 to 1 across the quad, in its plane
out vec3 vPad;  // 0
out vec3 vColor;  // fogged
flat out float vAlpha;
out float vPadW;  // 0
void main() {
  vUv = vec3(aCorner, uZero.x * aCorner.x);
  vPad = uZero * aPosition;
  vColor = mix(uFogColor, aColor.rgb, fogFactor(length(aPosition - uCameraPos)));
  vAlpha = aColor.a;
  vPadW = uZero.x * aCorner.y;
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

const char* const kParticleFragment = R"(
in vec3 vUv;
in vec3 vPad;
in vec3 vColor;
flat in float vAlpha;
in float vPadW;
layout(location = 0) out vec4 fragColor;
void main() {
  float r = length(vUv);
  float a = vAlpha * clamp((1.0 - r) * 3.0, 0.0, 1.0);
  if (a <= 0.003) discard;
  fragColor = vec4(vColor + vPad, a + vPadW);
}
)";

const char* const kLineVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec3 vColor;
flat out float vAlpha;
void main() {
  vColor = aColor.rgb;
  vAlpha = aColor.a;
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

const char* const kLineFragment = R"(
in vec3 vColor;
flat in float vAlpha;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(vColor, vAlpha); }
)";

const char* const kUiVertex = LIFESPAN_ZERO_GLSL R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
#ifdef PLAIN
out vec3 vColor;  // the same at every corner
flat out float vAlpha;
#else
// The wide layout (see the meshes'): text and pictures are a small part of the screen.
uniform int uRgba;
out vec3 vUv;  // z: 1 for a colour picture, 0 for a mask
out vec3 vPad;  // 0
out vec3 vColor;  // the same at every corner
flat out float vAlpha;
out float vPadW;  // 0
#endif
void main() {
#ifdef PLAIN
  vColor = aColor.rgb;
  vAlpha = aColor.a;
#else
  vUv = vec3(aUv, uRgba != 0 ? 1.0 : 0.0);
  vPad = uZero * vec3(aPosition, aUv.x);
  vColor = aColor.rgb;
  vAlpha = aColor.a;
  vPadW = uZero.x * aUv.y;
#endif
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Masks keep coverage in the red channel (glyph atlases); sprites are colour pictures
// tinted by the vertex colour. Plain rectangles have a program of their own.
const char* const kUiFragment = R"(
in vec3 vUv;
in vec3 vPad;
in vec3 vColor;
flat in float vAlpha;
in float vPadW;
uniform sampler2D uTexture;
layout(location = 0) out vec4 fragColor;
void main() {
  vec4 t = texture(uTexture, vUv.xy);
  vec4 c = vec4(vColor + vPad, vAlpha + vPadW);
  fragColor = vUv.z > 0.5 ? c * t : vec4(c.rgb, c.a * t.r);
}
)";

// Plain rectangles: the vertex colour alone, which spares their pixels a texture fetch.
// Their vertex program is the screens' with PLAIN defined.
const char* const kUiPlainFragment = R"(
in vec3 vColor;
flat in float vAlpha;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(vColor, vAlpha); }
)";

#undef LIFESPAN_FOG_GLSL
#undef LIFESPAN_ZERO_GLSL

}  // namespace shaders
}  // namespace lifespan
