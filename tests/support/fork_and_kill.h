#pragma once
// Crash tests: a forked child writes and reports each write through a pipe the moment
// it returns; the parent kills it with SIGKILL, so nothing gets a chance to flush or
// close, and then checks that everything reported survived.
#include <cstdint>
#include <functional>

namespace lifespan::testing {

// The child's end of the pipe.
class ChildReports {
 public:
  explicit ChildReports(int fd) : fd_(fd) {}
  // Tells the parent that everything before this call has returned. Ends the child
  // when the parent is gone.
  void report(std::int32_t value);

 private:
  int fd_;
};

struct KilledChild {
  bool killed = false;   // ended by the parent's SIGKILL rather than on its own
  int status = -1;       // the wait status, for failure messages
  int reports = 0;       // how many reports reached the parent
  std::int32_t last = -1;  // the last value reported; -1 when none was
};

// Runs `work` in a forked child, which is never returned from: once `work` returns,
// the child waits for its end. The parent kills the child as soon as `killAfter`
// reports have come (or the child has closed the pipe), then also counts the reports
// still in the pipe, since those too were sent before the kill.
KilledChild forkAndKill(int killAfter, const std::function<void(ChildReports&)>& work);

}  // namespace lifespan::testing
