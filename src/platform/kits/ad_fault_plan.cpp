#include "platform/kits/ad_fault_plan.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/json_guard.h"
#include "platform/core/log.h"

namespace lifespan {

namespace {

using Json = nlohmann::json;

constexpr int kMaxCount = 1000000;
constexpr float kMaxSeconds = 3600;

std::string readCount(const Json& v, const std::string& name, int& out) {
  if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > kMaxCount)
    return "'" + name + "' must be a whole number from 0 to " + std::to_string(kMaxCount);
  out = int(v.get<int64_t>());
  return {};
}

std::string readSeconds(const Json& v, const std::string& name, float& out) {
  if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 || v.get<double>() > kMaxSeconds)
    return "'" + name + "' must be seconds from 0 to " + std::to_string(int(kMaxSeconds));
  out = float(v.get<double>());
  return {};
}

std::string readBool(const Json& v, const std::string& name, bool& out) {
  if (!v.is_boolean()) return "'" + name + "' must be true or false";
  out = v.get<bool>();
  return {};
}

const char* consentName(ConsentDialogState s) {
  switch (s) {
    case ConsentDialogState::Applies: return "applies";
    case ConsentDialogState::DoesNotApply: return "does_not_apply";
    default: return "unknown";
  }
}

}  // namespace

std::optional<AdFaultPlan> parseAdFaultPlan(const Json& j, std::string& error) {
  if (!j.is_object()) {
    error = "an ad fault plan is a JSON object";
    return std::nullopt;
  }
  AdFaultPlan p;
  for (auto& [key, v] : j.items()) {
    std::string err;
    if (key == "loadFailures") {
      if (!v.is_object()) {
        err = "'loadFailures' must be an object of counts per kind (interstitial, rewarded, banner)";
      } else {
        for (auto& [kind, n] : v.items()) {
          int* target = kind == "interstitial" ? &p.interstitialLoadFailures
                        : kind == "rewarded"   ? &p.rewardedLoadFailures
                        : kind == "banner"     ? &p.bannerLoadFailures
                                               : nullptr;
          if (!target) err = "'loadFailures' has no kind '" + kind + "' (interstitial, rewarded, banner)";
          else err = readCount(n, "loadFailures." + kind, *target);
          if (!err.empty()) break;
        }
      }
    } else if (key == "noFill") err = readBool(v, key, p.noFill);
    else if (key == "displayFailures") err = readCount(v, key, p.displayFailures);
    else if (key == "closeBeforeReward") err = readCount(v, key, p.closeBeforeReward);
    else if (key == "duplicateReward") err = readCount(v, key, p.duplicateReward);
    else if (key == "rewardAfterHidden") err = readCount(v, key, p.rewardAfterHidden);
    else if (key == "lateFrames") err = readCount(v, key, p.lateFrames);
    else if (key == "afterReload") err = readBool(v, key, p.afterReload);
    else if (key == "offThread") err = readBool(v, key, p.offThread);
    else if (key == "loadSeconds") err = readSeconds(v, key, p.loadSeconds);
    else if (key == "interstitialCloseSeconds") err = readSeconds(v, key, p.interstitialCloseSeconds);
    else if (key == "rewardedSeconds") err = readSeconds(v, key, p.rewardedSeconds);
    else if (key == "consentDialog") {
      std::string s = v.is_string() ? v.get<std::string>() : "";
      if (s == "applies") p.consentDialog = ConsentDialogState::Applies;
      else if (s == "does_not_apply") p.consentDialog = ConsentDialogState::DoesNotApply;
      else if (s == "unknown") p.consentDialog = ConsentDialogState::Unknown;
      else err = "'consentDialog' must be \"applies\", \"does_not_apply\" or \"unknown\"";
    } else {
      err = "unknown member '" + key + "'";
    }
    if (!err.empty()) {
      error = "ad fault plan: " + err;
      return std::nullopt;
    }
  }
  return p;
}

std::optional<AdFaultPlan> parseAdFaultPlanText(std::string_view text, std::string& error) {
  std::string err;
  auto j = parseJsonSafely(text, err);
  if (!j) {
    error = "ad fault plan: " + err;
    return std::nullopt;
  }
  return parseAdFaultPlan(*j, error);
}

Json adFaultPlanJson(const AdFaultPlan& p) {
  return {{"loadFailures",
           {{"interstitial", p.interstitialLoadFailures}, {"rewarded", p.rewardedLoadFailures},
            {"banner", p.bannerLoadFailures}}},
          {"noFill", p.noFill},
          {"displayFailures", p.displayFailures},
          {"closeBeforeReward", p.closeBeforeReward},
          {"duplicateReward", p.duplicateReward},
          {"rewardAfterHidden", p.rewardAfterHidden},
          {"lateFrames", p.lateFrames},
          {"afterReload", p.afterReload},
          {"offThread", p.offThread},
          {"loadSeconds", p.loadSeconds},
          {"interstitialCloseSeconds", p.interstitialCloseSeconds},
          {"rewardedSeconds", p.rewardedSeconds},
          {"consentDialog", consentName(p.consentDialog)}};
}

std::optional<AdFaultPlan> adFaultPlanFromFile(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "ad fault plan: cannot read " + file.string();
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string err;
  auto plan = parseAdFaultPlanText(text.str(), err);
  if (!plan) error = file.string() + ": " + err;
  return plan;
}

std::optional<AdFaultPlan> adFaultPlanFromEnvironment() {
  const char* v = std::getenv("LIFESPAN_AD_FAULTS");
  if (!v || !*v) return std::nullopt;
  std::string_view text(v);
  std::string err;
  std::optional<AdFaultPlan> plan =
      text.find_first_not_of(" \t\n") != std::string_view::npos && text[text.find_first_not_of(" \t\n")] == '{'
          ? parseAdFaultPlanText(text, err)
          : adFaultPlanFromFile(std::string(text), err);
  if (!plan) Log::error("LIFESPAN_AD_FAULTS: " + err + "; the ad kit runs without faults");
  return plan;
}

}  // namespace lifespan
