/*
 * Holds at most one pending picture request and files finished pictures under free numbers. A
 * request is stored as its prefix, and taking it clears it, so each request is served once.
 */
#include "platform/core/screen_capture.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/log.h"

namespace lifespan {

bool ScreenCapture::request(std::string prefix) {
  if (!available) {
    Log::error("No screen to take a picture of (running without a window)");
    return false;
  }
  // An empty pending_ means no request, so an empty prefix needs this default. A second request
  // before take() replaces the first.
  pending_ = prefix.empty() ? "screenshot-" : std::move(prefix);
  return true;
}

std::string ScreenCapture::take() {
  std::string p;
  p.swap(pending_);
  return p;
}

std::filesystem::path claimNumberedFile(const std::filesystem::path& picture, const std::filesystem::path& dir,
                                        const std::string& prefix, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  for (int n = 1; n <= 9999; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    const std::filesystem::path target = dir / (prefix + number + ".png");
    // A hard link is made only where no file is: an existing picture is never replaced.
    if (::link(picture.c_str(), target.c_str()) == 0) {
      std::filesystem::remove(picture, ec);
      return target;
    }
    // Only a taken number is worth another try. The picture is removed on failure too, so callers
    // cannot retry with it.
    if (errno != EEXIST) {
      error = target.string() + ": " + std::strerror(errno);
      std::filesystem::remove(picture, ec);
      return {};
    }
  }
  std::filesystem::remove(picture, ec);
  error = "every number up to 9999 is taken in " + dir.string();
  return {};
}

}  // namespace lifespan
