#pragma once
// Pictures of the screen asked for by the game: a request the window front end
// serves after the next drawn frame. Headless runs have no screen, so a request
// there is refused with a log line.
#include <filesystem>
#include <string>

#include "platform/core/runtime.h"

namespace lifespan {

class ScreenCapture : public System {
 public:
  static constexpr int kOrder = 6;
  explicit ScreenCapture(Runtime&) {}

  // Set by the window front end while it can take pictures.
  bool available = false;
  // Asks for a picture named `prefix` + the next free four-digit number + ".png" in
  // the data directory. False (logged) without a screen.
  bool request(std::string prefix);
  // The prefix of a pending request, taken by the front end; empty when none.
  std::string take();

 private:
  std::string pending_;
};

// Moves `picture` (a finished file) to the first free `prefix`NNNN.png in `dir`,
// starting at 0001, never replacing a file that exists (even one made meanwhile).
// The path taken, or empty with `error` set.
std::filesystem::path claimNumberedFile(const std::filesystem::path& picture, const std::filesystem::path& dir,
                                        const std::string& prefix, std::string& error);

}  // namespace lifespan
