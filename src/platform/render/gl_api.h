#pragma once
// The GL entry points: libepoxy's on the desktop, the browser's WebGL 2 (OpenGL ES
// 3.0) in the web build.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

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

}  // namespace lifespan
