#include "platform/store/data_dir.h"

#include <cstdlib>

namespace lifespan {

std::filesystem::path defaultDataDir() {
  // The XDG base directory rules say a relative value is invalid and must be ignored.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return std::filesystem::path(xdg) / "lifespan";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / ".local" / "share" / "lifespan";
  return "lifespan-data";
}

}  // namespace lifespan
