#pragma once
// Scene files written by a test and removed with it, for tests that load a scene the
// way the game does (at the end of a frame).
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace lifespan::testing {

class TempScenes {
 public:
  TempScenes() = default;
  TempScenes(const TempScenes&) = delete;
  TempScenes& operator=(const TempScenes&) = delete;
  ~TempScenes() {
    std::error_code ec;
    for (auto& p : files_) std::filesystem::remove(p, ec);
  }

  // The process id keeps test processes that run side by side apart.
  std::filesystem::path write(const std::string& name, std::string_view json) {
    auto path = std::filesystem::path(::testing::TempDir()) /
                (name + "-" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << json;
    files_.push_back(path);
    return path;
  }

 private:
  std::vector<std::filesystem::path> files_;
};

}  // namespace lifespan::testing
