#pragma once
// Opening a web page in the system's browser. The window front end installs the
// handler that does it; every page asked for is also recorded, so headless runs and
// tests can see it.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/runtime.h"

namespace lifespan {

class UrlOpener : public System {
 public:
  static constexpr int kOrder = 7;
  explicit UrlOpener(Runtime&) {}

  // Opens the page; false with a logged reason when there is no handler or it fails.
  // Only http and https pages are opened.
  bool open(const std::string& url);
  const std::vector<std::string>& opened() const { return opened_; }

  // Returns false and sets the error when the page could not be opened.
  std::function<bool(const std::string& url, std::string& error)> handler;

 private:
  std::vector<std::string> opened_;
};

}  // namespace lifespan
