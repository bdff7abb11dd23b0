#pragma once
// Flat JSON records: one object whose members are numbers, booleans or strings, in a
// fixed order, e.g. {"ShopCategoryItem":3,"SavedItemID":"ColorKey"}.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lifespan {

using FlatValue = std::variant<std::int64_t, double, bool, std::string>;

struct FlatMember {
  std::string name;
  FlatValue value;
  bool operator==(const FlatMember&) const = default;
};

struct FlatRecord {
  std::vector<FlatMember> members;

  // Appends a member. The overloads keep a string literal from turning into a bool and
  // an int from becoming a double.
  FlatRecord& add(std::string name, std::int64_t value);
  FlatRecord& add(std::string name, int value) { return add(std::move(name), std::int64_t{value}); }
  FlatRecord& add(std::string name, double value);
  FlatRecord& add(std::string name, bool value);
  FlatRecord& add(std::string name, std::string value);
  FlatRecord& add(std::string name, std::string_view value) { return add(std::move(name), std::string(value)); }
  FlatRecord& add(std::string name, const char* value) { return add(std::move(name), std::string(value)); }

  // The first member of that name, or null.
  const FlatValue* find(std::string_view name) const;
  // The member as an int, or fallback when it is missing, not a number, not whole or
  // out of int range.
  int getInt(std::string_view name, int fallback) const;
  // The member as a string, or fallback when it is missing or not a string.
  std::string getString(std::string_view name, std::string_view fallback) const;

  bool operator==(const FlatRecord&) const = default;
};

// Compact JSON, members in order, no spaces. Invalid UTF-8 in names or strings becomes
// U+FFFD; a non-finite double is written as null (JSON has no such numbers).
std::string toCompactJson(const FlatRecord& record);

// Reads one JSON object, keeping members in text order. Never throws. Returns nullopt
// when the text is not valid JSON (a NUL byte anywhere counts as invalid), not an
// object, or nested deeper than 32 levels.
// Members whose value is null, an array or an object are skipped, so a record that
// grew structured members still yields its flat ones. Repeated names are all kept;
// find() sees the first. Integers beyond int64 are read as doubles.
std::optional<FlatRecord> parseFlatRecord(std::string_view text);

}  // namespace lifespan
