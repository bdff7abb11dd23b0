#pragma once
// A fresh runtime per test, with the log captured instead of printed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/log.h"
#include "platform/core/runtime.h"
#include "platform/core/scene_file.h"
#include "platform/store/text_files.h"

namespace lifespan::testing {

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(LIFESPAN_TEST_FIXTURES) / name;
}

class RuntimeTest : public ::testing::Test {
 protected:
  RuntimeTest() {
    Log::setEcho(false);
    Log::clear();
    // Files the game writes (the shop's selections) go to a directory of the test's own.
    char tmpl[] = "/tmp/lifespan-test-XXXXXX";
    if (const char* d = mkdtemp(tmpl)) {
      dataDir = d;
      attachDataDir(rt, dataDir);
    }
  }
  ~RuntimeTest() override {
    Log::clear();
    std::error_code ec;
    if (!dataDir.empty()) std::filesystem::remove_all(dataDir, ec);
  }

  void frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) rt.step(dt);
  }
  // Loads a scene from inline JSON now; fails the test on a load error.
  SceneLoadResult scene(std::string_view json) {
    auto r = loadSceneFromText(rt, json, "inline");
    EXPECT_TRUE(r.ok) << r.error;
    return r;
  }

  Runtime rt;
  std::filesystem::path dataDir;
};

}  // namespace lifespan::testing
