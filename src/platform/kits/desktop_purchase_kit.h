#pragma once
// The purchase service of the desktop and headless game: a sandbox store drawn in the
// window. A purchase opens a sheet naming the product and its price, with Buy and
// Cancel:
//
//   PurchaseKit/Sheet/Sheet/Buy      PurchaseKit/Sheet/Sheet/Cancel
//
// Owned products and purchases not yet acknowledged are kept in a ledger in the data
// directory ("purchases.json", replaced atomically), written before each delivery, so
// a purchase delivered but not acknowledged (the game was killed) is delivered again
// at the next launch. Restore re-delivers every owned non-consumable. The fault plan
// makes it fail the way real stores do (see purchase_fault_plan.h).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/kits/purchase_fault_plan.h"
#include "platform/kits/purchase_kit.h"

namespace lifespan {

class Button;
class Text;

inline constexpr const char* kPurchaseLedgerFileName = "purchases.json";
// What the store delivers for the unknownProduct fault.
inline constexpr const char* kUnknownProductId = "unknown_product";

class DesktopPurchaseKit final : public PurchaseKit {
 public:
  explicit DesktopPurchaseKit(Runtime& rt, PurchaseFaultPlan plan = {});

  void setFaultPlan(const PurchaseFaultPlan& plan) { plan_ = plan; }
  const PurchaseFaultPlan& faultPlan() const { return plan_; }
  // For the driver: started, the sheet, the ledger, waiting deliveries, the plan.
  nlohmann::json state() const;
  // Tests: called with the transaction just before the store writes its
  // acknowledgement (a crash test kills the process there).
  std::function<void(const std::string&)> beforeAcknowledge;

  void Initialize(std::weak_ptr<PurchaseListener> listener, const ConfigurationBuilder& builder) override;
  const Product* productWithID(std::string_view id) const override;
  void InitiatePurchase(const Product& product) override;
  void ConfirmPendingPurchase(const std::string& transactionID) override;
  bool canRestoreTransactions() const override { return true; }
  void RestoreTransactions(std::function<void(bool)> done) override;
  std::string platformName() const override { return "LinuxPlayer"; }
  void frame() override;

 private:
  enum class State { Pending, Deferred, Done };
  struct Entry {
    std::string transaction;
    std::string product;
    State state = State::Pending;
  };
  struct Later {
    double due;
    std::function<void()> run;
  };

  void buildSheet();
  void showSheet(const Product& product);
  void hideSheet();
  void pressBuy();
  void pressCancel();
  // Runs `fn` in a frame after this one, `seconds` from now at the earliest.
  void later(std::function<void()> fn, double seconds = 0);
  void loadLedger();
  void saveLedger();
  Entry* entry(const std::string& transaction);
  std::string newTransaction();
  // Records a pending entry, then hands it to the listener.
  void deliverNew(const std::string& productId);
  void deliver(const std::string& transaction, bool restored = false, const std::string& restoredProduct = "");
  void acknowledge(const std::string& transaction);
  Product productFor(const std::string& id) const;
  void failPurchase(const std::string& productId, PurchaseFailureReason reason);

  Runtime& rt_;
  PurchaseFaultPlan plan_;
  std::weak_ptr<PurchaseListener> listener_;
  std::vector<Product> products_;
  bool initPending_ = false;
  bool initialized_ = false;
  std::vector<Entry> ledger_;
  int64_t nextTransaction_ = 1;
  std::string sheetProduct_;
  std::vector<Later> later_;

  Ref<GameObject> sheet_;
  Ref<Text> productLabel_, priceLabel_, noteLabel_;
  Connection buyPressed_, cancelPressed_;
};

// Installs a DesktopPurchaseKit on rt with the plan of LIFESPAN_PURCHASE_FAULTS, if any.
DesktopPurchaseKit& useDesktopPurchaseKit(Runtime& rt);

}  // namespace lifespan
