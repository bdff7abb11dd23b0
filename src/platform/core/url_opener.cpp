/*
 * Passes web addresses to an installed handler, recording each accepted one first, so the record
 * also holds pages that had no handler or failed.
 */
#include "platform/core/url_opener.h"

#include "platform/core/log.h"

namespace lifespan {

bool UrlOpener::open(const std::string& url) {
  // Position 0 makes rfind match only at the start; the comparison is case-sensitive.
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
    Log::error("Not opening '" + url + "': only web pages are opened");
    return false;
  }
  opened_.push_back(url);
  if (!handler) {
    Log::info("No window to open the web page in: " + url);
    return false;
  }
  std::string error;
  if (handler(url, error)) return true;
  Log::error("The web page " + url + " could not be opened: " + error);
  return false;
}

}  // namespace lifespan
