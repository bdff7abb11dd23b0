#pragma once
// libcurl, opened at the first request rather than by the program loader: it and the
// TLS and name libraries under it are a tenth of what a launch loads before main(),
// and most runs make no request. The functions the HTTP client calls, by pointer.
#include <curl/curl.h>

#include <string>

namespace lifespan {

struct HttpTransferLibrary {
  CURLcode (*globalInit)(long flags) = nullptr;
  CURL* (*easyInit)() = nullptr;
  CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  const char* (*easyStrerror)(CURLcode) = nullptr;
  void (*easyCleanup)(CURL*) = nullptr;
  CURLM* (*multiInit)() = nullptr;
  CURLMcode (*multiAddHandle)(CURLM*, CURL*) = nullptr;
  CURLMcode (*multiRemoveHandle)(CURLM*, CURL*) = nullptr;
  CURLMcode (*multiPerform)(CURLM*, int*) = nullptr;
  CURLMsg* (*multiInfoRead)(CURLM*, int*) = nullptr;
  CURLMcode (*multiTimeout)(CURLM*, long*) = nullptr;
  CURLMcode (*multiPoll)(CURLM*, curl_waitfd[], unsigned, int, int*) = nullptr;
  CURLMcode (*multiWakeup)(CURLM*) = nullptr;
  CURLMcode (*multiCleanup)(CURLM*) = nullptr;

  std::string error;  // why the library could not be used; empty when it can
  bool usable() const { return error.empty(); }
};

// Opened and initialised once, by the first caller (the client's own thread), and kept
// for the program's life.
const HttpTransferLibrary& httpTransferLibrary();

}  // namespace lifespan
