#include "platform/kits/json_lines_analytics.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

#include "platform/core/json_guard.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"

namespace lifespan {
namespace {

// True when the regular file at path is non-empty and its last byte is not a newline.
bool endsMidLine(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  char last = '\n';
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (::pread(fd, &last, 1, st.st_size - 1) != 1) last = '\n';
  }
  ::close(fd);
  return last != '\n';
}

}  // namespace

JsonLinesAnalytics::JsonLinesAnalytics(std::filesystem::path file) : file_(std::move(file)) {}

JsonLinesAnalytics::~JsonLinesAnalytics() {
  if (fd_ >= 0) ::close(fd_);
}

void JsonLinesAnalytics::initialise() { append(initializeRecord()); }

void JsonLinesAnalytics::progressionEvent(ProgressionStatus status, const std::string& progression) {
  append(progressionRecord(status, progression));
}

void JsonLinesAnalytics::designEvent(const std::string& identifier) { append(designRecord(identifier)); }

void JsonLinesAnalytics::start(const std::string& devKey, const std::string& appId) {
  append(attributionStartRecord(devKey, appId));
}

void JsonLinesAnalytics::sendEvent(const std::string& name, const AttributionParams& params) {
  append(attributionRecord(name, params));
}

void JsonLinesAnalytics::fail(const char* action, int err) {
  if (failing_) return;
  failing_ = true;
  Log::error("analytics: cannot " + std::string(action) + " " + file_.string() + ": " + std::strerror(err) +
             "; events are dropped until it works again");
}

bool JsonLinesAnalytics::open() {
  if (fd_ >= 0) return true;
  std::error_code ec;
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
  // O_NONBLOCK so a FIFO planted under the name cannot hang the frame loop.
  fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd_ < 0) {
    fail("open", errno);
    return false;
  }
  midLine_ = endsMidLine(file_);
  return true;
}

void JsonLinesAnalytics::append(const nlohmann::json& record) {
  // Retried on every event: events are few, and a directory that comes back is used again.
  if (!open()) return;
  std::string line;
  if (midLine_) line += '\n';
  line += dumpJson(record);
  line += '\n';
  ssize_t n;
  do {
    n = ::write(fd_, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  if (n == ssize_t(line.size())) {
    midLine_ = false;
    failing_ = false;
    return;
  }
  // Finishing a torn line with a second write could glue it to a crash's leftovers;
  // it is left torn and the next line starts on its own.
  if (n > 0) midLine_ = true;
  fail("write", n < 0 ? errno : ENOSPC);
}

JsonLinesAnalytics& useFileAnalytics(Runtime& rt) {
  auto backend = std::make_shared<JsonLinesAnalytics>(rt.dataDir() / kAnalyticsFileName);
  Analytics& analytics = rt.system<Analytics>();
  analytics.setGameplayEvents(backend);
  analytics.setAttribution(backend);
  return *backend;
}

}  // namespace lifespan
