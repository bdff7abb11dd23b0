/*
 * Runs the default save and cache directory functions over a table of environment values. An
 * absolute XDG path wins, an empty or relative one gives way to HOME, and without a usable HOME
 * the two results differ. Scope guards put the environment back after each case, so no case sees
 * the values of another.
 */
#include "platform/store/data_dir.h"

#include <stdlib.h>

#include <optional>

#include <gtest/gtest.h>

namespace lifespan {
namespace {

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is copied, because setenv() may invalidate the pointer from getenv(). No value
  // unsets the variable, while "" sets it to empty; the cases need both. The name is kept as a
  // pointer and must outlive the guard.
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

// The saves fall back to the working directory; a cache, to none.
TEST(DataDir, FollowsXdgThenHomeThenWorkingDirectory) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string data, cache;
  };
  const Case cases[] = {
      {"/xdg/here", "/home/p", "/xdg/here/lifespan", "/xdg/here/lifespan"},
      {"", "/home/p", "/home/p/.local/share/lifespan", "/home/p/.cache/lifespan"},
      {"relative/here", "/home/p", "/home/p/.local/share/lifespan", "/home/p/.cache/lifespan"},
      {std::nullopt, "/home/p", "/home/p/.local/share/lifespan", "/home/p/.cache/lifespan"},
      {std::nullopt, "", "lifespan-data", ""},
      {std::nullopt, std::nullopt, "lifespan-data", ""},
  };
  for (const Case& c : cases) {
    ScopedEnv home("HOME", c.home);
    {
      ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
      EXPECT_EQ(defaultDataDir(), std::filesystem::path(c.data)) << c.xdg.value_or("<unset>");
    }
    ScopedEnv xdg("XDG_CACHE_HOME", c.xdg);
    EXPECT_EQ(defaultCacheDir(), std::filesystem::path(c.cache)) << c.xdg.value_or("<unset>");
  }
}

}  // namespace
}  // namespace lifespan
