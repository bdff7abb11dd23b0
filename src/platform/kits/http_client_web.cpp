// The page has no libcurl: every request ends at once with a network error, so the
// geolocation check reads as "no answer" and the game plays on.
#include "platform/kits/http_client.h"

namespace lifespan {

HttpClient::~HttpClient() = default;

std::shared_ptr<HttpRequest> HttpClient::get(HttpGet get) {
  auto request = std::make_shared<HttpRequest>();
  request->get_ = std::move(get);
  request->response_.networkError = true;
  request->response_.error = "HTTP requests are not available in the web build";
  request->done_.store(true, std::memory_order_release);
  return request;
}

void HttpClient::run() {}

}  // namespace lifespan
