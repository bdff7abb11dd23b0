/*
 * Reads JSON in passes: a byte scan measures nesting, the parser builds a document only within the
 * cap, and a second, SAX parse runs only after a failure, to learn where it was. For output,
 * tidyFloats() rewrites numbers in place and dumpJson() makes the text.
 */
#include "platform/core/json_guard.h"

#include "platform/core/decimal.h"
#include "platform/core/registry.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

namespace lifespan {

// Kinds of bracket are not matched, and those inside strings do not count: [{"a":"]"}] gives 2.
int jsonNestingDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    switch (*p++) {
      case '"':
        // Strings are most of a scene file: from quote to quote, passing over those
        // behind an odd run of backslashes. An unterminated one is the parser's to report.
        for (;;) {
          const char* q = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
          if (!q) return deepest;
          size_t slashes = 0;
          // Backslashes pair up, so two before a quote are one escaped backslash and the quote
          // ends the string, while one or three escape the quote.
          for (const char* b = q; b > p && b[-1] == '\\'; --b) ++slashes;
          p = q + 1;
          if (slashes % 2 == 0) break;
        }
        break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          // One level past the limit is enough for the caller to refuse, so the rest of the text
          // is not scanned.
          if (deepest > limit) return deepest;
        }
        break;
      case ']':
      case '}':
        // Without the floor at zero, stray closers would hide later nesting: ]]][[[ would measure
        // 0 instead of 3.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

namespace {
// Records the first parse error without building a document.
struct ErrorProbe : nlohmann::json_sax<nlohmann::json> {
  std::string message;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string& lastToken,
                   const nlohmann::detail::exception&) override {
    message = "invalid JSON at byte " + std::to_string(position) + " near '" + lastToken.substr(0, 20) + "'";
    return false;
  }
};
}  // namespace

std::optional<nlohmann::json> parseJsonSafely(std::string_view text, std::string& error, int maxDepth) {
  int depth = jsonNestingDepth(text, maxDepth);
  if (depth > maxDepth) {
    error = "JSON nested deeper than " + std::to_string(maxDepth) + " levels";
    return std::nullopt;
  }
  // The final false turns exceptions off; a failure comes back as a discarded value.
  nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) {
    ErrorProbe probe;
    // The final true is strict mode: text left over after a complete value is an error, as it is
    // for parse().
    nlohmann::json::sax_parse(text.begin(), text.end(), &probe, nlohmann::json::input_format_t::json, true);
    error = probe.message.empty() ? "invalid JSON" : probe.message;
    return std::nullopt;
  }
  return j;
}

std::string dumpJson(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void tidyFloats(nlohmann::json& j) {
  if (j.is_number_float()) {
    double d = j.get<double>();
    // The negated test also catches NaN, and it keeps the narrowing in float range. A double that
    // no float equals, such as 0.1, is left alone, so a second pass changes nothing.
    if (!(std::fabs(d) <= FLT_MAX) || double(float(d)) != d) return;
    j = shortestDecimal(float(d));
  } else if (j.is_structured()) {
    for (auto& e : j) tidyFloats(e);
  }
}


}  // namespace lifespan
