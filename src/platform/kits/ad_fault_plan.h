#pragma once
// How the desktop ad kit misbehaves on purpose, the way real kits do, so every path of
// the game's advertising can be played and tested. Counted faults hit the next N
// events of their kind and then wear off; the delivery faults hold while set.
//
//   {"loadFailures": {"interstitial": 2, "rewarded": 3, "banner": 1}, "noFill": false,
//    "displayFailures": 1, "closeBeforeReward": 1, "duplicateReward": 1,
//    "rewardAfterHidden": 1, "lateFrames": 1, "afterReload": false, "offThread": false,
//    "loadSeconds": 1.0, "interstitialCloseSeconds": 3, "rewardedSeconds": 5,
//    "consentDialog": "does_not_apply"}
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/kits/ad_kit.h"

namespace lifespan {

struct AdFaultPlan {
  // Loads that fail (network error) before one succeeds, per ad kind.
  int interstitialLoadFailures = 0;
  int rewardedLoadFailures = 0;
  int bannerLoadFailures = 0;
  // Every load fails with "no fill" while set.
  bool noFill = false;
  // Shows that fail to display (interstitial or rewarded).
  int displayFailures = 0;
  // Rewarded ads that close themselves before their reward.
  int closeBeforeReward = 0;
  // Rewards whose notification is delivered twice.
  int duplicateReward = 0;
  // Rewards whose notification comes after the hidden one.
  int rewardAfterHidden = 0;
  // Every notification arrives this many frames late.
  int lateFrames = 0;
  // Every notification is held until the next scene load has been built.
  bool afterReload = false;
  // Every notification is raised from a thread of its own.
  bool offThread = false;
  // Timings on engine time.
  float loadSeconds = 1.0f;
  float interstitialCloseSeconds = 3.0f;
  float rewardedSeconds = 5.0f;
  ConsentDialogState consentDialog = ConsentDialogState::DoesNotApply;

  bool operator==(const AdFaultPlan&) const = default;
};

// Reads a plan; members left out keep their defaults. An unknown member or a bad
// value is an error naming the member (nullopt, with `error` set).
std::optional<AdFaultPlan> parseAdFaultPlan(const nlohmann::json& j, std::string& error);
std::optional<AdFaultPlan> parseAdFaultPlanText(std::string_view text, std::string& error);
nlohmann::json adFaultPlanJson(const AdFaultPlan& plan);

// The plan named by the environment variable LIFESPAN_AD_FAULTS: JSON text when it
// starts with '{', otherwise the name of a file holding it. Nullopt when unset; an
// unreadable or bad plan is logged and ignored.
std::optional<AdFaultPlan> adFaultPlanFromEnvironment();
std::optional<AdFaultPlan> adFaultPlanFromFile(const std::filesystem::path& file, std::string& error);

}  // namespace lifespan
