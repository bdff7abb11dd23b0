#pragma once
// Linked shader programs kept between launches in the driver's own binary form, so a
// launch that finds them spends no time compiling: the first compile also sets up the
// driver's GLSL compiler, several milliseconds before the first frame. Entries are
// keyed by the driver and the sources; one the driver no longer takes is compiled
// afresh and replaced.
#include "platform/render/gl_api.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace lifespan {

class ProgramCache {
 public:
  // Keeps nothing: every program is compiled.
  ProgramCache() = default;
  // In `dir`, made when first written; `driver` tells this driver from others.
  ProgramCache(std::filesystem::path dir, std::string_view driver);

  // Where a player's launches keep them: the XDG cache directory.
  static std::filesystem::path defaultDir();

  bool enabled() const { return !dir_.empty(); }
  uint64_t key(std::string_view vertexSource, std::string_view fragmentSource) const;
  // A linked program made from the entry for `key`, or 0 when there is none the driver
  // takes (a bad entry is removed).
  GLuint load(uint64_t key) const;
  // Keeps `program`, linked with the binary hint set; a failure only costs a compile
  // next launch.
  void save(uint64_t key, GLuint program) const;

 private:
  std::filesystem::path file(uint64_t key) const;

  std::filesystem::path dir_;
  uint64_t driverHash_ = 0;
};

}  // namespace lifespan
