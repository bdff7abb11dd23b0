#pragma once
// What the kits' fault plans share: the checks of their values (with the error texts
// every plan uses) and where a plan comes from (a file, or an environment variable
// holding the JSON text or the name of a file).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lifespan {

constexpr int kFaultPlanMaxCount = 1000000;
constexpr float kFaultPlanMaxSeconds = 3600;

// Each reads v into out, or returns the error naming `name` (out left as it was).
std::string readFaultCount(const nlohmann::json& v, const std::string& name, int& out);
std::string readFaultSeconds(const nlohmann::json& v, const std::string& name, float& out);
std::string readFaultBool(const nlohmann::json& v, const std::string& name, bool& out);

// The JSON in file, or nullopt with "<what>: cannot read FILE" or "FILE: <what>: ...".
std::optional<nlohmann::json> readFaultPlanFile(const std::filesystem::path& file, std::string_view what,
                                                std::string& error);

// An environment variable's plan: its own JSON text, or the name of a file holding it.
struct FaultPlanSource {
  std::string text;
  bool isFile = false;
};
// Nullopt when the variable is unset or empty.
std::optional<FaultPlanSource> faultPlanFromEnvironment(const char* variable);

}  // namespace lifespan
