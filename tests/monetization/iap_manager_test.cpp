// The purchase controller and its buttons on the recording kit: the loading lock, the
// log lines and events of each path, the no-ads grant and its effect on the ads, the
// sale badge and the restore button.
#include <gtest/gtest.h>

#include "monetization/iap_manager.h"
#include "monetization/monetization_manager.h"
#include "platform/core/event_log.h"
#include "platform/core/key_value_store.h"
#include "platform/kits/purchase_kit.h"
#include "platform/kits/recording_ad_kit.h"
#include "platform/kits/recording_purchase_kit.h"
#include "support/runtime_test.h"

namespace lifespan::testing {
namespace {

// Drives the purchase controller with the test standing in for the store. open() installs two
// recording kits, loads the scene and runs its first frame, which leaves the purchase kit asked to
// initialise but not yet answered. The test then answers through the kit (initialised, delivered,
// failed, deferred) and reads the outcome from the recorded calls, the lock, the log, the events
// and the stored no-ads flag. Reading events empties the log of them, so tests drain it just
// before the action they want to look at.
class IAPManagerTest : public RuntimeTest {
 protected:
  // Kits and settings must be in place before the scene loads, since its first frame already calls
  // Initialize. A test may call this again for fresh kits; nothing here resets the key-value
  // store, so a no-ads flag already granted would stay.
  void open(bool supportsRestore = false, std::vector<std::string> unavailable = {}) {
    store_ = std::make_shared<RecordingPurchaseKit>();
    store_->supportsRestore = supportsRestore;
    store_->unavailable = std::move(unavailable);
    rt.system<PurchaseService>().setKit(store_);
    ads_ = std::make_shared<RecordingAdKit>();
    rt.system<AdService>().setKit(ads_);
    ASSERT_TRUE(rt.files().writeAtomic("ads.json", R"({"TEST_SDK_KEY":")" + std::string(86, 'k') +
                                                       R"(","TEST_BANNER":"unit-b"})"));
    rt.setSceneList({{"Purchases", fixture("monetization/purchases.json")}});
    ASSERT_TRUE(rt.loadScene(0));
    rt.flushPendingLoad();
    frames(1);
  }
  // Looked up on each call, so a test that reloads the scene does not hold on to the old manager.
  IAPManager& iap() { return *IAPManager::Instance(); }
  bool locked() { return rt.find("Canvas/Lock")->activeSelf(); }
  bool noAds() { return rt.store().getInt("UserConfig_NoAds", 0) == 1; }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    // Events of the ads service are left out. The others become one string: the id, or the name if
    // there is no id, then a space and the parameters if the event has that member. An empty list
    // still counts, which gives "af_IAP_RestorePurchases []".
    for (auto& e : EventLog::take())
      if (e.value("service", "") != "ads") out.push_back(e.value("id", e.value("name", "")) + (e.contains("params") ? " " + e["params"].dump() : ""));
    return out;
  }
  // Shared with the service, so the test can go on playing the store after handing the kit over.
  std::shared_ptr<RecordingPurchaseKit> store_;
  std::shared_ptr<RecordingAdKit> ads_;
};

// The click is reported even though the purchase is turned down, and the lock must stay off: no
// store answer would come to lift it.
TEST_F(IAPManagerTest, BuyingBeforeTheServiceIsReadyFailsButStillSendsTheClick) {
  open();
  EXPECT_EQ(store_->calls(), (std::vector<std::string>{"Initialize"}));
  EventLog::take();
  iap().Buy_NoAds_Normal();
  EXPECT_TRUE(Log::contains("BuyProductID FAIL. Not initialized."));
  EXPECT_FALSE(locked());
  EXPECT_EQ(events(), (std::vector<std::string>{"IAP:NoAds:Clicked", R"(af_IAP_NoAds_Clicked [["af_productId","noads_android"]])"}));
  store_->failInitialization(InitializationFailureReason::AppNotKnown);
  EXPECT_TRUE(Log::contains("OnInitializeFailed InitializationFailureReason:AppNotKnown"));
}

// Follows one grant from the click through delivery, a repeated delivery and a scene reload.
TEST_F(IAPManagerTest, ADeliveredNoAdsPurchaseRemovesTheAdsForGood) {
  open();
  store_->succeedInitialization();
  EXPECT_TRUE(Log::contains("OnInitialized: PASS"));
  EventLog::take();
  iap().Buy_NoAds_Normal();
  EXPECT_TRUE(locked()) << "the lock covers the screen while the purchase runs";
  // The request has reached the store, but nothing is granted yet; the flag and the Purchased
  // events come with the delivery below.
  EXPECT_EQ(store_->calls().back(), "InitiatePurchase noads_android");
  EXPECT_TRUE(Log::contains("Purchasing product asychronously: 'noads_android'"));
  EXPECT_EQ(events(), (std::vector<std::string>{"IAP:NoAds:Clicked", R"(af_IAP_NoAds_Clicked [["af_productId","noads_android"]])"}));

  EXPECT_EQ(store_->deliver("noads_android", "T1"), PurchaseProcessingResult::Complete);
  EXPECT_FALSE(locked());
  EXPECT_TRUE(noAds());
  // The banner goes at once, without waiting for a new scene; unit-b is the banner named in the
  // settings that open() wrote.
  EXPECT_EQ(ads_->calls().back(), "hideBanner unit-b");
  EXPECT_FALSE(rt.find("Canvas/Screen/NoAds")->activeSelf()) << "the button leaves the screen";
  EXPECT_EQ(events(), (std::vector<std::string>{"IAP:NoAds:Purchased", R"(af_IAP_NoAds_Purchased [["af_productId","noads_android"]])"}));

  // The same transaction again is acknowledged and nothing more; another one (iOS) is applied.
  EXPECT_EQ(store_->deliver("noads_android", "T1"), PurchaseProcessingResult::Complete);
  // Repeats are told apart by transaction, not by product: T1 again sends no events, while T2
  // below goes through the whole grant although the ads are already off.
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(store_->deliver("noads_ios", "T2"), PurchaseProcessingResult::Complete);
  EXPECT_TRUE(Log::contains("ProcessPurchase: PASS. Product: 'noads_ios'"));
  EXPECT_TRUE(Log::contains("Enabling NO ADS Mode"));
  EXPECT_EQ(events(), (std::vector<std::string>{"IAP:NoAds:Purchased", R"(af_IAP_NoAds_Purchased [["af_productId","noads_ios"]])"}));

  // A reloaded scene's button hides itself, and interstitials stay off.
  ASSERT_TRUE(rt.loadScene(0));
  rt.flushPendingLoad();
  frames(1);
  EXPECT_FALSE(rt.find("Canvas/Screen/NoAds")->activeSelf());
  EXPECT_TRUE(noAds());
  EXPECT_EQ(store_->calls().front(), "Initialize");
  // The kit outlives the scene, so the reloaded scene's manager must not initialise it a second
  // time.
  EXPECT_EQ(std::count(store_->calls().begin(), store_->calls().end(), "Initialize"), 1) << "initialised once";
}

TEST_F(IAPManagerTest, EveryFailureTurnsTheLockOffAndReportsItself) {
  // Each act answers a purchase that is already under way, and its events are what that answer
  // alone may send.
  struct Case {
    const char* what;
    std::function<void(RecordingPurchaseKit&)> act;
    const char* log;
    std::vector<std::string> events;
  };
  // Failures report the store's own id, with .store at the end, while an unrecognized delivery
  // reports the id it came with. That delivery is still answered Complete although nothing is
  // granted. A deferral is no failure and sends no event.
  const Case cases[] = {
      {"the player cancels", [](RecordingPurchaseKit& k) { k.fail("noads_android", PurchaseFailureReason::UserCancelled); },
       "OnPurchaseFailed: FAIL. Product: 'noads_android.store', PurchaseFailureReason: UserCancelled",
       {R"(af_IAP_Failed [["af_productId","noads_android.store"],["af_failureReason","UserCancelled"]])"}},
      {"the store refuses", [](RecordingPurchaseKit& k) { k.fail("noads_android", PurchaseFailureReason::PaymentDeclined); },
       "OnPurchaseFailed: FAIL. Product: 'noads_android.store', PurchaseFailureReason: PaymentDeclined",
       {R"(af_IAP_Failed [["af_productId","noads_android.store"],["af_failureReason","PaymentDeclined"]])"}},
      {"deferred for approval", [](RecordingPurchaseKit& k) { k.defer("noads_android"); },
       "Purchase deferred: 'noads_android' is delivered once it is approved", {}},
      {"an unknown product", [](RecordingPurchaseKit& k) { EXPECT_EQ(k.deliver("gems", "T9"), PurchaseProcessingResult::Complete); },
       "ProcessPurchase: FAIL. Unrecognized product: 'gems'", {R"(af_IAP_Failed [["af_productId","gems"]])"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New kits for each case, so one case's purchase cannot linger into the next.
    open();
    store_->succeedInitialization();
    iap().Buy_NoAds_Normal();
    // Stops here if the lock never came on, as finding it off afterwards would then prove nothing.
    ASSERT_TRUE(locked());
    // Drops the events of the click, leaving those of the answer to compare.
    EventLog::take();
    c.act(*store_);
    EXPECT_FALSE(locked());
    EXPECT_TRUE(Log::contains(c.log));
    EXPECT_EQ(events(), c.events);
    EXPECT_FALSE(noAds());
  }
}

TEST_F(IAPManagerTest, AProductNotForSaleIsNotBought) {
  open(false, {"noads_android"});
  store_->succeedInitialization();
  iap().Buy_NoAds_Normal();
  EXPECT_TRUE(Log::contains(
      "BuyProductID: FAIL. Not purchasing product, either is not found or is not available for purchase"));
  EXPECT_FALSE(locked());
  iap().BuyConsumable();
  // The last call is still Initialize after both attempts, so neither the unavailable product nor
  // the consumable was passed on to the store.
  EXPECT_EQ(store_->calls().back(), "Initialize") << "the consumable is not registered";
}

// The first half has a store without restore: the button is hidden, and calling the method
// directly still ends in a log line. The second half opens again with a store that supports it.
TEST_F(IAPManagerTest, RestoreShowsAndRunsOnlyWhereTheStoreTakesIt) {
  open(false);
  store_->succeedInitialization();
  EXPECT_FALSE(rt.find("Canvas/Screen/Restore")->activeSelf());
  iap().RestorePurchases();
  EXPECT_TRUE(Log::contains("RestorePurchases FAIL. Not supported on this platform. Current = Android"));

  open(true);
  store_->succeedInitialization();
  EXPECT_TRUE(rt.find("Canvas/Screen/Restore")->activeSelf());
  EventLog::take();
  iap().RestorePurchases();
  EXPECT_TRUE(locked());
  EXPECT_EQ(events(), (std::vector<std::string>{"IAP:RestoreIOS", "af_IAP_RestorePurchases []"}));
  // Restored purchases arrive as ordinary deliveries before the store reports the end of the
  // restore, so the no-ads flag is set by the same path as a purchase.
  store_->deliver("noads_android", "R1", true);
  store_->finishRestore(true);
  EXPECT_FALSE(locked());
  EXPECT_TRUE(noAds());
  EXPECT_TRUE(Log::contains("RestorePurchases continuing: True. If no further messages, no purchases available to restore."));
}

// The count is written before open(), because the badge has to be showing once the first frame has
// run. A stored 4 stands for four earlier launches.
TEST_F(IAPManagerTest, TheFifthLaunchShowsTheSaleBadge) {
  rt.store().setInt("SessionCount", 4);  // this launch is the fifth
  open();
  EXPECT_TRUE(rt.find("Canvas/Screen/NoAds/Sale")->activeSelf());
}

}  // namespace
}  // namespace lifespan::testing
