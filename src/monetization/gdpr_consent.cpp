/*
 * Keeps the consent event and the current manager in statics of the running Runtime, not in a
 * scene object, and reads the stored answer straight from the key-value store, so that works
 * without a manager.
 */
#include "monetization/gdpr_consent.h"

#include "platform/core/runtime.h"
#include "platform/core/key_value_store.h"

namespace lifespan {

namespace {
struct ConsentStatics {
  Event<bool> onConsentStateReady;
  Ref<GDPRConsent> instance;
};
ConsentStatics& statics() { return Runtime::current().statics<ConsentStatics>(); }
}  // namespace

Event<bool>& GDPRConsent::OnConsentStateReady() { return statics().onConsentStateReady; }
GDPRConsent* GDPRConsent::Instance() { return statics().instance.get(); }
void GDPRConsent::SetInstance(GDPRConsent* manager) { statics().instance = Ref<GDPRConsent>(manager); }

GDPRConsentUserResponse GDPRConsent::StoredResponse() {
  // Only 1 and 2 are answers; the default 0 and other numbers read as UNKNOWN.
  int v = Runtime::current().store().getInt(Key_ConsentUserResponse, 0);
  return v == 1 ? GDPRConsentUserResponse::CONSENT_GIVEN
         : v == 2 ? GDPRConsentUserResponse::CONSENT_DENIED
                  : GDPRConsentUserResponse::UNKNOWN;
}

LIFESPAN_COMPONENT(GDPRConsent)

}  // namespace lifespan
