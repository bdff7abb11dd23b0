/*
 * Checks single values of a fault plan and finds where the plan comes from. The readers return an
 * empty string on success, so a caller can pass on the first non-empty one as its error.
 * faultPlanFromEnvironment only classifies the variable's text and opens nothing;
 * readFaultPlanFile does the reading and parsing.
 */
#include "platform/kits/fault_plan_input.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/json_guard.h"

namespace lifespan {

std::string readFaultCount(const nlohmann::json& v, const std::string& name, int& out) {
  // The type check comes first, so 3.0 is refused as a non-integer. Unsigned values too big for
  // int64_t turn negative and fail the lower bound.
  if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > kFaultPlanMaxCount)
    return "'" + name + "' must be a whole number from 0 to " + std::to_string(kFaultPlanMaxCount);
  out = int(v.get<int64_t>());
  return {};
}

std::string readFaultSeconds(const nlohmann::json& v, const std::string& name, float& out) {
  if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 ||
      v.get<double>() > kFaultPlanMaxSeconds)
    return "'" + name + "' must be seconds from 0 to " + std::to_string(int(kFaultPlanMaxSeconds));
  out = float(v.get<double>());
  return {};
}

std::string readFaultBool(const nlohmann::json& v, const std::string& name, bool& out) {
  if (!v.is_boolean()) return "'" + name + "' must be true or false";
  out = v.get<bool>();
  return {};
}

std::optional<nlohmann::json> readFaultPlanFile(const std::filesystem::path& file, std::string_view what,
                                                std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = std::string(what) + ": cannot read " + file.string();
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string err;
  auto j = parseJsonSafely(text.str(), err);
  if (!j) error = file.string() + ": " + std::string(what) + ": " + err;
  return j;
}

std::optional<FaultPlanSource> faultPlanFromEnvironment(const char* variable) {
  const char* v = std::getenv(variable);
  if (!v || !*v) return std::nullopt;
  std::string_view text(v);
  size_t first = text.find_first_not_of(" \t\n");
  // JSON text is recognised by an opening brace after blanks: " {}" is a plan, "plan.json" a file
  // name. A value of blanks alone also counts as a file name.
  return FaultPlanSource{std::string(text), first == std::string_view::npos || text[first] != '{'};
}

}  // namespace lifespan
