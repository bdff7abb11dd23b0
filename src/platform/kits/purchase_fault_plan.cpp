/*
 * Turns JSON into a PurchaseFaultPlan and back. A plan from a file or from the environment passes
 * through the same parser, so the same checks hold for both. Errors travel outwards as text, and
 * the environment reader, which has no error parameter, logs them instead.
 */
#include "platform/kits/purchase_fault_plan.h"

#include "platform/core/json_guard.h"
#include "platform/core/log.h"
#include "platform/kits/fault_plan_input.h"

namespace lifespan {

using Json = nlohmann::json;

std::optional<PurchaseFaultPlan> parsePurchaseFaultPlan(const Json& j, std::string& error) {
  if (!j.is_object()) {
    error = "a purchase fault plan is a JSON object";
    return std::nullopt;
  }
  PurchaseFaultPlan p;
  // The first bad member ends the parse, and the partly filled plan is discarded. {"cancel": 2}
  // alone gives cancel 2 and leaves deferSeconds at 3.
  for (auto& [key, v] : j.items()) {
    std::string err;
    if (key == "initFails") err = readFaultBool(v, key, p.initFails);
    else if (key == "deferToNextLaunch") err = readFaultBool(v, key, p.deferToNextLaunch);
    else if (key == "unavailable") {
      if (!v.is_array()) err = "'unavailable' must be a list of product identifiers";
      // Iterating a JSON object or scalar would visit its values as if they were list entries, so
      // anything but an array is swapped for an empty one and the error set above stands.
      for (auto& id : v.is_array() ? v : Json::array()) {
        if (!id.is_string()) err = "'unavailable' must be a list of product identifiers";
        else p.unavailable.push_back(id.get<std::string>());
      }
    } else if (key == "cancel") err = readFaultCount(v, key, p.cancel);
    else if (key == "refuse") err = readFaultCount(v, key, p.refuse);
    else if (key == "defer") err = readFaultCount(v, key, p.defer);
    else if (key == "duplicate") err = readFaultCount(v, key, p.duplicate);
    else if (key == "unknownProduct") err = readFaultCount(v, key, p.unknownProduct);
    else if (key == "deferSeconds") err = readFaultSeconds(v, key, p.deferSeconds);
    else {
      err = "unknown member '" + key + "'";
    }
    if (!err.empty()) {
      error = "purchase fault plan: " + err;
      return std::nullopt;
    }
  }
  return p;
}

// Writes every member, defaults included, under the names the parser accepts; a new member has to
// be added in both places.
Json purchaseFaultPlanJson(const PurchaseFaultPlan& p) {
  return {{"initFails", p.initFails}, {"unavailable", p.unavailable}, {"cancel", p.cancel},
          {"refuse", p.refuse},       {"defer", p.defer},             {"deferSeconds", p.deferSeconds},
          {"deferToNextLaunch", p.deferToNextLaunch}, {"duplicate", p.duplicate},
          {"unknownProduct", p.unknownProduct}};
}

std::optional<PurchaseFaultPlan> purchaseFaultPlanFromFile(const std::filesystem::path& file, std::string& error) {
  auto j = readFaultPlanFile(file, "purchase fault plan", error);
  if (!j) return std::nullopt;
  std::string err;
  auto plan = parsePurchaseFaultPlan(*j, err);
  // Puts the file in front of the parser's message, as in "plan.json: purchase fault plan: unknown
  // member 'x'".
  if (!plan) error = file.string() + ": " + err;
  return plan;
}

std::optional<PurchaseFaultPlan> purchaseFaultPlanFromEnvironment() {
  auto source = faultPlanFromEnvironment("LIFESPAN_PURCHASE_FAULTS");
  if (!source) return std::nullopt;
  std::string err;
  std::optional<PurchaseFaultPlan> plan;
  if (source->isFile) {
    plan = purchaseFaultPlanFromFile(source->text, err);
  } else if (auto j = parseJsonSafely(source->text, err)) {
    plan = parsePurchaseFaultPlan(*j, err);
  }
  // An unset variable has already returned, so an empty plan here means the source was rejected.
  if (!plan) Log::error("LIFESPAN_PURCHASE_FAULTS: " + err + "; the store runs without faults");
  return plan;
}

}  // namespace lifespan
