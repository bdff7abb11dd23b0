#pragma once
// The desktop and headless backend of both analytics services: each call becomes one
// compact JSON line (the event-log record, with its "service" member) appended to a
// file, "analytics.jsonl" in the data directory.
#include <filesystem>

#include "platform/kits/analytics.h"

namespace lifespan {

inline constexpr const char* kAnalyticsFileName = "analytics.jsonl";

class JsonLinesAnalytics final : public GameplayEventsBackend, public AttributionBackend {
 public:
  // Nothing is touched on disk until the first event; the parent directory is created
  // then if missing.
  explicit JsonLinesAnalytics(std::filesystem::path file);
  ~JsonLinesAnalytics() override;
  JsonLinesAnalytics(const JsonLinesAnalytics&) = delete;
  JsonLinesAnalytics& operator=(const JsonLinesAnalytics&) = delete;

  const std::filesystem::path& file() const { return file_; }

  void initialise() override;
  void progressionEvent(ProgressionStatus status, const std::string& progression) override;
  void designEvent(const std::string& identifier) override;
  void start(const std::string& devKey, const std::string& appId) override;
  void sendEvent(const std::string& name, const AttributionParams& params) override;

 private:
  // One write() per line, so lines of a crashed run never merge with later ones. A
  // failure is logged once (until a write succeeds again) and the event is dropped.
  void append(const nlohmann::json& record);
  [[nodiscard]] bool open();
  void fail(const char* action, int err);

  std::filesystem::path file_;
  int fd_ = -1;
  bool failing_ = false;
  // The file ends inside a line (a torn write): the next line starts with a newline.
  bool midLine_ = false;
};

// Installs one JsonLinesAnalytics on rt.dataDir()/kAnalyticsFileName for both services.
JsonLinesAnalytics& useFileAnalytics(Runtime& rt);

}  // namespace lifespan
