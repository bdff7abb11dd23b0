#include "platform/store/data_dir.h"

#include <cstdlib>

namespace lifespan {
namespace {

// The XDG base directory rules say a relative value is invalid and must be ignored.
std::filesystem::path underXdg(const char* variable, const char* homeRelative) {
  const char* xdg = std::getenv(variable);
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return std::filesystem::path(xdg) / "lifespan";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / homeRelative / "lifespan";
  return {};
}

}  // namespace

std::filesystem::path defaultDataDir() {
  std::filesystem::path dir = underXdg("XDG_DATA_HOME", ".local/share");
  return dir.empty() ? "lifespan-data" : dir;
}

std::filesystem::path defaultCacheDir() { return underXdg("XDG_CACHE_HOME", ".cache"); }

}  // namespace lifespan
