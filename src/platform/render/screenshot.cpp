#include "platform/render/screenshot.h"

#include "platform/render/gl_api.h"
#include <stb_image_write.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace lifespan {

bool writePng(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgb,
              std::string& error) {
  if (width <= 0 || height <= 0 || rgb.size() < size_t(width) * size_t(height) * 3) {
    error = "nothing to save";
    return false;
  }
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  // Written next to the target and renamed, so a reader never sees half a picture.
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  if (!stbi_write_png(tmp.c_str(), width, height, 3, rgb.data(), width * 3)) {
    error = "cannot write " + file.string() + ": " + std::strerror(errno);
    std::filesystem::remove(tmp, ec);
    return false;
  }
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    error = "cannot write " + file.string() + ": " + ec.message();
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

bool readFramebufferRgb(int width, int height, std::vector<uint8_t>& pixels, std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "the window has no pixels";
    return false;
  }
  // RGBA is the one format OpenGL ES is sure to read back.
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  // An error left by earlier drawing (an overlay's) is not the read's.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  if (GLenum e = glGetError(); e != GL_NO_ERROR) {
    error = "reading the framebuffer failed (GL error " + std::to_string(e) + ")";
    return false;
  }
  // GL rows run bottom-up; PNG rows top-down.
  pixels.resize(size_t(width) * size_t(height) * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = rgba.data() + size_t(height - 1 - y) * size_t(width) * 4;
    uint8_t* dst = pixels.data() + size_t(y) * size_t(width) * 3;
    for (int x = 0; x < width; ++x) std::memcpy(dst + x * 3, src + x * 4, 3);
  }
  return true;
}

bool saveFramebufferPng(const std::filesystem::path& file, int width, int height, std::string& error) {
  std::vector<uint8_t> pixels;
  return readFramebufferRgb(width, height, pixels, error) && writePng(file, width, height, pixels, error);
}

}  // namespace lifespan
