/*
 * Runs in-app purchases: starts the purchase service, sends purchase and restore requests to it,
 * and applies what it hands back. The service gets a listener that forwards its callbacks to
 * static methods of IAPManager; OnInitialized() stores the controller and extensions without which
 * buying and restoring stop early. A purchase request locks the screen and a later callback
 * unlocks it. ProcessPurchase() records applied transactions in a file, so a repeated delivery is
 * recognized even after a restart. The two button components pass clicks to the current IAPManager
 * and set their own visibility.
 */
#include "monetization/iap_manager.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "monetization/monetization_manager.h"
#include "platform/core/json_guard.h"
#include "platform/core/key_value_store.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/core/text_files.h"
#include "platform/kits/analytics.h"
#include "platform/kits/purchase_kit.h"
#include "settings/user_config.h"
#include "ui/ui_controller.h"

namespace lifespan {

namespace {

// The listener the purchase service keeps: class-level, so it outlives scene loads.
class Listener final : public PurchaseListener {
 public:
  // These forward to static methods and hold no manager, so a callback can arrive while no
  // IAPManager is loaded.
  void OnInitialized(StoreController& c, StoreExtensions& e) override { IAPManager::OnInitialized(c, e); }
  void OnInitializeFailed(InitializationFailureReason r) override { IAPManager::OnInitializeFailed(r); }
  PurchaseProcessingResult ProcessPurchase(const PurchaseEventArgs& a) override { return IAPManager::ProcessPurchase(a); }
  void OnPurchaseFailed(const Product& p, PurchaseFailureReason r) override { IAPManager::OnPurchaseFailed(p, r); }
  void OnPurchaseDeferred(const Product& p) override { IAPManager::OnPurchaseDeferred(p); }
};

// The controller and extensions are plain pointers that are not owned here. They count only while
// `kit` is still the current purchase kit, which the accessors check before handing them out.
struct IAPStatics {
  Ref<IAPManager> instance;
  StoreController* controller = nullptr;
  StoreExtensions* extensions = nullptr;
  const PurchaseKit* kit = nullptr;  // the kit they belong to
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
  bool grantedLoaded = false;
  std::vector<std::string> granted;  // transactions applied, oldest first
};
IAPStatics& statics() { return Runtime::current().statics<IAPStatics>(); }

constexpr const char* kLastIAPOpenedDay = "LastIAPOpenedDay";
// Restores add a transaction each time; the oldest are forgotten past this many.
constexpr size_t kGrantedKept = 256;

void setLock(bool locked) {
  // Without a UIController this does nothing, so purchases also work in a scene that has no lock
  // screen.
  if (UIController* ui = UIController::Instance()) ui->SetLoadingLockScreenState(locked);
}

std::string quoted(const std::string& text, const char* pattern) {
  // The pattern must contain "{0}": otherwise find() returns npos and replace() throws
  // std::out_of_range. Only the first occurrence is replaced, so "Product: '{0}'" with abc becomes
  // "Product: 'abc'".
  std::string s = pattern;
  s.replace(s.find("{0}"), 3, text);
  return s;
}

// Transactions applied so far, kept in the data directory: a store may hand the same
// purchase over twice, or again after a crash before it heard back, and it is applied
// once.
std::vector<std::string>& granted() {
  IAPStatics& s = statics();
  if (s.grantedLoaded) return s.granted;
  // Set before reading, so a missing or unparsable file is tried once and then counts as an empty
  // list. Entries that are not strings are skipped.
  s.grantedLoaded = true;
  auto text = Runtime::current().files().readAll(kGrantedPurchasesFileName);
  if (!text) return s.granted;
  std::string err;
  auto j = parseJsonSafely(*text, err);
  if (j && j->is_array())
    for (const auto& t : *j)
      if (t.is_string()) s.granted.push_back(t.get<std::string>());
  return s.granted;
}

bool alreadyGranted(const std::string& transaction) {
  auto& g = granted();
  // An empty identifier never counts as applied, and rememberGranted() does not record one;
  // otherwise unrelated purchases without an identifier would pass for repeats of each other.
  return !transaction.empty() && std::find(g.begin(), g.end(), transaction) != g.end();
}

void rememberGranted(const std::string& transaction) {
  if (transaction.empty()) return;
  auto& g = granted();
  g.push_back(transaction);
  // Drops from the front, where the oldest are: at 257 entries one goes, and after a loaded list
  // of 300 plus this one, 45 go.
  if (g.size() > kGrantedKept) g.erase(g.begin(), g.begin() + std::ptrdiff_t(g.size() - kGrantedKept));
  // The whole list is rewritten each time. If that fails, the entry in memory still catches
  // repeats until the program ends.
  if (!Runtime::current().files().writeAtomic(kGrantedPurchasesFileName, dumpJson(nlohmann::json(g)) + "\n"))
    Log::error("ProcessPurchase: the record of applied purchases could not be written");
}

// The lasting setting comes first and does not depend on a MonetizationManager being loaded; the
// manager, if there is one, is then told to remove its ads.
void grantNoAds(const std::string& productId) {
  UserConfig::setNoAds(true);
  if (MonetizationManager* m = MonetizationManager::Instance()) m->RemoveAds();
  GameplayEvents::NewDesignEvent("IAP:NoAds:Purchased");
  Attribution::SendEvent("af_IAP_NoAds_Purchased", {{"af_productId", productId}});
}

}  // namespace

IAPManager* IAPManager::Instance() { return statics().instance.get(); }

StoreController* IAPManager::m_StoreController() {
  IAPStatics& s = statics();
  // A kit replaced since (tests, tools) takes its controller with it.
  return s.kit == &purchaseKit() ? s.controller : nullptr;
}
StoreExtensions* IAPManager::m_StoreExtensionProvider() {
  IAPStatics& s = statics();
  return s.kit == &purchaseKit() ? s.extensions : nullptr;
}
// Both pointers are needed: buying uses the controller, restoring the extensions.
bool IAPManager::IsInitialized() { return m_StoreController() && m_StoreExtensionProvider(); }

void IAPManager::awake() {
  // The first manager stays the instance; a later one takes over only when the reference yields
  // null.
  if (!Instance()) statics().instance = Ref<IAPManager>(this);
}

void IAPManager::start() { InitializePurchasing(); }

void IAPManager::InitializePurchasing() {
  // Makes a repeated call harmless, such as the start() of a manager in a newly loaded scene.
  if (IsInitialized()) return;
  ConfigurationBuilder builder;
  builder.AddProduct(kProductID_NoAds_Normal_iOS, ProductType::NonConsumable)
      .AddProduct(kProductID_NoAds_Normal_Android, ProductType::NonConsumable);
  // The outcome arrives through the listener, so IsInitialized() may still be false when this
  // returns.
  purchaseKit().Initialize(statics().listener, builder);
}

void IAPManager::OnInitialized(StoreController& controller, StoreExtensions& extensions) {
  Log::info("OnInitialized: PASS");
  IAPStatics& s = statics();
  s.controller = &controller;
  s.extensions = &extensions;
  // Stored together with the two pointers: without a matching kit the accessors return null and
  // IsInitialized() stays false.
  s.kit = &purchaseKit();
  // The restore button shows where the store takes a restore request.
  for (Component* c : Runtime::current().findComponentsByClass("RestorePurchases"))
    c->gameObject().setActive(extensions.canRestoreTransactions());
}

void IAPManager::OnInitializeFailed(InitializationFailureReason error) {
  Log::info(std::string("OnInitializeFailed InitializationFailureReason:") + reasonName(error));
}

void IAPManager::Buy_NoAds_Normal() {
  Log::error("START NOADS");
  setLock(true);
  Log::error("Buy No Adds");
  Log::error("NO ADS ANDROID");
  BuyProductID(kProductID_NoAds_Normal_Android);
  GameplayEvents::NewDesignEvent("IAP:NoAds:Clicked");
  Attribution::SendEvent("af_IAP_NoAds_Clicked", {{"af_productId", kProductID_NoAds_Normal_Android}});
}

void IAPManager::BuyConsumable() {
  BuyProductID(kProductIDConsumable);
  Attribution::SendEvent("af_IAP_Consumable_Clicked", {{"af_productId", kProductIDConsumable}});
}

void IAPManager::BuySubscription() {
  setLock(true);
  BuyProductID(kProductIDSubscription);
  Attribution::SendEvent("af_IAP_Subscription_Clicked", {{"af_productId", kProductIDSubscription}});
}

// Each early exit below releases the lock itself. Once InitiatePurchase() is called, the lock
// stays until ProcessPurchase(), OnPurchaseFailed() or OnPurchaseDeferred() releases it.
void IAPManager::BuyProductID(const std::string& productId) {
  setLock(true);
  StoreController* store = m_StoreController();
  // `store` may be null up to here; this check has to stay ahead of its first use.
  if (!IsInitialized()) {
    Log::info("BuyProductID FAIL. Not initialized.");
    setLock(false);
    return;
  }
  const Product* product = store->productWithID(productId);
  if (!product || !product->availableToPurchase) {
    Log::info("BuyProductID: FAIL. Not purchasing product, either is not found or is not available for purchase");
    setLock(false);
    return;
  }
  Log::info(quoted(product->definitionId, "Purchasing product asychronously: '{0}'"));
  store->InitiatePurchase(*product);
}

// May run for a purchase that was not just requested, such as a restored or previously deferred
// one. Every path returns Complete, including the one for an unrecognized product.
PurchaseProcessingResult IAPManager::ProcessPurchase(const PurchaseEventArgs& args) {
  setLock(false);
  const std::string& id = args.purchasedProduct.definitionId;
  // Only the no-ads products have a saved flag to compare with the record; for others the
  // transaction identifier alone decides whether this is a repeat.
  const bool noAds = id == kProductID_NoAds_Normal_iOS || id == kProductID_NoAds_Normal_Android;
  // Applied once per transaction; a second hand-over is acknowledged and nothing more.
  // The flag is checked too, so one applied but lost to a crash is applied again.
  if (alreadyGranted(args.transactionID) && (!noAds || UserConfig::NoAds())) {
    Log::info("ProcessPurchase: transaction '" + args.transactionID + "' was applied already");
    return PurchaseProcessingResult::Complete;
  }
  if (id == kProductID_NoAds_Normal_iOS) {
    Log::info(quoted(id, "ProcessPurchase: PASS. Product: '{0}'"));
    Log::info("Enabling NO ADS Mode");
    // Recorded before the flag is set. A crash between the two leaves a record with NoAds() still
    // false, and the check above then lets the next delivery through to set the flag.
    rememberGranted(args.transactionID);
    grantNoAds(id);
  } else if (id == kProductIDSubscription) {
    Log::info(quoted(id, "ProcessPurchase: PASS. Product: '{0}'"));
    rememberGranted(args.transactionID);
    Attribution::SendEvent("af_IAP_Subscription_Purchased", {{"af_productId", kProductIDSubscription}});
  } else if (id == kProductID_NoAds_Normal_Android) {
    rememberGranted(args.transactionID);
    grantNoAds(id);
  } else {
    // The transaction is not recorded here, so a repeated delivery of it takes this branch again.
    Log::info(quoted(id, "ProcessPurchase: FAIL. Unrecognized product: '{0}'"));
    Attribution::SendEvent("af_IAP_Failed", {{"af_productId", id}});
  }
  return PurchaseProcessingResult::Complete;
}

void IAPManager::OnPurchaseFailed(const Product& product, PurchaseFailureReason failureReason) {
  setLock(false);
  std::string line = "OnPurchaseFailed: FAIL. Product: '{0}', PurchaseFailureReason: {1}";
  // Failures are reported under the store's own identifier, whereas ProcessPurchase() reports
  // definitionId; the two need not be equal when events are compared.
  line.replace(line.find("{0}"), 3, product.storeSpecificId);
  line.replace(line.find("{1}"), 3, reasonName(failureReason));
  Log::info(line);
  Attribution::SendEvent("af_IAP_Failed",
                         {{"af_productId", product.storeSpecificId}, {"af_failureReason", reasonName(failureReason)}});
}

void IAPManager::OnPurchaseDeferred(const Product& product) {
  // The purchase comes later (maybe at a later launch); the screen must not stay locked.
  setLock(false);
  Log::info("Purchase deferred: '" + product.definitionId + "' is delivered once it is approved");
}

void IAPManager::RestorePurchases() {
  if (!IsInitialized()) {
    Log::info("RestorePurchases FAIL. Not initialized.");
    return;
  }
  // Not null here, since IsInitialized() has just checked it.
  StoreExtensions* extensions = m_StoreExtensionProvider();
  // Tested before the lock is taken, so neither early return has to release it.
  if (!extensions->canRestoreTransactions()) {
    Log::info("RestorePurchases FAIL. Not supported on this platform. Current = " + extensions->platformName());
    return;
  }
  setLock(true);
  Log::info("RestorePurchases started ...");
  GameplayEvents::NewDesignEvent("IAP:RestoreIOS");
  Attribution::SendEvent("af_IAP_RestorePurchases");
  // The callback captures nothing, so it stays valid if this manager is destroyed while the store
  // works. It only ends the lock and logs the result; restored purchases are applied in
  // ProcessPurchase().
  extensions->RestoreTransactions([](bool result) {
    setLock(false);
    Log::info(std::string("RestorePurchases continuing: ") + (result ? "True" : "False") +
              ". If no further messages, no purchases available to restore.");
  });
}

void IAPManager::bind(ClassBuilder<IAPManager>& b) {
  // IsInitialized is static, so a lambda that ignores its instance makes it readable as a
  // property.
  b.property("IsInitialized", [](const IAPManager&) { return IAPManager::IsInitialized(); })
      .op("InitializePurchasing", &IAPManager::InitializePurchasing)
      .op("Buy_NoAds_Normal", &IAPManager::Buy_NoAds_Normal)
      .op("BuyConsumable", &IAPManager::BuyConsumable)
      .op("BuySubscription", &IAPManager::BuySubscription)
      .op("BuyProductID", &IAPManager::BuyProductID)
      .op("RestorePurchases", &IAPManager::RestorePurchases);
}

// ---- the buttons

int BuyNoAdsButton::LastIAPOpenedDay() { return Runtime::current().store().getInt(kLastIAPOpenedDay, -1); }
// Until a day has been stored, LastIAPOpenedDay() returns -1, so -1 should not be stored as a real
// day.
void BuyNoAdsButton::setLastIAPOpenedDay(int day) { Runtime::current().store().setInt(kLastIAPOpenedDay, day); }

void BuyNoAdsButton::start() {
  // Checked once, at start: this hides the button for a player who already has no-ads, but does
  // not react to a purchase made while it is showing. The return leaves the sale object untouched.
  if (UserConfig::NoAds()) {
    gameObject().setActive(false);
    return;
  }
  if (GameObject* sale = SALE_GO.get()) sale->setActive(MonetizationManager::IAPSale());
}

void BuyNoAdsButton::Action() {
  // The manager is looked up at each click and not kept, so the button follows whichever one is
  // current.
  if (IAPManager* m = IAPManager::Instance()) m->Buy_NoAds_Normal();
  else Log::error("No purchase controller in the scene: the no-ads purchase cannot start");
}

void BuyNoAdsButton::bind(ClassBuilder<BuyNoAdsButton>& b) {
  b.field("SALE_GO", &BuyNoAdsButton::SALE_GO)
      .property("LastIAPOpenedDay", [](const BuyNoAdsButton&) { return BuyNoAdsButton::LastIAPOpenedDay(); })
      .op("Action", &BuyNoAdsButton::Action);
}

void RestorePurchases::start() {
  // Hidden until a store that takes a restore request is up (then IAPManager shows it).
  StoreExtensions* e = IAPManager::m_StoreExtensionProvider();
  // Covers a button loaded after the store came up, when OnInitialized() has already made its pass
  // over the restore buttons. A null provider means the store is not ready, which hides the
  // button.
  gameObject().setActive(e && e->canRestoreTransactions());
}

void RestorePurchases::Action() {
  Log::info("Restoring iOS Purchases");
  // Needs a loaded manager, although the store connection itself is kept in the statics; without
  // one the click is only logged.
  if (IAPManager* m = IAPManager::Instance()) m->RestorePurchases();
  else Log::error("No purchase controller in the scene: nothing can be restored");
}

void RestorePurchases::bind(ClassBuilder<RestorePurchases>& b) { b.op("Action", &RestorePurchases::Action); }

LIFESPAN_COMPONENT(IAPManager)
LIFESPAN_COMPONENT(BuyNoAdsButton)
LIFESPAN_COMPONENT(RestorePurchases)

}  // namespace lifespan
