#pragma once
// The purchase controller: starts the purchase service, buys the no-ads product,
// applies what the service delivers and restores purchases. While a purchase or a
// restore runs, the panel controller's loading lock covers the screen.
//
// The service's notifications go to a class-level listener rather than to a scene
// object, so a purchase delivered while the scene reloads (or at a later launch, when
// the service delivers again what was never acknowledged) is still applied.
#include <string>

#include "platform/core/registry_fwd.h"

namespace lifespan {

class StoreController;
class StoreExtensions;
class GameObject;
struct Product;
struct PurchaseEventArgs;
enum class InitializationFailureReason : int32_t;
enum class PurchaseFailureReason : int32_t;
enum class PurchaseProcessingResult : int32_t;

inline constexpr const char* kGrantedPurchasesFileName = "granted_purchases.json";

class IAPManager : public Component {
 public:
  static constexpr const char* kProductIDConsumable = "xx";
  static constexpr const char* kProductID_NoAds_Normal_iOS = "noads_ios";
  static constexpr const char* kProductID_NoAds_Normal_Android = "noads_android";
  static constexpr const char* kProductIDSubscription = "subscription";

  // Set at creation when unset; a later copy does not replace a live one.
  static IAPManager* Instance();
  // Class-level: set when the service is initialised; a reloaded scene reuses them.
  static StoreController* m_StoreController();
  static StoreExtensions* m_StoreExtensionProvider();
  static bool IsInitialized();

  void InitializePurchasing();
  void Buy_NoAds_Normal();
  void BuyConsumable();
  void BuySubscription();
  void BuyProductID(const std::string& productId);
  void RestorePurchases();

  // ---- the purchase service's listener
  static void OnInitialized(StoreController& controller, StoreExtensions& extensions);
  static void OnInitializeFailed(InitializationFailureReason error);
  static PurchaseProcessingResult ProcessPurchase(const PurchaseEventArgs& args);
  static void OnPurchaseFailed(const Product& product, PurchaseFailureReason failureReason);
  static void OnPurchaseDeferred(const Product& product);

  static void bind(ClassBuilder<IAPManager>& b);

 protected:
  void awake() override;
  void start() override;
};

// The no-ads purchase button, with its sale badge.
class BuyNoAdsButton : public Component {
 public:
  Ref<GameObject> SALE_GO;
  // Declared with the button; nothing reads or writes it.
  static int LastIAPOpenedDay();
  static void setLastIAPOpenedDay(int day);

  void Action();
  static void bind(ClassBuilder<BuyNoAdsButton>& b);

 protected:
  void start() override;
};

// The restore button: shown only where the store takes a restore request.
class RestorePurchases : public Component {
 public:
  void Action();
  static void bind(ClassBuilder<RestorePurchases>& b);

 protected:
  void start() override;
};

}  // namespace lifespan
