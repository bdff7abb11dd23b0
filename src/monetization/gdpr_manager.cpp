/*
 * Works out whether the player consents to advertising and obtains an answer when none is stored.
 * start() sends a geolocation request only in that case; GetLocale() waits for the reply and, by
 * its country code, either opens the window or stores consent. SetConsent() records the player's
 * own choice and announces it. The stored number decides: HasConsent() and ConsentAsked() reread
 * it on each call. awake() has to run before start(), because it marks a second manager as
 * discarded.
 */
#include "monetization/gdpr_manager.h"

#include <algorithm>

#include "platform/core/json_guard.h"
#include "platform/core/key_value_store.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/core/url_opener.h"
#include "platform/kits/ad_settings.h"
#include "platform/kits/http_client.h"

namespace lifespan {

namespace {

// The code as it may be logged: outside text, so printable ASCII only and short.
std::string printable(const std::string& text) {
  // Cuts at 16 bytes, not characters. Bytes of a multi-byte character fall outside the range
  // whether char is signed or not, so each becomes '?', as does a line break.
  std::string out;
  for (char c : text.substr(0, 16)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  return out;
}

}  // namespace

// Fields are copied before the country code is checked, so `data` may be partly filled when this
// returns false; use it only on true.
bool readGeoLocale(std::string_view text, GeoLocaleData& data, std::string& error) {
  auto j = parseJsonSafely(text, error);
  if (!j) return false;
  if (!j->is_object()) {
    error = "the answer is not a JSON object";
    return false;
  }
  // A field that is absent or not a string leaves its target untouched, so a numeric "lat" is
  // passed over and does not fail the whole answer.
  auto str = [&](const char* name, std::string& out) {
    auto it = j->find(name);
    if (it != j->end() && it->is_string()) out = it->get<std::string>();
  };
  str("status", data.status);
  str("country", data.country);
  str("city", data.city);
  str("countryCode", data.countryCode);
  str("region", data.region);
  str("regionName", data.regionName);
  str("zip", data.zip);
  str("lat", data.lat);
  str("lon", data.lon);
  str("timezone", data.timezone);
  str("isp", data.isp);
  str("org", data.org);
  str("query", data.query);
  if (data.countryCode.empty()) {
    // A failed lookup ("status":"fail") tells nothing of the player's country.
    error = "the answer has no country code";
    return false;
  }
  return true;
}

// Null both when no manager is registered and when the registered one is of another class.
GDPRManager* GDPRManager::Instance() { return dynamic_cast<GDPRManager*>(GDPRConsent::Instance()); }

const std::vector<std::string>& GDPRManager::EU_CountryCodes() {
  static const std::vector<std::string> codes = {"BE", "BG", "CZ", "DK", "DE", "EE", "IE", "EL", "ES", "FR",
                                                 "HR", "IT", "CY", "LV", "LT", "LU", "HU", "MT", "NL", "AT",
                                                 "PL", "PT", "RO", "SI", "SK", "FI", "SE", "UK"};
  return codes;
}

// The comparison is exact and case-sensitive: "FR" matches, "fr" does not.
bool GDPRManager::CountryNeedsGDPRConsent(const std::string& countryCode) {
  const auto& codes = EU_CountryCodes();
  return std::find(codes.begin(), codes.end(), countryCode) != codes.end();
}

// Overwrites UserConsentResponse with the stored answer, so a value put straight into that field
// lasts only until the next call.
GDPRConsentUserResponse GDPRManager::readStored() {
  UserConsentResponse = StoredResponse();
  return UserConsentResponse;
}

// Without a stored answer, the GiveConsentIfLocaleUnknown setting decides; it is true by default.
bool GDPRManager::HasConsent() {
  switch (readStored()) {
    case GDPRConsentUserResponse::CONSENT_GIVEN: return true;
    case GDPRConsentUserResponse::CONSENT_DENIED: return false;
    default: return GiveConsentIfLocaleUnknown;
  }
}

bool GDPRManager::ConsentAsked() { return readStored() != GDPRConsentUserResponse::UNKNOWN; }

void GDPRManager::awake() {
  // The first manager stays. A later one destroys its own object, and discarded_ keeps its start()
  // from sending a second request should it still run.
  if (GDPRConsent::Instance()) {
    discarded_ = true;
    runtime().destroy(&gameObject());
    return;
  }
  SetInstance(this);
  runtime().dontDestroyOnLoad(gameObject());
  DisplayUI(false);
}

void GDPRManager::start() {
  if (discarded_) return;
  // Once answered (by the player, or by an earlier check) it is not asked again.
  if (StoredResponse() == GDPRConsentUserResponse::UNKNOWN) CheckForGDPRConsentNeed();
}

void GDPRManager::AskConsent() { DisplayUI(true); }

void GDPRManager::DisplayUI(bool state) {
  if (GameObject* w = UI_Consent_GO.get()) w->setActive(state);
}

void GDPRManager::SetConsent(bool consentGiven) {
  DisplayUI(false);
  UserConsentResponse = consentGiven ? GDPRConsentUserResponse::CONSENT_GIVEN : GDPRConsentUserResponse::CONSENT_DENIED;
  // Has to come before the event: HasConsent() rereads the store, so raising first would announce
  // the previous answer.
  runtime().store().setInt(Key_ConsentUserResponse, consentGiven ? 1 : 2);
  if (!OnConsentStateReady().empty()) OnConsentStateReady().raise(HasConsent());
}

void GDPRManager::LearnMore() {
  const std::string site = serviceSetting(runtime(), PrivacySiteSetting);
  // The setting is joined into a URL below, so it must be a bare host; a value with its own scheme
  // or path would yield a different address.
  if (site.empty() || !validServiceHost(site)) {
    Log::error("LearnMore: no privacy-policy site is configured (" + PrivacySiteSetting + " names a host)");
    return;
  }
  runtime().system<UrlOpener>().open("https://" + site + "/privacy");
}

void GDPRManager::CheckForGDPRConsentNeed() {
  if (readStored() != GDPRConsentUserResponse::UNKNOWN) {
    if (!OnConsentStateReady().empty()) OnConsentStateReady().raise(HasConsent());
    return;
  }
  const std::string host = serviceSetting(runtime(), GeoServiceSetting);
  // No host means the check is switched off, which is logged as information; a malformed host is
  // logged as an error. Both leave the answer unknown.
  if (host.empty()) {
    Log::info("Geolocation check skipped: no service host is configured (" + GeoServiceSetting + ")");
    return;
  }
  if (!validServiceHost(host)) {
    Log::error("Geolocation check skipped: " + GeoServiceSetting + " must be a host name with an optional :port");
    return;
  }
  HttpGet get;
  get.url = "https://" + host + "/json";
  get.caFile = serviceSetting(runtime(), GeoCaFileSetting);
  // Clamped in seconds, then converted: the default 3 gives 3000 ms, and 0 is raised to 0.1 s, or
  // 100 ms.
  get.connectTimeoutMs = int(std::clamp(geoConnectTimeout, 0.1f, 60.0f) * 1000);
  get.timeoutMs = int(std::clamp(geoTimeout, 0.1f, 120.0f) * 1000);
  // Bounds the answer between 256 bytes and 1 MiB, so a negative setting cannot turn into a huge
  // size_t.
  get.maxBytes = size_t(std::clamp(geoMaxAnswerBytes, 256, 1 << 20));
  // Set before the routine starts, because GetLocale() clears it once the answer is in.
  checking_ = true;
  startRoutine(GetLocale(runtime().system<HttpClient>().get(get)));
}

Routine GDPRManager::GetLocale(std::shared_ptr<HttpRequest> request) {
  // Named rather than a temporary: GCC 12 destroys a temporary awaitable twice when a
  // routine is destroyed while waiting on it (a quit before the answer).
  WaitUntil answered{[request] { return request->isDone(); }};
  co_await answered;
  // Cleared ahead of the early exits below, so checking() turns false whichever way the routine
  // ends.
  checking_ = false;
  const HttpResponse& r = request->response();
  // Nothing is stored after a failed request, so a later launch's start() tries again.
  if (r.networkError || r.httpError) {
    Log::info(r.error);
    co_return;
  }
  // The answer carries the player's address and whereabouts: only its size and the
  // country code are logged.
  Log::info("Geolocation answer of " + std::to_string(r.body.size()) + " bytes");
  if (readStored() != GDPRConsentUserResponse::UNKNOWN) {
    // The player answered while the request was out; their answer stands.
    Log::info("Geolocation check: the player has answered meanwhile; nothing is changed");
    co_return;
  }
  UserConsentResponse = GDPRConsentUserResponse::UNKNOWN;
  ConsentNeed = GDPRConsentNeed::NOT_NEEDED;
  Log::error("Received : " + std::to_string(r.body.size()) + " bytes");
  GeoLocaleData data;
  std::string error;
  if (!readGeoLocale(r.body, data, error)) {
    Log::error("Could not get geo data: " + error);
    co_return;
  }
  Log::error("CC = " + printable(data.countryCode));
  // On this branch nothing is written to the store: ConsentAsked() stays false until SetConsent()
  // runs, and without an answer the check is repeated at a later launch.
  if (CountryNeedsGDPRConsent(data.countryCode)) {
    ConsentNeed = GDPRConsentNeed::NEEDED;
    UserConsentResponse = GDPRConsentUserResponse::CONSENT_DENIED;
    Log::error("NEED CONSENT. SHOW WINDOW");
    DisplayUI(true);
  } else {
    ConsentNeed = GDPRConsentNeed::NOT_NEEDED;
    UserConsentResponse = GDPRConsentUserResponse::CONSENT_GIVEN;
    // Storing 1 makes this count as an answer, so later launches skip the request.
    runtime().store().setInt(Key_ConsentUserResponse, 1);
  }
}

void GDPRManager::bind(ClassBuilder<GDPRManager>& b) {
  // HasConsent and ConsentAsked need the const_cast because reading them also refreshes
  // UserConsentResponse.
  b.field("UI_Consent_GO", &GDPRManager::UI_Consent_GO)
      .field("GiveConsentIfLocaleUnknown", &GDPRManager::GiveConsentIfLocaleUnknown)
      .field("ConsentNeed", &GDPRManager::ConsentNeed)
      .field("UserConsentResponse", &GDPRManager::UserConsentResponse)
      .field("GeoServiceSetting", &GDPRManager::GeoServiceSetting)
      .field("GeoCaFileSetting", &GDPRManager::GeoCaFileSetting)
      .field("PrivacySiteSetting", &GDPRManager::PrivacySiteSetting)
      .field("geoConnectTimeout", &GDPRManager::geoConnectTimeout)
      .field("geoTimeout", &GDPRManager::geoTimeout)
      .field("geoMaxAnswerBytes", &GDPRManager::geoMaxAnswerBytes)
      .property("HasConsent", [](const GDPRManager& m) { return const_cast<GDPRManager&>(m).HasConsent(); })
      .property("ConsentAsked", [](const GDPRManager& m) { return const_cast<GDPRManager&>(m).ConsentAsked(); })
      .property("checking", &GDPRManager::checking)
      .op("AskConsent", &GDPRManager::AskConsent)
      .op("DisplayUI", &GDPRManager::DisplayUI)
      .op("SetConsent", &GDPRManager::SetConsent)
      .op("LearnMore", &GDPRManager::LearnMore);
}

LIFESPAN_COMPONENT_BASED(GDPRManager, GDPRConsent)

}  // namespace lifespan
