#pragma once
// Runs driver commands against a test's runtime and checks each answer.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/driver.h"
#include "support/runtime_test.h"

namespace lifespan::testing {

class DriverScriptTest : public RuntimeTest {
 protected:
  // Loads a fixture scene now.
  void load(const std::string& name) { ASSERT_TRUE(rt.loadSceneFile(fixture(name), true)) << name; }
  // Runs each command and checks that its answer contains the expected text.
  void script(std::initializer_list<std::pair<std::string, std::string>> steps) {
    for (auto& [command, expected] : steps) {
      std::string answer = driver.answer(command);
      EXPECT_NE(answer.find(expected), std::string::npos) << command << "\n  -> " << answer;
    }
  }
  std::string ask(const std::string& command) { return driver.answer(command); }
  // The answer as JSON (null when it is not JSON).
  nlohmann::json askJson(const std::string& command) {
    auto j = nlohmann::json::parse(ask(command), nullptr, false);
    return j.is_discarded() ? nlohmann::json() : j;
  }

  Driver driver{rt, 1.0f / 60};
};

}  // namespace lifespan::testing
