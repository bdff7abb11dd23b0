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
// mode (0 off, 1 linear, 2 exp, 3 exp2), y the density, z and w the linear range.
#define LIFESPAN_FOG_GLSL                                              \
  "uniform vec4 uFog;\n"                                               \
  "uniform vec3 uFogColor;\n"                                          \
  "vec3 applyFog(vec3 c, float d) {\n"                                 \
  "  float f = 1.0;\n"                                                 \
  "  if (uFog.x > 2.5) { float e = uFog.y * d; f = exp(-e * e); }\n"   \
  "  else if (uFog.x > 1.5) f = exp(-uFog.y * d);\n"                  \
  "  else if (uFog.x > 0.5) f = (uFog.w - d) / max(uFog.w - uFog.z, 0.0001);\n" \
  "  return mix(uFogColor, c, clamp(f, 0.0, 1.0));\n"                 \
  "}\n"

const char* const kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
out vec3 vWorld;
out vec3 vNormal;
void main() {
  vec4 w = uModel * vec4(aPosition, 1.0);
  vWorld = w.xyz;
  vNormal = uNormalMatrix * aNormal;
  gl_Position = uViewProj * w;
}
)";

// uMode: 0 lit, 1 unlit, 2 soul (translucent, glowing at the silhouette).
const char* const kMeshFragment = "in vec3 vWorld;\nin vec3 vNormal;\n" LIFESPAN_FOG_GLSL R"(
uniform vec4 uColor;
uniform vec3 uEmission;
uniform int uMode;
uniform float uSpecular;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
layout(location = 0) out vec4 fragColor;
void main() {
  vec3 n = normalize(vNormal);
  vec3 toEye = uCameraPos - vWorld;
  float dist = length(toEye);
  vec3 v = toEye / max(dist, 0.0001);
  vec3 c = uColor.rgb;
  float a = uColor.a;
  if (uMode != 1) {
    float diffuse = max(dot(n, -uLightDir), 0.0);
    vec3 h = normalize(v - uLightDir);
    float spec = pow(max(dot(n, h), 0.0), 24.0) * uSpecular;
    if (uMode == 2) {
      float rim = pow(1.0 - max(dot(n, v), 0.0), 2.0);
      c = c * (0.55 + 0.45 * diffuse) + vec3(rim * 0.9);
      a = clamp(a + rim * 0.5, 0.0, 1.0);
    } else {
      c = c * (uAmbient + uLightColor * diffuse) + uLightColor * spec;
    }
  }
  c += uEmission;
  fragColor = vec4(applyFog(c, dist), a);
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
  gl_Position = vec4(p, 0.999, 1.0);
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

const char* const kParticleVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aCorner;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uCameraPos;
out vec2 vCorner;
out vec4 vColor;
out float vDist;
void main() {
  vCorner = aCorner;
  vColor = aColor;
  vDist = length(aPosition - uCameraPos);
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

const char* const kParticleFragment = "in vec2 vCorner;\nin vec4 vColor;\nin float vDist;\n" LIFESPAN_FOG_GLSL R"(
layout(location = 0) out vec4 fragColor;
void main() {
  float r = length(vCorner);
  float a = vColor.a * clamp((1.0 - r) * 3.0, 0.0, 1.0);
  if (a <= 0.003) discard;
  fragColor = vec4(applyFog(vColor.rgb, vDist), a);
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

// The texture's red channel is coverage: glyph atlases store it, plain rectangles use
// a white texel.
const char* const kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
layout(location = 0) out vec4 fragColor;
void main() {
  float coverage = texture(uTexture, vUv).r;
  fragColor = vec4(vColor.rgb, vColor.a * coverage);
}
)";

#undef LIFESPAN_FOG_GLSL

}  // namespace shaders
}  // namespace lifespan
