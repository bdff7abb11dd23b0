#pragma once
// Safe reading of outside JSON text: nesting is capped before a document is built
// (deep documents overflow the stack when copied or destroyed), and parse errors are
// reported with their byte offset instead of thrown.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lifespan {

constexpr int kMaxJsonDepth = 64;

// The deepest nesting of arrays and objects in `text`, counted without building
// anything; stops early once `limit` is passed.
int jsonNestingDepth(std::string_view text, int limit = kMaxJsonDepth);

// Parses `text`; on failure returns nullopt and sets `error` to a short message.
[[nodiscard]] std::optional<nlohmann::json> parseJsonSafely(std::string_view text, std::string& error,
                                              int maxDepth = kMaxJsonDepth);

// Floats of the game (positions, speeds) widen to double on the way out; this prints
// them at float precision, 0.1 rather than 0.10000000149011612, throughout `j`.
void tidyFloats(nlohmann::json& j);

// dump() that never throws: invalid UTF-8 is replaced.
std::string dumpJson(const nlohmann::json& j);

}  // namespace lifespan
