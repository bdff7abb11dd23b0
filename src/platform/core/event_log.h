#pragma once
// What the game sent to outside services (analytics, attribution, ads, purchases), as
// JSON records in the order sent. Kits append here; the headless driver and tests read
// and drain it. Kept per runtime, so a fresh runtime starts with an empty log.
#include <vector>

#include <nlohmann/json.hpp>

namespace lifespan {

class EventLog {
 public:
  // Appends one record; dropped when no runtime exists. The log is a small ring (4,096):
  // once full, the oldest half is dropped so an unread log cannot grow without end.
  static void record(nlohmann::json event);
  // The records since the last take, oldest first; empties the log.
  static std::vector<nlohmann::json> take();
  // The newest `count` records, oldest first, left in the log (for the inspector).
  static std::vector<nlohmann::json> recent(size_t count);
};

}  // namespace lifespan
