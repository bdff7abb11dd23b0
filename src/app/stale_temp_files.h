#pragma once
// Files are replaced through a temporary beside them (".tmp-PID-N"); a process killed
// between creating and renaming one leaves it behind. They are swept at start.
#include <filesystem>

namespace lifespan {

// Removes the temporaries in dir whose writing process is gone (another copy of the
// game may be running on the same directory, so live ones stay). Returns how many
// were removed; errors are logged.
int removeStaleTempFiles(const std::filesystem::path& dir);

}  // namespace lifespan
