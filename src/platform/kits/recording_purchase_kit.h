#pragma once
// A purchase kit for tests: it records every call and does only what the test says.
// The test answers the initialisation, delivers purchases, fails them and ends
// restores through the calls below, which reach the listener at once.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/kits/purchase_kit.h"

namespace lifespan {

class RecordingPurchaseKit final : public PurchaseKit {
 public:
  bool supportsRestore = false;
  std::string platform = "Android";
  // Products listed but not for sale.
  std::vector<std::string> unavailable;

  void Initialize(std::weak_ptr<PurchaseListener> listener, const ConfigurationBuilder& builder) override {
    calls_.push_back("Initialize");
    listener_ = std::move(listener);
    products_.clear();
    for (auto& d : builder.products) {
      bool forSale = std::find(unavailable.begin(), unavailable.end(), d.id) == unavailable.end();
      products_.push_back({d.id, d.id + ".store", d.type, forSale, d.id, "1.99"});
    }
  }
  const Product* productWithID(std::string_view id) const override {
    for (auto& p : products_)
      if (p.definitionId == id) return &p;
    return nullptr;
  }
  void InitiatePurchase(const Product& p) override { calls_.push_back("InitiatePurchase " + p.definitionId); }
  void ConfirmPendingPurchase(const std::string& t) override { calls_.push_back("ConfirmPendingPurchase " + t); }
  bool canRestoreTransactions() const override { return supportsRestore; }
  void RestoreTransactions(std::function<void(bool)> done) override {
    calls_.push_back("RestoreTransactions");
    restoreDone_ = std::move(done);
  }
  std::string platformName() const override { return platform; }

  // ---- the test's side
  void succeedInitialization() {
    if (auto l = listener_.lock()) l->OnInitialized(*this, *this);
  }
  void failInitialization(InitializationFailureReason r) {
    if (auto l = listener_.lock()) l->OnInitializeFailed(r);
  }
  // Delivers a purchase of `id` (registered or not); the listener's answer.
  PurchaseProcessingResult deliver(const std::string& id, const std::string& transaction, bool restored = false) {
    auto l = listener_.lock();
    if (!l) return PurchaseProcessingResult::Pending;
    const Product* known = productWithID(id);
    Product p = known ? *known : Product{id, id, ProductType::NonConsumable, false, id, ""};
    return l->ProcessPurchase({p, transaction, restored});
  }
  void fail(const std::string& id, PurchaseFailureReason r) {
    auto l = listener_.lock();
    const Product* p = productWithID(id);
    if (l && p) l->OnPurchaseFailed(*p, r);
  }
  void defer(const std::string& id) {
    auto l = listener_.lock();
    const Product* p = productWithID(id);
    if (l && p) l->OnPurchaseDeferred(*p);
  }
  void finishRestore(bool ok) {
    if (auto done = std::move(restoreDone_)) done(ok);
  }

  const std::vector<std::string>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }

 private:
  std::weak_ptr<PurchaseListener> listener_;
  std::vector<Product> products_;
  std::vector<std::string> calls_;
  std::function<void(bool)> restoreDone_;
};

}  // namespace lifespan
