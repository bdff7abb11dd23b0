#pragma once
// What the advertising controller needs of the consent manager: the consent types,
// the class-level announcement of the consent state, and the manager's questions.
// The consent manager derives from GDPRConsent and registers itself as its Instance.
#include <cstdint>

#include "platform/core/registry.h"

namespace lifespan {

enum class GDPRConsentNeed : int32_t { UNKNOWN = 0, NEEDED = 1, NOT_NEEDED = 2 };
LIFESPAN_ENUM(GDPRConsentNeed, {"UNKNOWN", 0}, {"NEEDED", 1}, {"NOT_NEEDED", 2});

enum class GDPRConsentUserResponse : int32_t { UNKNOWN = 0, CONSENT_GIVEN = 1, CONSENT_DENIED = 2 };
LIFESPAN_ENUM(GDPRConsentUserResponse, {"UNKNOWN", 0}, {"CONSENT_GIVEN", 1}, {"CONSENT_DENIED", 2});

class GDPRConsent : public Component {
 public:
  static constexpr const char* Key_ConsentUserResponse = "Key_ConsentUserResponse";

  // Raised with the consent state whenever an answer is set or found stored.
  // Class-level: it outlives scene loads, so listeners subscribe with listen().
  static Event<bool>& OnConsentStateReady();
  // The surviving consent manager, or null while there is none.
  static GDPRConsent* Instance();

  virtual bool HasConsent() = 0;
  virtual bool ConsentAsked() = 0;
  virtual void AskConsent() = 0;

  // The answer stored by the consent manager, read without one.
  static GDPRConsentUserResponse StoredResponse();

 protected:
  static void SetInstance(GDPRConsent* manager);
};

}  // namespace lifespan
