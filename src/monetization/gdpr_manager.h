#pragma once
// The consent manager: holds the player's answer to the advertising-consent question,
// shows the consent window when asked, stores the answer and announces the consent
// state. The first one survives scene loads; its window is a child of its object.
//
// The geolocation check runs at the start of a launch while no answer is stored and a
// service host is configured: a player in the consent country table sees the window,
// anyone else is taken to consent. The request is made over HTTPS on the HTTP client's
// helper thread; a waiting routine polls it, so no frame waits for the network.
#include <string>
#include <vector>

#include "monetization/gdpr_consent.h"

namespace lifespan {

class GameObject;
class HttpRequest;

struct GeoLocaleData {
  std::string status, country, city, countryCode, region, regionName, zip, lat, lon, timezone, isp, org, query;
};

// Fills `data` from the service's answer; false with the reason when the answer is not
// a JSON object carrying a country code.
bool readGeoLocale(std::string_view text, GeoLocaleData& data, std::string& error);

class GDPRManager : public GDPRConsent {
 public:
  static GDPRManager* Instance();
  static const std::vector<std::string>& EU_CountryCodes();
  static bool CountryNeedsGDPRConsent(const std::string& countryCode);

  Ref<GameObject> UI_Consent_GO;
  bool GiveConsentIfLocaleUnknown = true;
  GDPRConsentNeed ConsentNeed = GDPRConsentNeed::UNKNOWN;
  GDPRConsentUserResponse UserConsentResponse = GDPRConsentUserResponse::UNKNOWN;
  // Settings naming the geolocation service's host (and port), a certificate authority
  // file to trust instead of the system's, and the maker's web site.
  std::string GeoServiceSetting = "GEO_SERVICE_HOST";
  std::string GeoCaFileSetting = "GEO_SERVICE_CA_FILE";
  std::string PrivacySiteSetting = "PRIVACY_SITE";
  float geoConnectTimeout = 3;  // seconds
  float geoTimeout = 5;         // seconds
  int geoMaxAnswerBytes = 16 * 1024;

  bool HasConsent() override;
  bool ConsentAsked() override;
  void AskConsent() override;
  void DisplayUI(bool state);
  void SetConsent(bool consentGiven);
  void LearnMore();
  // True while the geolocation request is out.
  bool checking() const { return checking_; }

  static void bind(ClassBuilder<GDPRManager>& b);

 protected:
  void awake() override;
  void start() override;

 private:
  void CheckForGDPRConsentNeed();
  Routine GetLocale(std::shared_ptr<HttpRequest> request);
  GDPRConsentUserResponse readStored();

  bool discarded_ = false;
  bool checking_ = false;
};

}  // namespace lifespan
