#pragma once
// FNV-1a over raw bytes, 64 bits: enough to tell inputs apart that change rarely (a
// road's path, a program's sources, a shape's size), not a defence against anyone
// choosing them.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lifespan {

struct ByteHash {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  template <class T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
  // The text and then its length, so that one split of a text between two calls is
  // not taken for another.
  void text(std::string_view s) {
    bytes(s.data(), s.size());
    value(uint64_t(s.size()));
  }
};

}  // namespace lifespan
