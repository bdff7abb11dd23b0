#pragma once
// The GL entry points: libepoxy's on the desktop, the browser's WebGL 2 (OpenGL ES
// 3.0) in the web build.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

#include <cstring>

namespace lifespan {

// The current context's version as major * 10 + minor, and whether it is OpenGL ES.
inline int glContextVersion() {
#ifdef __EMSCRIPTEN__
  return 30;  // a WebGL 2 context is OpenGL ES 3.0
#else
  return epoxy_gl_version();
#endif
}
inline bool glContextIsEs() {
#ifdef __EMSCRIPTEN__
  return true;
#else
  return !epoxy_is_desktop_gl();
#endif
}
// Whether the context hands out programs' binaries and takes them back; WebGL never does.
inline bool glHasProgramBinaries() {
#ifdef __EMSCRIPTEN__
  return false;
#else
  const int version = epoxy_gl_version();
  const bool api = epoxy_is_desktop_gl() ? version >= 41 || epoxy_has_gl_extension("GL_ARB_get_program_binary")
                                         : version >= 30;
  GLint formats = 0;
  if (api) glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  return formats > 0;
#endif
}

// Whether the context draws on the CPU (Mesa's llvmpipe or softpipe): such a rasteriser
// shades every pixel of a draw or a partial clear itself, and copies memory for far less.
inline bool glIsSoftwareRasteriser() {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
}

}  // namespace lifespan
