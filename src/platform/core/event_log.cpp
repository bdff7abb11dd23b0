/*
 * Keeps JSON records in a per-runtime vector: record() appends, take() drains by swapping,
 * recent() copies the tail. Each looks up the current runtime first; without one a record is
 * dropped and a read gives an empty list.
 */
#include "platform/core/event_log.h"

#include "platform/core/registry.h"
#include "platform/core/runtime.h"

namespace lifespan {
namespace {
struct EventLogState {
  std::vector<nlohmann::json> events;
};
// Small for the same reason as the log's capture: most runs never read it.
constexpr size_t kMaxEvents = 4096;
}  // namespace

void EventLog::record(nlohmann::json event) {
  Runtime* rt = Runtime::currentOrNull();
  if (!rt) return;
  auto& events = rt->statics<EventLogState>().events;
  // Dropping 2,048 at once means the remaining records are shifted once per 2,048 appends, not on
  // every one.
  if (events.size() >= kMaxEvents) events.erase(events.begin(), events.begin() + kMaxEvents / 2);
  events.push_back(std::move(event));
}

std::vector<nlohmann::json> EventLog::take() {
  Runtime* rt = Runtime::currentOrNull();
  if (!rt) return {};
  std::vector<nlohmann::json> out;
  out.swap(rt->statics<EventLogState>().events);
  return out;
}

std::vector<nlohmann::json> EventLog::recent(size_t count) {
  Runtime* rt = Runtime::currentOrNull();
  if (!rt) return {};
  const auto& events = rt->statics<EventLogState>().events;
  // Guards the unsigned subtraction: with 10 records, a count of 3 starts at 7 and a count of 50
  // at 0.
  const size_t from = events.size() > count ? events.size() - count : 0;
  return {events.begin() + std::ptrdiff_t(from), events.end()};
}

}  // namespace lifespan
