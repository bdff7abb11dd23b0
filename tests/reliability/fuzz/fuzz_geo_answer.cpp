// libFuzzer: the reader of the geolocation service's answer never crashes, whatever
// the service (or someone between it and the player) sends, and an answer it accepts
// always carries the country code the consent check is made on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "monetization/gdpr_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lifespan::GeoLocaleData geo;
  std::string error;
  if (!lifespan::readGeoLocale(std::string_view(reinterpret_cast<const char*>(data), size), geo, error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (geo.countryCode.empty()) std::abort();
  (void)lifespan::GDPRManager::CountryNeedsGDPRConsent(geo.countryCode);
  return 0;
}
