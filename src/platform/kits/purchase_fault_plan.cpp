#include "platform/kits/purchase_fault_plan.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/json_guard.h"
#include "platform/core/log.h"

namespace lifespan {

namespace {

using Json = nlohmann::json;

std::string readCount(const Json& v, const std::string& name, int& out) {
  if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 1000000)
    return "'" + name + "' must be a whole number from 0 to 1000000";
  out = int(v.get<int64_t>());
  return {};
}

}  // namespace

std::optional<PurchaseFaultPlan> parsePurchaseFaultPlan(const Json& j, std::string& error) {
  if (!j.is_object()) {
    error = "a purchase fault plan is a JSON object";
    return std::nullopt;
  }
  PurchaseFaultPlan p;
  for (auto& [key, v] : j.items()) {
    std::string err;
    if (key == "initFails" || key == "deferToNextLaunch") {
      if (!v.is_boolean()) err = "'" + key + "' must be true or false";
      else (key == "initFails" ? p.initFails : p.deferToNextLaunch) = v.get<bool>();
    } else if (key == "unavailable") {
      if (!v.is_array()) err = "'unavailable' must be a list of product identifiers";
      for (auto& id : v.is_array() ? v : Json::array()) {
        if (!id.is_string()) err = "'unavailable' must be a list of product identifiers";
        else p.unavailable.push_back(id.get<std::string>());
      }
    } else if (key == "cancel") err = readCount(v, key, p.cancel);
    else if (key == "refuse") err = readCount(v, key, p.refuse);
    else if (key == "defer") err = readCount(v, key, p.defer);
    else if (key == "duplicate") err = readCount(v, key, p.duplicate);
    else if (key == "unknownProduct") err = readCount(v, key, p.unknownProduct);
    else if (key == "deferSeconds") {
      if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 || v.get<double>() > 3600)
        err = "'deferSeconds' must be seconds from 0 to 3600";
      else p.deferSeconds = float(v.get<double>());
    } else {
      err = "unknown member '" + key + "'";
    }
    if (!err.empty()) {
      error = "purchase fault plan: " + err;
      return std::nullopt;
    }
  }
  return p;
}

Json purchaseFaultPlanJson(const PurchaseFaultPlan& p) {
  return {{"initFails", p.initFails}, {"unavailable", p.unavailable}, {"cancel", p.cancel},
          {"refuse", p.refuse},       {"defer", p.defer},             {"deferSeconds", p.deferSeconds},
          {"deferToNextLaunch", p.deferToNextLaunch}, {"duplicate", p.duplicate},
          {"unknownProduct", p.unknownProduct}};
}

std::optional<PurchaseFaultPlan> purchaseFaultPlanFromFile(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "purchase fault plan: cannot read " + file.string();
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string err;
  auto j = parseJsonSafely(text.str(), err);
  if (!j) {
    error = file.string() + ": purchase fault plan: " + err;
    return std::nullopt;
  }
  auto plan = parsePurchaseFaultPlan(*j, err);
  if (!plan) error = file.string() + ": " + err;
  return plan;
}

std::optional<PurchaseFaultPlan> purchaseFaultPlanFromEnvironment() {
  const char* v = std::getenv("LIFESPAN_PURCHASE_FAULTS");
  if (!v || !*v) return std::nullopt;
  std::string_view text(v);
  size_t first = text.find_first_not_of(" \t\n");
  std::string err;
  std::optional<PurchaseFaultPlan> plan;
  if (first != std::string_view::npos && text[first] == '{') {
    auto j = parseJsonSafely(text, err);
    if (j) plan = parsePurchaseFaultPlan(*j, err);
  } else {
    plan = purchaseFaultPlanFromFile(std::string(text), err);
  }
  if (!plan) Log::error("LIFESPAN_PURCHASE_FAULTS: " + err + "; the store runs without faults");
  return plan;
}

}  // namespace lifespan
