// Includes run one way: app -> game subsystems -> platform modules -> core. This test
// reads every source file and fails on an include the table does not allow, so a new
// subsystem (or a shortcut through an old one) cannot break the layers silently.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace lifespan {
namespace {

namespace fs = std::filesystem;

const std::set<std::string> kPlatform = {
    "platform/core", "platform/store", "platform/tween",    "platform/path", "platform/physics", "platform/input",
    "platform/haptics", "platform/audio", "platform/kits", "platform/fx", "platform/graphics", "platform/ui",
};

std::set<std::string> with(std::set<std::string> base, std::initializer_list<const char*> more) {
  for (const char* m : more) base.insert(m);
  return base;
}

// Module -> the project modules it may include besides itself.
const std::map<std::string, std::set<std::string>>& allowedModules() {
  static const std::map<std::string, std::set<std::string>> table = [] {
    const std::set<std::string> core = {"platform/core"};
    const std::set<std::string> belowFx = {"platform/core", "platform/tween", "platform/path", "platform/physics"};
    std::map<std::string, std::set<std::string>> t = {
        {"platform/core", {}},
        {"platform/store", core},
        {"platform/tween", core},
        {"platform/path", core},
        {"platform/physics", core},
        {"platform/input", core},
        {"platform/haptics", core},
        {"platform/audio", core},
        // The desktop simulators of outside services show their screens in the window.
        {"platform/kits", with(belowFx, {"platform/input", "platform/ui"})},
        {"platform/fx", with(belowFx, {"platform/haptics", "platform/audio"})},
        {"platform/graphics", belowFx},
        // Buttons sound their tap.
        {"platform/ui", with(belowFx, {"platform/input", "platform/audio"})},
        {"platform/render", kPlatform},
        // Game subsystems: the platform and the subsystems they build on.
        {"ui", kPlatform},
        {"settings", kPlatform},
        {"effects", kPlatform},
        {"devtools", kPlatform},
        // Props beside the road: built from the road and its walls alone.
        {"scenery", kPlatform},
        // The session shows the end-of-run screens and plays their haptics; the theme
        // picks the scenery.
        {"game", with(kPlatform, {"ui", "settings", "scenery"})},
        {"shop", with(kPlatform, {"game", "ui", "settings"})},
        {"mystery", with(kPlatform, {"game", "ui", "settings", "shop"})},
        {"monetization", with(kPlatform, {"game", "ui", "settings", "shop", "mystery"})},
        {"treasure", with(kPlatform, {"game", "ui", "settings", "shop", "monetization"})},
    };
    std::set<std::string> all = with(kPlatform, {"platform/render"});
    for (auto& [m, _] : t) all.insert(m);
    t["app"] = all;
    return t;
  }();
  return table;
}

// Outside libraries the game never reaches directly: the modules that wrap them.
struct LibraryRule {
  std::regex header;
  std::set<std::string> modules;
};
const std::vector<LibraryRule>& libraryRules() {
  static const std::vector<LibraryRule> rules = {
      {std::regex(R"(^SDL)"), {"platform/render", "platform/haptics", "platform/audio", "platform/input", "platform/kits", "app"}},
      // The desktop program's inspector view (app/overlay) draws with GL as well.
      {std::regex(R"(^(epoxy/|GL/|GLES))"), {"platform/render", "app"}},
      {std::regex(R"(^stb_)"), {"platform/render"}},
      {std::regex(R"(^sqlite3)"), {"platform/store"}},
      {std::regex(R"(^(bt[A-Z]|BulletCollision/|BulletDynamics/|LinearMath/))"), {"platform/physics"}},
      {std::regex(R"(^curl/)"), {"platform/kits"}},
      {std::regex(R"(^CLI/)"), {"app"}},
      // The browser's APIs: its vibration, its sound, and the web front end.
      {std::regex(R"(^emscripten)"), {"platform/haptics", "platform/audio", "app"}},
  };
  return rules;
}

// "platform/ui/button.h" -> "platform/ui"; "game/human.h" -> "game".
std::string moduleOf(const std::string& pathBelowSrc) {
  auto slash = pathBelowSrc.find('/');
  if (slash == std::string::npos) return "";
  if (pathBelowSrc.starts_with("platform/")) {
    auto second = pathBelowSrc.find('/', slash + 1);
    return second == std::string::npos ? "" : pathBelowSrc.substr(0, second);
  }
  return pathBelowSrc.substr(0, slash);
}

TEST(IncludeLayersTest, EveryIncludeFollowsTheLayerTable) {
  const fs::path src = fs::path(LIFESPAN_SOURCE_DIR) / "src";
  const std::regex include(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
  std::vector<std::string> violations;
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    ++files;
    const std::string rel = fs::relative(entry.path(), src).generic_string();
    const std::string module = moduleOf(rel);
    auto allowed = allowedModules().find(module);
    if (allowed == allowedModules().end()) {
      violations.push_back(rel + ": module '" + module + "' has no row in the layer table");
      continue;
    }
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = m[2];
      const std::string where = rel + ":" + std::to_string(n) + ": ";
      if (m[1] == "\"") {
        const std::string to = moduleOf(target);
        if (to != module && !allowed->second.contains(to))
          violations.push_back(where + module + " may not include " + target);
        continue;
      }
      for (const auto& rule : libraryRules())
        if (std::regex_search(target, rule.header) && !rule.modules.contains(module))
          violations.push_back(where + module + " may not include the library header <" + target + ">");
    }
  }
  EXPECT_GT(files, 100u) << "the source tree was not found under " << src;
  std::string report;
  for (const auto& v : violations) report += "\n  " + v;
  EXPECT_TRUE(violations.empty()) << violations.size() << " includes break the layers:" << report;
}

}  // namespace
}  // namespace lifespan
