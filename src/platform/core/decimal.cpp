#include "platform/core/decimal.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace lifespan {

#if defined(__cpp_lib_to_chars)

double shortestDecimal(float f) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  double shortest = double(f);
  std::from_chars(buf, r.ptr, shortest);
  return shortest;
}

bool readDecimal(std::string_view text, double& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

#else

double shortestDecimal(float f) {
  // The fewest significant digits that read back as f; correctly rounded, so the
  // same text the charconv conversion gives.
  char buf[32];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, double(f));
    if (std::strtof(buf, nullptr) == f) break;
  }
  return std::strtod(buf, nullptr);
}

bool readDecimal(std::string_view text, double& out) {
  // What from_chars accepts: an optional minus, digits with an optional point, an
  // optional exponent; no spaces, plus signs, hex or words.
  if (text.empty() || text.size() > 64) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) digits = true;
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) digits = true;
  if (!digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t e = ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t start = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    }
    if (i == start || e == text.size()) return false;
  }
  if (i != text.size()) return false;
  const std::string copy(text);
  errno = 0;
  out = std::strtod(copy.c_str(), nullptr);
  return errno != ERANGE;
}

#endif

}  // namespace lifespan
