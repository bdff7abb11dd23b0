#pragma once
// Enumerations read and written by member name (scene files, the driver), declared
// beside the enum with LIFESPAN_ENUM.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace lifespan {

struct EnumMember {
  std::string_view name;
  int32_t value;
};
// Declared beside the enum (any namespace); found by argument-dependent lookup.
#define LIFESPAN_ENUM(E, ...)                                                          \
  [[maybe_unused]] inline std::span<const ::lifespan::EnumMember> lifespanEnumMembers(E) { \
    static constexpr ::lifespan::EnumMember m[] = {__VA_ARGS__};                       \
    return m;                                                                          \
  }

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) { lifespanEnumMembers(e); };

template <NamedEnum E>
std::span<const EnumMember> enumMembers() {
  return lifespanEnumMembers(E{});
}

// The member name of v, or its number when no member has that value.
template <NamedEnum E>
std::string enumName(E v) {
  for (auto& m : enumMembers<E>())
    if (m.value == int32_t(v)) return std::string(m.name);
  return std::to_string(int32_t(v));
}

template <NamedEnum E>
std::optional<E> enumFromName(std::string_view name) {
  for (auto& m : enumMembers<E>())
    if (m.name == name) return E(m.value);
  return std::nullopt;
}

}  // namespace lifespan
