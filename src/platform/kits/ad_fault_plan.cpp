/*
 * Reads an ad fault plan from JSON, text, a file or the environment, and writes one back as JSON.
 * The readers all end in parseAdFaultPlan(), which starts from the struct's defaults, overrides
 * them member by member and stops at the first bad one. The text and file readers add parsing and
 * context for the error; the environment reader chooses between them and logs a failure instead of
 * handing it back. adFaultPlanJson() uses the same member names, so a new field has to be added to
 * both the parser and the writer.
 */
#include "platform/kits/ad_fault_plan.h"

#include "platform/core/json_guard.h"
#include "platform/core/log.h"
#include "platform/kits/fault_plan_input.h"

namespace lifespan {

namespace {

using Json = nlohmann::json;

// These names must match the ones parseAdFaultPlan() compares with. Unknown takes the default
// branch.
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
  // nlohmann::json goes through members in sorted key order, so of several bad members the one
  // reported is the first by name, not by place in the text.
  for (auto& [key, v] : j.items()) {
    std::string err;
    if (key == "loadFailures") {
      if (!v.is_object()) {
        err = "'loadFailures' must be an object of counts per kind (interstitial, rewarded, banner)";
      } else {
        for (auto& [kind, n] : v.items()) {
          // The kind selects the field to fill: "rewarded" with 3 goes to rewardedLoadFailures. An
          // unknown kind leaves null, which is tested before the dereference.
          int* target = kind == "interstitial" ? &p.interstitialLoadFailures
                        : kind == "rewarded"   ? &p.rewardedLoadFailures
                        : kind == "banner"     ? &p.bannerLoadFailures
                                               : nullptr;
          if (!target) err = "'loadFailures' has no kind '" + kind + "' (interstitial, rewarded, banner)";
          else err = readFaultCount(n, "loadFailures." + kind, *target);
          // Without this stop, the next kind would overwrite err and a good count could hide a bad
          // one.
          if (!err.empty()) break;
        }
      }
    } else if (key == "noFill") err = readFaultBool(v, key, p.noFill);
    else if (key == "displayFailures") err = readFaultCount(v, key, p.displayFailures);
    else if (key == "closeBeforeReward") err = readFaultCount(v, key, p.closeBeforeReward);
    else if (key == "duplicateReward") err = readFaultCount(v, key, p.duplicateReward);
    else if (key == "rewardAfterHidden") err = readFaultCount(v, key, p.rewardAfterHidden);
    else if (key == "lateFrames") err = readFaultCount(v, key, p.lateFrames);
    else if (key == "afterReload") err = readFaultBool(v, key, p.afterReload);
    else if (key == "offThread") err = readFaultBool(v, key, p.offThread);
    else if (key == "loadSeconds") err = readFaultSeconds(v, key, p.loadSeconds);
    else if (key == "interstitialCloseSeconds") err = readFaultSeconds(v, key, p.interstitialCloseSeconds);
    else if (key == "rewardedSeconds") err = readFaultSeconds(v, key, p.rewardedSeconds);
    else if (key == "consentDialog") {
      // A value that is not a string ends in the same error as an unknown name.
      std::string s = v.is_string() ? v.get<std::string>() : "";
      if (s == "applies") p.consentDialog = ConsentDialogState::Applies;
      else if (s == "does_not_apply") p.consentDialog = ConsentDialogState::DoesNotApply;
      else if (s == "unknown") p.consentDialog = ConsentDialogState::Unknown;
      else err = "'consentDialog' must be \"applies\", \"does_not_apply\" or \"unknown\"";
    } else {
      err = "unknown member '" + key + "'";
    }
    // err is new for each member, so text here belongs to this one. Members already read are
    // dropped with p, and the caller gets no half-filled plan.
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
    // Only a failed parse gets its prefix here; parseAdFaultPlan() words its own errors.
    error = "ad fault plan: " + err;
    return std::nullopt;
  }
  return parseAdFaultPlan(*j, error);
}

Json adFaultPlanJson(const AdFaultPlan& p) {
  // A braced list whose elements are all pairs starting with a string becomes a JSON object, also
  // for the nested counts.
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
  auto j = readFaultPlanFile(file, "ad fault plan", error);
  if (!j) return std::nullopt;
  std::string err;
  auto plan = parseAdFaultPlan(*j, err);
  // The file name goes in front of the parser's message, as in "plan.json: ad fault plan: unknown
  // member 'x'".
  if (!plan) error = file.string() + ": " + err;
  return plan;
}

std::optional<AdFaultPlan> adFaultPlanFromEnvironment() {
  auto source = faultPlanFromEnvironment("LIFESPAN_AD_FAULTS");
  if (!source) return std::nullopt;
  std::string err;
  // An unset variable and a bad plan both give nullopt; the log line below is what tells them
  // apart.
  auto plan = source->isFile ? adFaultPlanFromFile(source->text, err) : parseAdFaultPlanText(source->text, err);
  if (!plan) Log::error("LIFESPAN_AD_FAULTS: " + err + "; the ad kit runs without faults");
  return plan;
}

}  // namespace lifespan
