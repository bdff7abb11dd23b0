#pragma once
#include <filesystem>

namespace lifespan {

// Where the game keeps its saves: $XDG_DATA_HOME/lifespan when that is set to an
// absolute path, else $HOME/.local/share/lifespan, else "lifespan-data" relative to
// the working directory. Only computes the path; nothing is created.
std::filesystem::path defaultDataDir();

// Where the game keeps what it can make again (compiled programs, the input method's
// compose table): $XDG_CACHE_HOME/lifespan when that is absolute, else
// $HOME/.cache/lifespan, else empty (no cache). Only computes the path.
std::filesystem::path defaultCacheDir();

}  // namespace lifespan
