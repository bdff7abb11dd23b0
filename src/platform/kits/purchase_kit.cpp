/*
 * Gives failure reasons their printable names, delivers the null kit's answer and finds the
 * current runtime's kit. NullPurchaseKit::Initialize only marks an answer as pending; the next
 * frame() tells the listener.
 */
#include "platform/kits/purchase_kit.h"

namespace lifespan {

const char* reasonName(InitializationFailureReason reason) {
  switch (reason) {
    case InitializationFailureReason::PurchasingUnavailable: return "PurchasingUnavailable";
    case InitializationFailureReason::NoProductsAvailable: return "NoProductsAvailable";
    case InitializationFailureReason::AppNotKnown: return "AppNotKnown";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "Unknown";
}

const char* reasonName(PurchaseFailureReason reason) {
  switch (reason) {
    case PurchaseFailureReason::PurchasingUnavailable: return "PurchasingUnavailable";
    case PurchaseFailureReason::ExistingPurchasePending: return "ExistingPurchasePending";
    case PurchaseFailureReason::ProductUnavailable: return "ProductUnavailable";
    case PurchaseFailureReason::SignatureInvalid: return "SignatureInvalid";
    case PurchaseFailureReason::UserCancelled: return "UserCancelled";
    case PurchaseFailureReason::PaymentDeclined: return "PaymentDeclined";
    case PurchaseFailureReason::DuplicateTransaction: return "DuplicateTransaction";
    case PurchaseFailureReason::Unknown: return "Unknown";
  }
  return "Unknown";
}

void NullPurchaseKit::frame() {
  if (!pending_) return;
  // Cleared before the call, so a listener that initialises again from inside OnInitializeFailed
  // gets its answer next frame.
  pending_ = false;
  if (auto l = listener_.lock()) l->OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable);
}

// Fetch this anew rather than storing it: setKit can release the kit behind the reference.
PurchaseKit& purchaseKit() { return Runtime::current().system<PurchaseService>().kit(); }

}  // namespace lifespan
