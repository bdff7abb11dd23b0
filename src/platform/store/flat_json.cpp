#include "platform/store/flat_json.h"
#include "platform/core/registry.h"

#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>

namespace lifespan {
namespace {

using json = nlohmann::json;

constexpr int kMaxDepth = 32;

std::string quoted(const std::string& text) {
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Builds the record straight from parser events: no document is ever built, so no
// depth of nesting can exhaust the stack, and the cap ends hostile input early.
class FlatRecordReader {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  FlatRecord record;
  bool sawObject = false;

  bool null() { return scalar(std::nullopt); }
  bool boolean(bool v) { return scalar(FlatValue(v)); }
  bool number_integer(number_integer_t v) { return scalar(FlatValue(std::int64_t{v})); }
  bool number_unsigned(number_unsigned_t v) {
    if (v <= number_unsigned_t(INT64_MAX)) return scalar(FlatValue(std::int64_t(v)));
    return scalar(FlatValue(double(v)));
  }
  bool number_float(number_float_t v, const string_t&) { return scalar(FlatValue(double{v})); }
  bool string(string_t& v) { return scalar(FlatValue(std::move(v))); }
  bool binary(binary_t&) { return scalar(std::nullopt); }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    if (depth_ == 1) {
      pendingName_ = std::move(name);
      hasPending_ = true;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  bool scalar(std::optional<FlatValue> value) {
    if (depth_ == 0) return false;  // the whole text is a bare value, not an object
    if (depth_ == 1 && hasPending_) {
      if (value) record.members.push_back({std::move(pendingName_), std::move(*value)});
      hasPending_ = false;
    }
    return true;
  }
  bool open(bool isObject) {
    if (depth_ == 0) {
      if (!isObject) return false;
      sawObject = true;
    }
    // A container as a member value is skipped along with the member.
    if (depth_ == 1) hasPending_ = false;
    return ++depth_ <= kMaxDepth;
  }
  bool close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  std::string pendingName_;
  bool hasPending_ = false;
};

}  // namespace

FlatRecord& FlatRecord::add(std::string name, std::int64_t value) {
  members.push_back({std::move(name), FlatValue(value)});
  return *this;
}
FlatRecord& FlatRecord::add(std::string name, double value) {
  members.push_back({std::move(name), FlatValue(value)});
  return *this;
}
FlatRecord& FlatRecord::add(std::string name, bool value) {
  members.push_back({std::move(name), FlatValue(value)});
  return *this;
}
FlatRecord& FlatRecord::add(std::string name, std::string value) {
  members.push_back({std::move(name), FlatValue(std::move(value))});
  return *this;
}

const FlatValue* FlatRecord::find(std::string_view name) const {
  for (const FlatMember& m : members)
    if (m.name == name) return &m.value;
  return nullptr;
}

int FlatRecord::getInt(std::string_view name, int fallback) const {
  const FlatValue* v = find(name);
  if (!v) return fallback;
  if (const auto* i = std::get_if<std::int64_t>(v)) return *i >= INT_MIN && *i <= INT_MAX ? int(*i) : fallback;
  if (const auto* d = std::get_if<double>(v)) {
    // Other writers may print whole numbers as 3.0.
    if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= INT_MIN && *d <= INT_MAX) return int(*d);
  }
  return fallback;
}

std::string FlatRecord::getString(std::string_view name, std::string_view fallback) const {
  const FlatValue* v = find(name);
  if (const auto* s = v ? std::get_if<std::string>(v) : nullptr) return *s;
  return std::string(fallback);
}

std::string toCompactJson(const FlatRecord& record) {
  std::string out = "{";
  bool first = true;
  for (const FlatMember& m : record.members) {
    if (!first) out += ',';
    first = false;
    out += quoted(m.name);
    out += ':';
    if (const auto* i = std::get_if<std::int64_t>(&m.value)) {
      out += std::to_string(*i);
    } else if (const auto* d = std::get_if<double>(&m.value)) {
      out += std::isfinite(*d) ? json(*d).dump() : "null";
    } else if (const auto* b = std::get_if<bool>(&m.value)) {
      out += *b ? "true" : "false";
    } else {
      out += quoted(std::get<std::string>(m.value));
    }
  }
  out += '}';
  return out;
}

std::optional<FlatRecord> parseFlatRecord(std::string_view text) {
  // The parser takes a NUL byte for the end of input and would ignore what follows.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const char* begin = text.data() ? text.data() : "";
  FlatRecordReader reader;
  try {
    if (!json::sax_parse(begin, begin + text.size(), &reader, json::input_format_t::json, true, false))
      return std::nullopt;
  } catch (...) {
    // The reader reports every error through its return values; this is a last guard
    // (e.g. out of memory) so nothing escapes to the caller.
    return std::nullopt;
  }
  if (!reader.sawObject) return std::nullopt;
  return std::move(reader.record);
}

}  // namespace lifespan
