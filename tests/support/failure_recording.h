#pragma once
// Keeps the play of a game-level test as a recording when the test fails, so the
// failing run can be watched and stepped through: `lifespan --replay FILE` plays it
// back (in the window at real speed, or headless) and names the first step that
// differs. The recording is made in memory and written only for a failed test, to
// the folder named by LIFESPAN_TEST_RECORDINGS, else the test program's temporary
// directory; the failure message names the file.
#include <filesystem>
#include <string>

namespace lifespan {
class Runtime;
}

namespace lifespan::testing {

class FailureRecording {
 public:
  // Starts recording `rt`: build it before the test's scene loads, which `scene`
  // names as the game's scene list does.
  explicit FailureRecording(Runtime& rt, std::string scene = "Game");
  // Writes the recording and adds a note naming it when the running test has failed.
  ~FailureRecording();
  FailureRecording(const FailureRecording&) = delete;
  FailureRecording& operator=(const FailureRecording&) = delete;

  // Writes what has been recorded so far to `file`; false with the reason.
  bool write(const std::filesystem::path& file, std::string& error) const;
  // Where a failed test's recording goes: <folder>/<Suite>.<Test>.rec.
  static std::filesystem::path fileForCurrentTest();

 private:
  Runtime& rt_;
};

}  // namespace lifespan::testing
