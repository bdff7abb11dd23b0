#include "platform/kits/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace lifespan {

namespace {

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
  if (t->body.size() + n > t->maxBytes) {
    t->tooLarge = true;
    return 0;  // ends the transfer
  }
  t->body.append(data, n);
  return n;
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
  if (worker_.joinable()) worker_.join();
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

std::shared_ptr<HttpRequest> HttpClient::get(HttpGet get) {
  auto request = std::make_shared<HttpRequest>();
  request->get_ = std::move(get);
  if (request->get_.url.rfind("https://", 0) != 0) {
    request->response_.networkError = true;
    request->response_.error = "only https requests are made";
    request->done_.store(true, std::memory_order_release);
    return request;
  }
  std::lock_guard lock(mutex_);
  if (!multi_) {
    globalInit();
    multi_ = curl_multi_init();
    worker_ = std::thread([this] { run(); });
  }
  incoming_.push_back(request);
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
  return request;
}

void HttpClient::run() {
  CURLM* multi = static_cast<CURLM*>(multi_);
  std::map<CURL*, std::unique_ptr<Transfer>> running;
  auto finish = [&](Transfer& t, CURLcode code) {
    HttpResponse& r = t.request->response_;
    if (code == CURLE_OK) {
      curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
      r.body = std::move(t.body);
      if (r.status < 200 || r.status > 299) {
        r.httpError = true;
        r.error = "the server answered HTTP " + std::to_string(r.status);
      }
    } else {
      r.networkError = true;
      r.error = t.tooLarge || code == CURLE_FILESIZE_EXCEEDED ? "the answer is larger than " + std::to_string(t.maxBytes) + " bytes"
                : t.request->cancelled_ ? std::string("the request was cancelled")
                : *t.error ? std::string(t.error)
                           : std::string(curl_easy_strerror(code));
    }
    curl_multi_remove_handle(multi, t.easy);
    curl_easy_cleanup(t.easy);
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
      CURL* e = t->easy = curl_easy_init();
      const HttpGet& g = request->get_;
      curl_easy_setopt(e, CURLOPT_URL, g.url.c_str());
      curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
      if (!g.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, g.caFile.c_str());
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(g.connectTimeoutMs));
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(g.timeoutMs));
      curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(g.maxBytes));
      curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onData);
      curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
      curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
      curl_multi_add_handle(multi, e);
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
    curl_multi_perform(multi, &still);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      auto it = running.find(m->easy_handle);
      if (it == running.end()) continue;
      finish(*it->second, m->data.result);
      running.erase(it);
    }
    // Sleeps until a socket is ready, curl's next timer, a new request or the end;
    // capped so cancellations are seen within a frame or so.
    long wait = 20;
    curl_multi_timeout(multi, &wait);
    if (wait < 0 || wait > 20) wait = 20;
    curl_multi_poll(multi, nullptr, 0, int(wait), nullptr);
  }
  for (auto& [easy, t] : running) finish(*t, CURLE_ABORTED_BY_CALLBACK);
}

}  // namespace lifespan
