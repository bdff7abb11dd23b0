#include "platform/store/text_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/core/log.h"
#include "platform/core/runtime.h"

namespace lifespan {
namespace {

namespace fs = std::filesystem;

std::string errnoText(int err) { return std::strerror(err); }

void logFailure(std::string_view action, const fs::path& path, int err) {
  Log::error("text files: cannot " + std::string(action) + " " + path.string() + ": " + errnoText(err));
}

bool writeAll(int fd, std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= size_t(n);
  }
  return true;
}

// Makes a rename or unlink in dir durable. Some file systems refuse fsync on a
// directory (EINVAL); there it is already as durable as it gets.
void syncDirectory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    Log::warning("text files: cannot open " + dir.string() + " to sync it: " + errnoText(errno));
    return;
  }
  if (::fsync(fd) != 0 && errno != EINVAL)
    Log::warning("text files: cannot sync directory " + dir.string() + ": " + errnoText(errno));
  ::close(fd);
}

std::atomic<unsigned> tempCounter{0};

}  // namespace

std::optional<fs::path> DirectoryTextFiles::pathFor(std::string_view name, std::string_view action) const {
  if (!checkName(name, action, root_.string())) return std::nullopt;
  return root_ / fs::path(std::string(name));
}

bool DirectoryTextFiles::exists(std::string_view name) const {
  auto path = pathFor(name, "look for");
  if (!path) return false;
  struct stat st;
  return ::stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> DirectoryTextFiles::readAll(std::string_view name) const {
  auto path = pathFor(name, "read");
  if (!path) return std::nullopt;
  // O_NONBLOCK so a FIFO planted under the name cannot hang the game; regular files ignore it.
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) logFailure("read", *path, errno);
    return std::nullopt;
  }
  struct stat st;
  int statError = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : 0;
  if (statError != 0) {
    ::close(fd);
    logFailure("read", *path, statError);
    return std::nullopt;
  }
  std::string out;
  out.reserve(size_t(st.st_size));
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      logFailure("read", *path, errno);
      ::close(fd);
      return std::nullopt;
    }
    out.append(buf, size_t(n));
  }
  ::close(fd);
  return out;
}

bool DirectoryTextFiles::remove(std::string_view name) const {
  auto path = pathFor(name, "remove");
  if (!path) return false;
  if (::unlink(path->c_str()) != 0) {
    if (errno != ENOENT) logFailure("remove", *path, errno);
    return false;
  }
  return true;
}

bool DirectoryTextFiles::writeAtomic(std::string_view name, std::string_view text) const {
  auto path = pathFor(name, "write");
  if (!path) return false;

  std::error_code ec;
  fs::create_directories(root_, ec);
  if (ec) {
    Log::error("text files: cannot create directory " + root_.string() + ": " + ec.message());
    return false;
  }

  // The temporary is named independently of the target so a long name cannot push it
  // past the file system's name limit; O_EXCL keeps concurrent writers apart.
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = root_ / (".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(tempCounter++));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    logFailure("create a temporary file for", *path, errno);
    return false;
  }

  auto abandon = [&](std::string_view action) {
    int err = errno;
    ::unlink(temp.c_str());
    logFailure(action, *path, err);
    return false;
  };
  if (!writeAll(fd, text)) {
    int err = errno;
    ::close(fd);
    errno = err;
    return abandon("write");
  }
  // Without this the rename could reach the disk before the data, leaving an empty
  // file after a power loss.
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    errno = err;
    return abandon("sync");
  }
  if (::close(fd) != 0) return abandon("close");
  if (::rename(temp.c_str(), path->c_str()) != 0) return abandon("replace");
  syncDirectory(root_);
  return true;
}

void attachDataDir(Runtime& rt, const fs::path& dir) {
  rt.setDataDir(dir);
  rt.setFiles(std::make_unique<DirectoryTextFiles>(dir));
}

}  // namespace lifespan
