/*
 * Sweeps a directory for leftover temporaries by reading the writer's process id out of each file
 * name and asking the system whether that process still exists. Only regular files with a
 * well-formed name and a dead writer are removed.
 */
#include "app/stale_temp_files.h"

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>

#include "platform/core/log.h"

namespace lifespan {
namespace {

// The writing process's id of ".tmp-PID-N", or -1 when the name is not such a file.
long tempOwner(const std::string& name) {
  constexpr std::string_view kPrefix = ".tmp-";
  if (name.rfind(kPrefix, 0) != 0) return -1;
  long pid = -1;
  const char* begin = name.data() + kPrefix.size();
  const char* end = name.data() + name.size();
  auto [p, ec] = std::from_chars(begin, end, pid);
  // ".tmp-4211-7" gives 4211 here and stops at the second dash. Zero and negative ids are refused
  // because kill() takes them as process groups.
  if (ec != std::errc() || p == end || *p != '-' || pid <= 0) return -1;
  unsigned long counter = 0;
  auto [q, ec2] = std::from_chars(p + 1, end, counter);
  if (ec2 != std::errc() || q != end) return -1;
  return pid;
}

// Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but
// belongs to another user.
bool processAlive(long pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }

}  // namespace

int removeStaleTempFiles(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return 0;  // no directory yet: nothing was ever written there
  int removed = 0;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    long pid = tempOwner(name);
    if (pid < 0 || !entry.is_regular_file(ec) || processAlive(pid)) continue;
    // False without an error means the file was already gone, so it is neither counted nor logged.
    if (std::filesystem::remove(entry.path(), ec)) ++removed;
    else if (ec) Log::warning("data dir: cannot remove the stale temporary " + entry.path().string() + ": " + ec.message());
  }
  if (removed > 0) Log::info("data dir: removed " + std::to_string(removed) + " temporary file(s) left by a crash");
  return removed;
}

}  // namespace lifespan
