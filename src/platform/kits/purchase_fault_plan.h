#pragma once
// How the desktop store misbehaves on purpose, the way real stores do. Counted faults
// hit the next N purchases and then wear off.
//
//   {"initFails": false, "unavailable": ["noads_android"], "cancel": 1, "refuse": 1,
//    "defer": 1, "deferSeconds": 3, "deferToNextLaunch": false, "duplicate": 1,
//    "unknownProduct": 1}
//
// cancel answers the next purchase sheets as if the player pressed Cancel, refuse has
// the store decline the payment, defer holds the purchase for approval and delivers it
// deferSeconds later (or at the next launch), duplicate delivers the purchase twice,
// unknownProduct delivers a product the game never registered alongside it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lifespan {

struct PurchaseFaultPlan {
  bool initFails = false;
  std::vector<std::string> unavailable;
  int cancel = 0;
  int refuse = 0;
  int defer = 0;
  float deferSeconds = 3.0f;
  bool deferToNextLaunch = false;
  int duplicate = 0;
  int unknownProduct = 0;

  bool operator==(const PurchaseFaultPlan&) const = default;
};

// Members left out keep their defaults; an unknown member or a bad value is an error
// naming the member.
std::optional<PurchaseFaultPlan> parsePurchaseFaultPlan(const nlohmann::json& j, std::string& error);
std::optional<PurchaseFaultPlan> purchaseFaultPlanFromFile(const std::filesystem::path& file, std::string& error);
nlohmann::json purchaseFaultPlanJson(const PurchaseFaultPlan& plan);
// LIFESPAN_PURCHASE_FAULTS: JSON text when it starts with '{', otherwise a file name.
// Nullopt when unset; a bad plan is logged and ignored.
std::optional<PurchaseFaultPlan> purchaseFaultPlanFromEnvironment();

}  // namespace lifespan
