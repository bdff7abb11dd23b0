#include "platform/store/data_dir.h"

#include <stdlib.h>

#include <optional>

#include <gtest/gtest.h>

namespace lifespan {
namespace {

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataDir, FollowsXdgThenHomeThenWorkingDirectory) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string expected;
  };
  const Case cases[] = {
      {"/xdg/data", "/home/p", "/xdg/data/lifespan"},
      {"", "/home/p", "/home/p/.local/share/lifespan"},
      {"relative/data", "/home/p", "/home/p/.local/share/lifespan"},
      {std::nullopt, "/home/p", "/home/p/.local/share/lifespan"},
      {std::nullopt, "", "lifespan-data"},
      {std::nullopt, std::nullopt, "lifespan-data"},
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(defaultDataDir(), std::filesystem::path(c.expected)) << c.xdg.value_or("<unset>");
  }
}

}  // namespace
}  // namespace lifespan
