#pragma once
// HTTPS GET requests that never hold up the frame loop: libcurl's multi interface runs
// on a helper thread of the client (TLS set-up alone costs tens of milliseconds), and
// the game polls a request's state each frame, typically from a waiting routine:
//
//   auto request = rt.system<HttpClient>().get({"https://host/json"});
//   co_await WaitUntil{[request] { return request->isDone(); }};
//
// Only https is spoken; certificates and host names are verified (against the system's
// authorities, or the file `caFile` names); redirects are not followed; the connect
// and total timeouts end a silent server; an answer over `maxBytes` is refused.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/core/runtime.h"

namespace lifespan {

struct HttpGet {
  std::string url;
  std::string caFile;  // empty: the system's certificate authorities
  int connectTimeoutMs = 5000;
  int timeoutMs = 10000;
  size_t maxBytes = 64 * 1024;
};

struct HttpResponse {
  bool networkError = false;  // no answer: refused, timed out, bad certificate, too large
  bool httpError = false;     // an answer with a status outside 200-299
  long status = 0;
  std::string body;
  std::string error;  // why, when either flag is set
};

class HttpRequest {
 public:
  bool isDone() const { return done_.load(std::memory_order_acquire); }
  // The outcome; meaningful once isDone().
  const HttpResponse& response() const { return response_; }
  // Ends the request early; it reads as done with a network error.
  void cancel() { cancelled_.store(true, std::memory_order_release); }

 private:
  friend class HttpClient;
  HttpGet get_;
  HttpResponse response_;
  std::atomic<bool> done_{false};
  std::atomic<bool> cancelled_{false};
};

class HttpClient : public System {
 public:
  static constexpr int kOrder = 22;
  explicit HttpClient(Runtime&) {}
  ~HttpClient() override;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a GET; the request is done at once (with the reason) when `url` is not https.
  std::shared_ptr<HttpRequest> get(HttpGet get);

 private:
  void run();
  static void failAtOnce(HttpRequest& request, const std::string& why);

  std::mutex mutex_;
  std::vector<std::shared_ptr<HttpRequest>> incoming_;
  // Used by the libcurl client only; the web build's has neither.
  [[maybe_unused]] bool stop_ = false;
  [[maybe_unused]] void* multi_ = nullptr;
  [[maybe_unused]] std::string unavailable_;  // set when the library cannot be used: why
  std::thread worker_;
};

}  // namespace lifespan

namespace lifespan {

// True for a host name or IPv4 address with an optional ":port" (letters, digits, '.'
// and '-'), the form a service host takes in the settings; anything that could carry a
// scheme, a path or credentials into a URL is refused.
bool validServiceHost(std::string_view host);

}  // namespace lifespan
