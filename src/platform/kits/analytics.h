#pragma once
// Game analytics (progression and design events) and attribution (named events with
// string parameters): the backends that deliver them, and the per-runtime service the
// game reaches through the static calls of GameplayEvents and Attribution.
//
// Every call is also appended to the event log as one JSON record (see the *Record
// functions below), whatever backend is installed, so headless runs can see it.
// Nothing is queued, batched or retried: each event goes to its backend at once.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/runtime.h"

namespace lifespan {

enum class ProgressionStatus { Start, Complete, Fail };

// "start", "complete" or "fail".
const char* progressionStatusName(ProgressionStatus status);

// The level number with leading zeros to at least minDigits digits (7 with 2 gives
// "07", 123 with 2 gives "123"); the sign of a negative number is not counted as a
// digit ("-07"). minDigits is taken within 1..32.
std::string levelString(int level, int minDigits);

// Attribution parameters in the order the game added them.
using AttributionParams = std::vector<std::pair<std::string, std::string>>;

class GameplayEventsBackend {
 public:
  virtual ~GameplayEventsBackend() = default;
  // Called once per launch, by the first GameplayEvents::Initialize (or at once when the
  // backend is installed after it).
  virtual void initialise() = 0;
  virtual void progressionEvent(ProgressionStatus status, const std::string& progression) = 0;
  virtual void designEvent(const std::string& identifier) = 0;
};

class AttributionBackend {
 public:
  virtual ~AttributionBackend() = default;
  // The service's start with the app's credentials (configuration, never logged).
  virtual void start(const std::string& /*devKey*/, const std::string& /*appId*/) {}
  virtual void sendEvent(const std::string& name, const AttributionParams& params) = 0;
};

// Delivers nothing; the events still reach the event log. The default of a new runtime.
class NullGameplayEvents final : public GameplayEventsBackend {
 public:
  void initialise() override {}
  void progressionEvent(ProgressionStatus, const std::string&) override {}
  void designEvent(const std::string&) override {}
};

class NullAttribution final : public AttributionBackend {
 public:
  void sendEvent(const std::string&, const AttributionParams&) override {}
};

// Keeps every call, in order, for tests.
class RecordingAnalytics final : public GameplayEventsBackend {
 public:
  struct Event {
    enum class Kind { Progression, Design };
    Kind kind;
    ProgressionStatus status;  // Start for design events
    std::string text;          // the progression string or the design identifier
    static Event progression(ProgressionStatus s, std::string p) { return {Kind::Progression, s, std::move(p)}; }
    static Event design(std::string id) { return {Kind::Design, ProgressionStatus::Start, std::move(id)}; }
    bool operator==(const Event&) const = default;
  };
  void initialise() override { ++initialiseCalls_; }
  void progressionEvent(ProgressionStatus status, const std::string& progression) override {
    events_.push_back(Event::progression(status, progression));
  }
  void designEvent(const std::string& identifier) override { events_.push_back(Event::design(identifier)); }

  int initialiseCalls() const { return initialiseCalls_; }
  const std::vector<Event>& events() const { return events_; }
  void clear() { events_.clear(); }

 private:
  int initialiseCalls_ = 0;
  std::vector<Event> events_;
};

class RecordingAttribution final : public AttributionBackend {
 public:
  struct Sent {
    std::string name;
    AttributionParams params;
    bool operator==(const Sent&) const = default;
  };
  void sendEvent(const std::string& name, const AttributionParams& params) override { sent_.push_back({name, params}); }
  const std::vector<Sent>& sent() const { return sent_; }
  void clear() { sent_.clear(); }

 private:
  std::vector<Sent> sent_;
};

// The event-log form of each call; the JSON Lines backend writes the same records.
// Attribution parameters are an array of [key, value] pairs, because JSON objects here
// sort their keys and the order the game sent them in would be lost.
//   {"service":"analytics","type":"initialize"}
//   {"service":"analytics","type":"progression","status":"start","progression":"01"}
//   {"service":"analytics","type":"design","id":"Interstitial:Displayed"}
//   {"service":"attribution","name":"af_Progress_LevelSuccess","params":[["af_levelIndex","1"]]}
nlohmann::json initializeRecord();
nlohmann::json progressionRecord(ProgressionStatus status, const std::string& progression);
nlohmann::json designRecord(const std::string& identifier);
nlohmann::json attributionRecord(const std::string& name, const AttributionParams& params);
//   {"service":"attribution","type":"start","devKey":"AbCd... (22 characters)","appId":"(empty)"}
nlohmann::json attributionStartRecord(const std::string& devKey, const std::string& appId);

// Holds the two backends of a runtime (Null* until others are installed). Game code
// goes through GameplayEvents and Attribution below; setup code and tests use this.
class Analytics : public System {
 public:
  static constexpr int kOrder = 900;  // no per-frame work; the order is irrelevant
  explicit Analytics(Runtime& rt);

  // Replace a backend; null means the Null one. A backend may serve both services.
  void setGameplayEvents(std::shared_ptr<GameplayEventsBackend> backend);
  void setAttribution(std::shared_ptr<AttributionBackend> backend);
  // Install a new B and return it; it lives until replaced or the runtime ends.
  template <class B, class... Args>
  B& emplaceGameplayEvents(Args&&... args) {
    auto b = std::make_shared<B>(std::forward<Args>(args)...);
    setGameplayEvents(b);
    return *b;
  }
  template <class B, class... Args>
  B& emplaceAttribution(Args&&... args) {
    auto b = std::make_shared<B>(std::forward<Args>(args)...);
    setAttribution(b);
    return *b;
  }
  GameplayEventsBackend& gameplayEvents() { return *gameplayEvents_; }
  AttributionBackend& attribution() { return *attribution_; }

  // Later calls do nothing: the advertising controller and the social start-up both
  // initialise at launch.
  void initialize();
  bool initialized() const { return initialized_; }
  // Events sent before initialize() are still delivered (nothing here needs the
  // start-up, and a lost event cannot be recovered); the first one logs a warning.
  void progressionEvent(ProgressionStatus status, const std::string& progression);
  void designEvent(const std::string& identifier);
  void sendAttributionEvent(const std::string& name, const AttributionParams& params);
  // Once per launch; later calls do nothing. The record shows masked credentials.
  void startAttribution(const std::string& devKey, const std::string& appId);
  bool attributionStarted() const { return attributionStarted_; }

 private:
  void warnIfNotInitialized();

  std::shared_ptr<GameplayEventsBackend> gameplayEvents_;
  std::shared_ptr<AttributionBackend> attribution_;
  bool initialized_ = false;
  bool warnedUninitialized_ = false;
  bool attributionStarted_ = false;
};

// What game code calls. Each reaches the current runtime's Analytics and does nothing
// when there is no runtime.
class GameplayEvents {
 public:
  static void Initialize();
  static bool IsInitialized();
  static void NewProgressionEvent(ProgressionStatus status, const std::string& progression);
  static void NewDesignEvent(const std::string& identifier);
};

class Attribution {
 public:
  static void Start(const std::string& devKey, const std::string& appId);
  static void SendEvent(const std::string& name, const AttributionParams& params = {});
};

}  // namespace lifespan
