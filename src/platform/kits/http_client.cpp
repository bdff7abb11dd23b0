/*
 * Makes HTTPS GET requests on one background thread with libcurl's multi interface, so callers do
 * not wait on the network. get() queues a request and returns it at once; run() picks it up,
 * drives the transfers and fills in the response. The mutex guards the queue, the stop flag, the
 * multi handle and the reason for being unavailable. A response belongs to the worker until done_
 * is set, which is the last write to it.
 */
#include "platform/kits/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/kits/http_transfer_library.h"

namespace lifespan {

namespace {

// curl keeps raw pointers to this object and to its error buffer, so it must not move while its
// handle lives; run() holds it through a unique_ptr.
struct Transfer {
  std::shared_ptr<HttpRequest> request;
  CURL* easy = nullptr;
  std::string body;
  size_t maxBytes = 0;
  bool tooLarge = false;
  char error[CURL_ERROR_SIZE] = {};
};

size_t onData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // With a limit of 1000 and 900 bytes held, a chunk of 100 fits and one of 200 ends the transfer.
  // curl reports that as a write error, so tooLarge records the real cause for finish.
  if (t->body.size() + n > t->maxBytes) {
    t->tooLarge = true;
    return 0;  // ends the transfer
  }
  t->body.append(data, n);
  return n;
}

}  // namespace

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    // If the worker has not created the handle yet there is nothing to wake; it sees stop_ when it
    // enters its loop.
    if (multi_) httpTransferLibrary().multiWakeup(static_cast<CURLM*>(multi_));
  }
  // The join comes before the cleanup because the worker uses the multi handle until it ends.
  if (worker_.joinable()) worker_.join();
  if (multi_) httpTransferLibrary().multiCleanup(static_cast<CURLM*>(multi_));
}

void HttpClient::failAtOnce(HttpRequest& request, const std::string& why) {
  request.response_.networkError = true;
  request.response_.error = why;
  // The release store comes last, so a thread that reads done_ with acquire order also sees the
  // error.
  request.done_.store(true, std::memory_order_release);
}

std::shared_ptr<HttpRequest> HttpClient::get(HttpGet get) {
  auto request = std::make_shared<HttpRequest>();
  request->get_ = std::move(get);
  if (request->get_.url.rfind("https://", 0) != 0) {
    failAtOnce(*request, "only https requests are made");
    return request;
  }
  std::lock_guard lock(mutex_);
  // Checked under the lock that run() holds when it gives up, so a request is either failed there
  // with the queue or here, not left between the two.
  if (!unavailable_.empty()) {
    failAtOnce(*request, unavailable_);
    return request;
  }
  // The client's thread opens the library and starts the transfers, so not even the
  // first request costs the caller's frame more than a push.
  if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
  incoming_.push_back(request);
  if (multi_) httpTransferLibrary().multiWakeup(static_cast<CURLM*>(multi_));
  return request;
}

void HttpClient::run() {
  const HttpTransferLibrary& lib = httpTransferLibrary();
  CURLM* multi = lib.usable() ? lib.multiInit() : nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!multi) {
      // Every request from now on fails at once, with the reason.
      unavailable_ = lib.usable() ? "HTTPS is not available: libcurl could not start a transfer" : lib.error;
      for (auto& request : incoming_) failAtOnce(*request, unavailable_);
      incoming_.clear();
      return;
    }
    multi_ = multi;
  }
  std::map<CURL*, std::unique_ptr<Transfer>> running;
  // Fills the response, releases the curl handle and only then marks the request done. The caller
  // must then erase the transfer from running.
  auto finish = [&](Transfer& t, CURLcode code) {
    HttpResponse& r = t.request->response_;
    if (code == CURLE_OK) {
      lib.easyGetinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
      r.body = std::move(t.body);
      if (r.status < 200 || r.status > 299) {
        r.httpError = true;
        r.error = "the server answered HTTP " + std::to_string(r.status);
      }
    } else {
      r.networkError = true;
      // Size comes first because curl's own text for it would only mention a failed write.
      r.error = t.tooLarge || code == CURLE_FILESIZE_EXCEEDED ? "the answer is larger than " + std::to_string(t.maxBytes) + " bytes"
                : t.request->cancelled_ ? std::string("the request was cancelled")
                : *t.error ? std::string(t.error)
                           : std::string(lib.easyStrerror(code));
    }
    lib.multiRemoveHandle(multi, t.easy);
    lib.easyCleanup(t.easy);
    t.request->done_.store(true, std::memory_order_release);
  };
  for (;;) {
    std::vector<std::shared_ptr<HttpRequest>> fresh;
    {
      std::lock_guard lock(mutex_);
      if (stop_) break;
      fresh.swap(incoming_);
    }
    for (auto& request : fresh) {
      auto t = std::make_unique<Transfer>();
      t->request = request;
      t->maxBytes = request->get_.maxBytes;
      CURL* e = t->easy = lib.easyInit();
      const HttpGet& g = request->get_;
      lib.easySetopt(e, CURLOPT_URL, g.url.c_str());
      lib.easySetopt(e, CURLOPT_PROTOCOLS_STR, "https");
      // A redirect is not followed, so a 301 ends as an HTTP error like other answers outside 200
      // to 299.
      lib.easySetopt(e, CURLOPT_FOLLOWLOCATION, 0L);
      lib.easySetopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
      lib.easySetopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
      if (!g.caFile.empty()) lib.easySetopt(e, CURLOPT_CAINFO, g.caFile.c_str());
      lib.easySetopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(g.connectTimeoutMs));
      lib.easySetopt(e, CURLOPT_TIMEOUT_MS, long(g.timeoutMs));
      // Stops early when the server declares its size; onData enforces the limit when it does not.
      lib.easySetopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(g.maxBytes));
      // Keeps curl from using signals for timeouts, which is unsafe with several threads.
      lib.easySetopt(e, CURLOPT_NOSIGNAL, 1L);
      lib.easySetopt(e, CURLOPT_WRITEFUNCTION, onData);
      lib.easySetopt(e, CURLOPT_WRITEDATA, t.get());
      lib.easySetopt(e, CURLOPT_ERRORBUFFER, t->error);
      lib.multiAddHandle(multi, e);
      running.emplace(e, std::move(t));
    }
    for (auto it = running.begin(); it != running.end();) {
      if (it->second->request->cancelled_) {
        finish(*it->second, CURLE_ABORTED_BY_CALLBACK);
        it = running.erase(it);
      } else {
        ++it;
      }
    }
    int still = 0;
    lib.multiPerform(multi, &still);
    int left = 0;
    while (CURLMsg* m = lib.multiInfoRead(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      auto it = running.find(m->easy_handle);
      if (it == running.end()) continue;
      // The result is passed by value and the map entry found beforehand, because m is no longer
      // valid once finish removes the handle.
      finish(*it->second, m->data.result);
      running.erase(it);
    }
    // Sleeps until a socket is ready, curl's next timer, a new request or the end;
    // capped so cancellations are seen within a frame or so.
    long wait = 20;
    lib.multiTimeout(multi, &wait);
    // curl gives -1 when it has no timer: -1 and 300 both become 20, while 5 stays 5.
    if (wait < 0 || wait > 20) wait = 20;
    lib.multiPoll(multi, nullptr, 0, int(wait), nullptr);
  }
  // Transfers still running at shutdown end as network errors, and their handles are released
  // before the destructor cleans up the multi handle.
  for (auto& [easy, t] : running) finish(*t, CURLE_ABORTED_BY_CALLBACK);
}

}  // namespace lifespan
