#pragma once
// The purchase service: products registered through a configuration builder, an
// initialisation that reports to a listener, product lookup, purchases, restores, and
// the listener's notifications (initialised, failed to initialise, a purchase to
// process, a failed purchase, and a deferred one).
//
// Like real stores, a kit never answers inside one of the game's calls: what a call
// causes is told in a later frame, on the frame loop. A purchase is delivered again
// (at the next launch at the latest) until the listener's ProcessPurchase answers
// Complete for it, so a crash between delivery and acknowledgement loses nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/runtime.h"
#include "platform/kits/kit_service.h"

namespace lifespan {

enum class ProductType : int32_t { Consumable = 0, NonConsumable = 1, Subscription = 2 };

struct ProductDefinition {
  std::string id;
  ProductType type = ProductType::NonConsumable;
  bool operator==(const ProductDefinition&) const = default;
};

// What the game registers before initialising.
struct ConfigurationBuilder {
  std::vector<ProductDefinition> products;
  ConfigurationBuilder& AddProduct(std::string id, ProductType type) {
    products.push_back({std::move(id), type});
    return *this;
  }
};

struct Product {
  std::string definitionId;     // the game's identifier
  std::string storeSpecificId;  // the store's identifier for it
  ProductType type = ProductType::NonConsumable;
  bool availableToPurchase = false;
  std::string title;
  std::string localizedPrice;
};

enum class InitializationFailureReason : int32_t { PurchasingUnavailable = 0, NoProductsAvailable = 1, AppNotKnown = 2 };
enum class PurchaseFailureReason : int32_t {
  PurchasingUnavailable = 0,
  ExistingPurchasePending = 1,
  ProductUnavailable = 2,
  SignatureInvalid = 3,
  UserCancelled = 4,
  PaymentDeclined = 5,
  DuplicateTransaction = 6,
  Unknown = 7,
};
const char* reasonName(InitializationFailureReason reason);
const char* reasonName(PurchaseFailureReason reason);

enum class PurchaseProcessingResult : int32_t { Complete = 0, Pending = 1 };

struct PurchaseEventArgs {
  Product purchasedProduct;
  std::string transactionID;
  bool restored = false;  // re-delivered by a restore
};

class StoreController {
 public:
  virtual ~StoreController() = default;
  // The product registered under `id`, or null. The pointer lives until the next call.
  virtual const Product* productWithID(std::string_view id) const = 0;
  virtual void InitiatePurchase(const Product& product) = 0;
  // Acknowledges a purchase the listener left Pending.
  virtual void ConfirmPendingPurchase(const std::string& transactionID) = 0;
};

class StoreExtensions {
 public:
  virtual ~StoreExtensions() = default;
  // False for stores without a restore request (they restore by themselves).
  virtual bool canRestoreTransactions() const = 0;
  // Re-delivers every owned non-consumable through ProcessPurchase, then `done`.
  virtual void RestoreTransactions(std::function<void(bool)> done) = 0;
  // The player platform the store runs on, for messages ("Android", "LinuxPlayer").
  virtual std::string platformName() const = 0;
};

class PurchaseListener {
 public:
  virtual ~PurchaseListener() = default;
  virtual void OnInitialized(StoreController& controller, StoreExtensions& extensions) = 0;
  virtual void OnInitializeFailed(InitializationFailureReason reason) = 0;
  virtual PurchaseProcessingResult ProcessPurchase(const PurchaseEventArgs& args) = 0;
  virtual void OnPurchaseFailed(const Product& product, PurchaseFailureReason reason) = 0;
  // The purchase waits for someone's approval; it is delivered later, maybe at a
  // later launch.
  virtual void OnPurchaseDeferred(const Product&) {}
};

class PurchaseKit : public StoreController, public StoreExtensions {
 public:
  // Starts the service with the builder's products. The kit keeps the listener weakly:
  // it must be owned by something that outlives scene loads.
  virtual void Initialize(std::weak_ptr<PurchaseListener> listener, const ConfigurationBuilder& builder) = 0;
  // Per-frame work, on the frame loop.
  virtual void frame() {}
};

// A service that is never there: initialising fails with PurchasingUnavailable. The kit
// of a runtime until another is installed.
class NullPurchaseKit final : public PurchaseKit {
 public:
  void Initialize(std::weak_ptr<PurchaseListener> listener, const ConfigurationBuilder&) override {
    listener_ = std::move(listener);
    pending_ = true;
  }
  void frame() override;
  const Product* productWithID(std::string_view) const override { return nullptr; }
  void InitiatePurchase(const Product&) override {}
  void ConfirmPendingPurchase(const std::string&) override {}
  bool canRestoreTransactions() const override { return false; }
  void RestoreTransactions(std::function<void(bool)>) override {}
  std::string platformName() const override { return "Unknown"; }

 private:
  std::weak_ptr<PurchaseListener> listener_;
  bool pending_ = false;
};

// Holds the runtime's purchase kit and gives it the frame loop.
class PurchaseService final : public KitService<PurchaseKit, NullPurchaseKit> {
 public:
  static constexpr int kOrder = 21;  // beside the ad kit, before any update
  using KitService::KitService;
};

// The kit of the current runtime.
PurchaseKit& purchaseKit();

}  // namespace lifespan
