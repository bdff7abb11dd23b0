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

namespace lifespan::testing {

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(LIFESPAN_TEST_FIXTURES) / name;
}

class RuntimeTest : public ::testing::Test {
 protected:
  RuntimeTest() {
    Log::setEcho(false);
    Log::clear();
  }
  ~RuntimeTest() override { Log::clear(); }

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
};

}  // namespace lifespan::testing
