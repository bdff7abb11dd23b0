/*
 * Runs work in a forked child that sends 32-bit values through a pipe, kills it after a given
 * number of them, and returns what arrived and how it ended.
 */
#include "support/fork_and_kill.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include <gtest/gtest.h>

namespace lifespan::testing {
namespace {

// A read may be interrupted or short, so it loops; end of file partway through gives false.
bool readExact(int fd, void* buf, size_t size) {
  auto* p = static_cast<char*>(buf);
  while (size > 0) {
    ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace

void ChildReports::report(std::int32_t value) {
  if (::write(fd_, &value, sizeof value) != sizeof value) ::_exit(3);
}

KilledChild forkAndKill(int killAfter, const std::function<void(ChildReports&)>& work) {
  KilledChild out;
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed, errno " << errno;
    return out;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed, errno " << errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return out;
  }
  if (pid == 0) {
    ::close(fds[0]);
    ::alarm(60);  // never outlive a broken parent
    ChildReports reports(fds[1]);
    work(reports);
    // Returning would run the rest of the test program a second time in the child.
    for (;;) ::pause();
  }
  ::close(fds[1]);
  auto take = [&] {
    std::int32_t value = 0;
    if (!readExact(fds[0], &value, sizeof value)) return false;
    out.last = value;
    ++out.reports;
    return true;
  };
  while (out.reports < killAfter && take()) {
  }
  ::kill(pid, SIGKILL);
  // Ends only when no write end is open, hence the parent closes its own before reading.
  while (take()) {
  }
  ::close(fds[0]);
  if (::waitpid(pid, &out.status, 0) != pid) {
    ADD_FAILURE() << "waitpid failed, errno " << errno;
    return out;
  }
  out.killed = WIFSIGNALED(out.status) && WTERMSIG(out.status) == SIGKILL;
  return out;
}

}  // namespace lifespan::testing
