// The desktop store on its own: a ledger it cannot read is kept aside rather than
// overwritten, and purchases it cannot start fail with the store's reasons.
#include <gtest/gtest.h>

#include "platform/kits/desktop_purchase_kit.h"
#include "support/runtime_test.h"

namespace lifespan::testing {
namespace {

// Writes each callback into one list of strings, so a test can compare what was heard and in what
// order across the different callbacks.
struct Listener final : PurchaseListener {
  std::vector<std::string> heard;
  StoreController* controller = nullptr;
  void OnInitialized(StoreController& c, StoreExtensions&) override {
    controller = &c;
    heard.push_back("initialized");
  }
  void OnInitializeFailed(InitializationFailureReason r) override { heard.push_back(reasonName(r)); }
  // Answering Complete tells the store that the purchase is dealt with as soon as it is delivered.
  PurchaseProcessingResult ProcessPurchase(const PurchaseEventArgs& a) override {
    heard.push_back("deliver " + a.purchasedProduct.definitionId);
    return PurchaseProcessingResult::Complete;
  }
  void OnPurchaseFailed(const Product& p, PurchaseFailureReason r) override {
    heard.push_back(p.definitionId + " " + reasonName(r));
  }
};

class DesktopPurchaseKitTest : public RuntimeTest {
 protected:
  // Installs a kit, registers both products, and only then initialises, since the products go in
  // with that call. The two frames give the kit time to report back before the caller looks at the
  // listener.
  DesktopPurchaseKit& start(PurchaseFaultPlan plan = {}) {
    DesktopPurchaseKit& kit = rt.system<PurchaseService>().emplaceKit<DesktopPurchaseKit>(rt, plan);
    ConfigurationBuilder b;
    b.AddProduct("noads_android", ProductType::NonConsumable).AddProduct("gems", ProductType::Consumable);
    kit.Initialize(listener, b);
    frames(2);
    return kit;
  }
  // Shared with each kit that is started, so its list carries over from one start to the next
  // unless it is cleared.
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(DesktopPurchaseKitTest, ALedgerItCannotReadIsKeptAside) {
  // Written before the kit starts, because the kit reads its ledger while starting. The text
  // breaks off inside a value, so it cannot parse.
  ASSERT_TRUE(rt.files().writeAtomic(kPurchaseLedgerFileName, "{\"transactions\": [tor"));
  start();
  // The copy must match byte for byte, and the store still initialises with the damaged ledger out
  // of the way.
  EXPECT_EQ(rt.files().readAll(std::string(kPurchaseLedgerFileName) + ".broken"), "{\"transactions\": [tor");
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"initialized"}));
}

TEST_F(DesktopPurchaseKitTest, PurchasesItCannotStartFailWithTheStoresReasons) {
  PurchaseFaultPlan plan;
  // The store still knows this product, so productWithID finds it; only buying it is refused.
  plan.unavailable = {"gems"};
  DesktopPurchaseKit& kit = start(plan);
  kit.InitiatePurchase(*kit.productWithID("gems"));
  kit.InitiatePurchase(*kit.productWithID("noads_android"));  // the sheet opens
  kit.InitiatePurchase(*kit.productWithID("noads_android"));  // while it is open
  frames(2);
  // Three requests but two failures: the middle one is missing because its sheet is still waiting
  // for an answer.
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"initialized", "gems ProductUnavailable",
                                                       "noads_android ExistingPurchasePending"}));
  // Refusing the third request did not close the sheet opened by the second.
  EXPECT_TRUE(kit.state()["sheet"].is_object());

  PurchaseFaultPlan failing;
  failing.initFails = true;
  // The same listener goes to the second kit, so the earlier entries are removed before its single
  // failure is checked.
  listener->heard.clear();
  start(failing);
  EXPECT_EQ(listener->heard, (std::vector<std::string>{"PurchasingUnavailable"}));
}

}  // namespace
}  // namespace lifespan::testing
