/*
 * Sends each game event two ways: as a JSON record to the event log, then to the installed
 * backend. Game code enters through the static calls at the end, which find the current runtime's
 * Analytics and forward to it; Analytics keeps the once-only flags and the two backend pointers.
 * The gameplay and attribution sides start independently, and only gameplay events check for a
 * missing start-up. Recording comes before delivery, so the log entry does not depend on what the
 * backend does.
 */
#include "platform/kits/analytics.h"

#include <algorithm>
#include <cstdint>

#include "platform/core/event_log.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/kits/ad_kit.h"

namespace lifespan {

const char* progressionStatusName(ProgressionStatus status) {
  switch (status) {
    case ProgressionStatus::Start: return "start";
    case ProgressionStatus::Complete: return "complete";
    case ProgressionStatus::Fail: return "fail";
  }
  // Reached only by a value cast from outside the enumerators; the switch has no default, so
  // compilers can still warn when a new status is not handled.
  return "unknown";
}

std::string levelString(int level, int minDigits) {
  // Widened first so the magnitude of INT_MIN fits.
  const int64_t wide = level;
  std::string digits = std::to_string(wide < 0 ? -wide : wide);
  const size_t width = size_t(std::clamp(minDigits, 1, 32));
  // Pads the bare magnitude, before the sign goes on. For level -5 with minDigits 3, digits is
  // "5", two zeros make "005", and the result is "-005".
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return wide < 0 ? "-" + digits : digits;
}

nlohmann::json initializeRecord() { return {{"service", "analytics"}, {"type", "initialize"}}; }

nlohmann::json progressionRecord(ProgressionStatus status, const std::string& progression) {
  return {{"service", "analytics"},
          {"type", "progression"},
          {"status", progressionStatusName(status)},
          {"progression", progression}};
}

nlohmann::json designRecord(const std::string& identifier) {
  return {{"service", "analytics"}, {"type", "design"}, {"id", identifier}};
}

nlohmann::json attributionRecord(const std::string& name, const AttributionParams& params) {
  nlohmann::json pairs = nlohmann::json::array();
  for (const auto& [key, value] : params) pairs.push_back(nlohmann::json::array({key, value}));
  return {{"service", "attribution"}, {"name", name}, {"params", std::move(pairs)}};
}

// Both credentials are masked here because the record goes to the log; startAttribution() hands
// the backend the full values.
nlohmann::json attributionStartRecord(const std::string& devKey, const std::string& appId) {
  return {{"service", "attribution"}, {"type", "start"}, {"devKey", maskSecret(devKey)}, {"appId", maskSecret(appId)}};
}

// Starting with Null backends, and swapping null for one in the setters, keeps both pointers
// non-null, so the event methods dereference them without a check.
Analytics::Analytics(Runtime&)
    : gameplayEvents_(std::make_shared<NullGameplayEvents>()), attribution_(std::make_shared<NullAttribution>()) {}

void Analytics::setGameplayEvents(std::shared_ptr<GameplayEventsBackend> backend) {
  gameplayEvents_ = backend ? std::move(backend) : std::make_shared<NullGameplayEvents>();
  // The game initialises once per launch; a backend arriving later must not miss it.
  if (initialized_) gameplayEvents_->initialise();
}

// Unlike setGameplayEvents(), this repeats nothing: a backend installed after startAttribution()
// gets later events but no start() call, so one that needs the credentials must be installed
// first.
void Analytics::setAttribution(std::shared_ptr<AttributionBackend> backend) {
  attribution_ = backend ? std::move(backend) : std::make_shared<NullAttribution>();
}

void Analytics::initialize() {
  if (initialized_) return;
  // Set before the backend is called, so a backend that calls back into initialize() returns at
  // once instead of recursing.
  initialized_ = true;
  EventLog::record(initializeRecord());
  gameplayEvents_->initialise();
}

void Analytics::warnIfNotInitialized() {
  if (initialized_ || warnedUninitialized_) return;
  warnedUninitialized_ = true;
  Log::warning("Game analytics: event sent before Initialize; it is delivered, and this warning is not repeated");
}

void Analytics::progressionEvent(ProgressionStatus status, const std::string& progression) {
  warnIfNotInitialized();
  EventLog::record(progressionRecord(status, progression));
  gameplayEvents_->progressionEvent(status, progression);
}

void Analytics::designEvent(const std::string& identifier) {
  warnIfNotInitialized();
  EventLog::record(designRecord(identifier));
  gameplayEvents_->designEvent(identifier);
}

// Makes no start-up check, since attribution has its own start and does not depend on
// initialize().
void Analytics::sendAttributionEvent(const std::string& name, const AttributionParams& params) {
  EventLog::record(attributionRecord(name, params));
  attribution_->sendEvent(name, params);
}

void Analytics::startAttribution(const std::string& devKey, const std::string& appId) {
  if (attributionStarted_) return;
  attributionStarted_ = true;
  // An empty key is only reported: the start is still recorded, passed to the backend and counted
  // as the one allowed start.
  if (devKey.empty()) Log::info("Attribution: no developer key is configured; events are only kept locally");
  EventLog::record(attributionStartRecord(devKey, appId));
  attribution_->start(devKey, appId);
}

namespace {
Analytics* service() {
  Runtime* rt = Runtime::currentOrNull();
  return rt ? &rt->system<Analytics>() : nullptr;
}
}  // namespace

void GameplayEvents::Initialize() {
  if (Analytics* a = service()) a->initialize();
}

bool GameplayEvents::IsInitialized() {
  Runtime* rt = Runtime::currentOrNull();
  // A null from findSystem reads as not initialised, so this query needs no Analytics to exist,
  // while the other calls go through service().
  Analytics* a = rt ? rt->findSystem<Analytics>() : nullptr;
  return a && a->initialized();
}

void GameplayEvents::NewProgressionEvent(ProgressionStatus status, const std::string& progression) {
  if (Analytics* a = service()) a->progressionEvent(status, progression);
}

void GameplayEvents::NewDesignEvent(const std::string& identifier) {
  if (Analytics* a = service()) a->designEvent(identifier);
}

void Attribution::Start(const std::string& devKey, const std::string& appId) {
  if (Analytics* a = service()) a->startAttribution(devKey, appId);
}

void Attribution::SendEvent(const std::string& name, const AttributionParams& params) {
  if (Analytics* a = service()) a->sendAttributionEvent(name, params);
}

}  // namespace lifespan
