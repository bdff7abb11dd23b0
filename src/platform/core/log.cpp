#include "platform/core/log.h"

#include <cstdio>

namespace lifespan {
namespace {
struct LogState {
  std::vector<LogLine> lines;
  bool echo = true;
};
LogState& state() {
  static LogState s;
  return s;
}
// The capture is a small ring: only the driver, the tests and the inspector read it,
// and a long run that never does must not grow (the oldest half goes when full).
constexpr size_t kMaxCaptured = 4096;
thread_local Log::Held* held = nullptr;
}  // namespace

Log::Held::Scope::Scope(Held& into) : outer_(held) { held = &into; }
Log::Held::Scope::~Scope() { held = outer_; }

void Log::Held::release() {
  for (LogLine& l : lines_) Log::write(l.level, l.text);
  lines_.clear();
}

const char* logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

void Log::write(LogLevel level, std::string_view text) {
  if (held) {
    held->lines_.push_back({level, std::string(text)});
    return;
  }
  auto& s = state();
  if (s.lines.size() >= kMaxCaptured) s.lines.erase(s.lines.begin(), s.lines.begin() + kMaxCaptured / 2);
  s.lines.push_back({level, std::string(text)});
  if (s.echo) std::fprintf(stderr, "[%s] %.*s\n", logLevelName(level), int(text.size()), text.data());
}

const std::vector<LogLine>& Log::lines() { return state().lines; }

std::vector<LogLine> Log::take() {
  std::vector<LogLine> out;
  out.swap(state().lines);
  return out;
}

void Log::clear() { state().lines.clear(); }

bool Log::contains(std::string_view text) {
  for (auto& l : state().lines)
    if (l.text == text) return true;
  return false;
}

bool Log::contains(LogLevel level, std::string_view text) {
  for (auto& l : state().lines)
    if (l.level == level && l.text == text) return true;
  return false;
}

void Log::setEcho(bool echo) { state().echo = echo; }
bool Log::echo() { return state().echo; }

}  // namespace lifespan
