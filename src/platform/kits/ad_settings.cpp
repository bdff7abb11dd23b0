/*
 * Looks up named string settings, first in the process environment and then in a JSON file under
 * the runtime's data directory, and can create the ad file for a desktop run. No result is cached,
 * so a lookup that gets past the environment parses the file again and sees edits made since the
 * last call. An absent file, a broken one and a value of the wrong type all yield an empty string,
 * so callers cannot tell them apart by the result.
 */
#include "platform/kits/ad_settings.h"

#include <cstdlib>
#include <filesystem>
#include <random>

#include <nlohmann/json.hpp>

#include "platform/core/json_guard.h"
#include "platform/core/log.h"
#include "platform/core/runtime.h"
#include "platform/core/text_files.h"

namespace lifespan {

namespace {

std::string envName(std::string_view name) {
  std::string s = "LIFESPAN_";
  s += name;
  return s;
}

std::string randomToken(std::random_device& rd, size_t length) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  // The alphabet holds 26 + 26 + 10 + 2 = 64 characters, so 63 is the last usable index; 64 would
  // pick the string's terminating zero.
  std::uniform_int_distribution<int> pick(0, 63);
  std::string s;
  for (size_t i = 0; i < length; ++i) s += kAlphabet[pick(rd)];
  return s;
}

std::string settingIn(Runtime& rt, const char* fileName, std::string_view name) {
  // Only a null pointer falls through to the file: a variable that is present but empty still
  // hides the file's member.
  if (const char* v = std::getenv(envName(name).c_str())) return v;
  if (rt.dataDir().empty()) return {};
  auto text = rt.files().readAll(fileName);
  if (!text) return {};
  std::string err;
  auto j = parseJsonSafely(*text, err);
  if (!j || !j->is_object()) {
    Log::error(std::string(fileName) + ": not a JSON object (" + (j ? "wrong type" : err) +
               "); its settings are read as empty");
    return {};
  }
  auto it = j->find(std::string(name));
  if (it == j->end()) return {};
  if (!it->is_string()) {
    Log::error(std::string(fileName) + ": '" + std::string(name) + "' must be a string");
    return {};
  }
  return it->get<std::string>();
}

}  // namespace

std::string adSetting(Runtime& rt, std::string_view name) { return settingIn(rt, kAdSettingsFileName, name); }

std::string serviceSetting(Runtime& rt, std::string_view name) { return settingIn(rt, kServiceSettingsFileName, name); }

bool ensureDesktopAdSettings(Runtime& rt) {
  if (std::getenv(envName("AD_SDK_KEY").c_str())) return true;
  if (rt.dataDir().empty()) return false;
  // An existing file is left as it is, even when members are missing from it.
  if (rt.files().exists(kAdSettingsFileName)) return true;
  std::random_device rd;
  nlohmann::json j = nlohmann::json::object();
  // The desktop kit starts only with a key of 86 characters from this alphabet, so the length must
  // not change on its own.
  j["AD_SDK_KEY"] = randomToken(rd, 86);
  for (const char* name : kAdSettingNames)
    if (std::string_view(name) != "AD_SDK_KEY") j[name] = "desktop-" + randomToken(rd, 16);
  if (!rt.files().writeAtomic(kAdSettingsFileName, dumpJson(j) + "\n")) return false;
  std::error_code ec;
  std::filesystem::permissions(rt.dataDir() / kAdSettingsFileName,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ec);
  Log::info(std::string("Wrote the desktop ad sandbox settings to ") + kAdSettingsFileName);
  return true;
}

}  // namespace lifespan
