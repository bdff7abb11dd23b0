/*
 * Runs a sandbox store inside the game: a sheet asks the player, a ledger file remembers what was
 * bought, and a listener hears the outcome. InitiatePurchase opens the sheet, pressBuy or
 * pressCancel closes it, and a bought product passes through deliverNew, deliver and acknowledge
 * while its ledger entry goes from pending to done. Outcomes reach the listener from tasks that
 * later() queues and frame() runs, so the game is not called back from inside its own request.
 * Initialize only asks for start-up; the second frame() after it loads the ledger and opens the
 * store.
 */
#include "platform/kits/desktop_purchase_kit.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/event_log.h"
#include "platform/core/json_guard.h"
#include "platform/core/log.h"
#include "platform/core/text_files.h"
#include "platform/kits/kit_screens.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace lifespan {

namespace {

using Json = nlohmann::json;

constexpr Color kSheetColor{0.96f, 0.96f, 0.97f, 1};
constexpr Color kShade{0, 0, 0, 0.55f};
constexpr Color kBuyColor{0.16f, 0.45f, 0.95f, 1};
constexpr Color kCancelColor{0.55f, 0.57f, 0.62f, 1};
constexpr Color kInk{0.12f, 0.12f, 0.15f, 1};

// Takes the State value as an int (Pending 0, Deferred 1, Done 2), so reordering that enum would
// change what is written to the ledger. loadLedger compares against these same words.
const char* stateName(int s) { return s == 2 ? "done" : s == 1 ? "deferred" : "pending"; }

// A sandbox catalogue: any registered product sells at one price.
std::string titleFor(const std::string& id) { return id.find("noads") != std::string::npos ? "No ads" : id; }

}  // namespace

DesktopPurchaseKit::DesktopPurchaseKit(Runtime& rt, PurchaseFaultPlan plan) : rt_(rt), plan_(std::move(plan)) {
  buildSheet();
}

void DesktopPurchaseKit::buildSheet() {
  rt_.beginBatch();
  GameObject& root = rt_.createObject("PurchaseKit");
  // The sheet is built once, in the constructor, and the Refs below point into it, so it has to
  // outlive scene changes.
  rt_.dontDestroyOnLoad(root);
  GameObject& canvas = kitCanvas(rt_, root, "Sheet", 1100);
  // The shade takes every press, so none reaches the game while the sheet is up.
  GameObject& shade = kitChild(rt_, canvas, "Shade");
  kitRect(shade, {0, 0}, {1, 1}, {0, 0});
  kitImage(shade, kShade);
  Button* blocker = shade.addComponent<Button>();
  blocker->interactable = false;
  blocker->disabledColor = Color::white();
  GameObject& sheet = kitChild(rt_, canvas, "Sheet");
  kitRect(sheet, {0, 0}, {1, 0}, {0, 760}, {0.5f, 0});
  kitImage(sheet, kSheetColor);
  kitLabel(rt_, sheet, "Store", "Sandbox store", 40, {0.5f, 0.9f}).color = {0.4f, 0.42f, 0.48f, 1};
  Text& product = kitLabel(rt_, sheet, "Product", "", 72, {0.5f, 0.76f});
  product.color = kInk;
  productLabel_ = Ref<Text>(&product);
  Text& price = kitLabel(rt_, sheet, "Price", "", 60, {0.5f, 0.62f});
  price.color = kBuyColor;
  priceLabel_ = Ref<Text>(&price);
  Text& note = kitLabel(rt_, sheet, "Note", "", 34, {0.5f, 0.51f});
  note.color = {0.4f, 0.42f, 0.48f, 1};
  noteLabel_ = Ref<Text>(&note);
  auto button = [&](const char* name, const char* caption, float x, Color color) -> Button& {
    GameObject& b = kitChild(rt_, sheet, name);
    kitRect(b, {x, 0.25f}, {x, 0.25f}, {420, 150});
    kitImage(b, color);
    kitLabel(rt_, b, "Caption", caption, 52, {0.5f, 0.5f}, {420, 150});
    return *b.addComponent<Button>();
  };
  buyPressed_ = button("Buy", "Buy", 0.72f, kBuyColor).onPressed.subscribe([this] { pressBuy(); });
  cancelPressed_ = button("Cancel", "Cancel", 0.28f, kCancelColor).onPressed.subscribe([this] { pressCancel(); });
  canvas.setActive(false);
  // Refers to the canvas, not to the panel of the same name below it, so showing or hiding it
  // takes the shade along.
  sheet_ = Ref<GameObject>(&canvas);
  rt_.endBatch();
}

// The only way into the task queue. Even with 0 seconds the task waits for a later frame(),
// because frame() takes out the due tasks before it runs them.
void DesktopPurchaseKit::later(std::function<void()> fn, double seconds) {
  later_.push_back({rt_.time().unscaledTime + seconds, std::move(fn)});
}

// ---- start-up and the ledger

void DesktopPurchaseKit::Initialize(std::weak_ptr<PurchaseListener> listener, const ConfigurationBuilder& builder) {
  listener_ = std::move(listener);
  // A second Initialize replaces the catalogue, which makes pointers returned earlier by
  // productWithID invalid.
  products_.clear();
  for (const ProductDefinition& d : builder.products) {
    // Products the plan names as unavailable stay in the catalogue, so they can be looked up, but
    // InitiatePurchase refuses them.
    bool forSale = std::find(plan_.unavailable.begin(), plan_.unavailable.end(), d.id) == plan_.unavailable.end();
    products_.push_back({d.id, "sandbox." + d.id, d.type, forSale, titleFor(d.id), "1.99 (sandbox)"});
  }
  EventLog::record({{"service", "purchases"}, {"call", "initialize"}, {"products", products_.size()}});
  initPending_ = true;
}

void DesktopPurchaseKit::loadLedger() {
  ledger_.clear();
  auto text = rt_.files().readAll(kPurchaseLedgerFileName);
  // With no file yet the ledger is simply empty and numbering goes on from its current value.
  if (!text) return;
  std::string err;
  auto j = parseJsonSafely(*text, err);
  bool ok = j && j->is_object() && j->contains("transactions") && (*j)["transactions"].is_array();
  if (ok) {
    for (const Json& t : (*j)["transactions"]) {
      // One malformed entry rejects the whole ledger, since skipping it would lose a purchase at
      // the next save.
      if (!t.is_object() || !t.value("id", Json()).is_string() || !t.value("product", Json()).is_string()) {
        ok = false;
        break;
      }
      std::string s = t.value("state", Json()).is_string() ? t["state"].get<std::string>() : "";
      // An absent or unknown state counts as pending, so the purchase is delivered again rather
      // than dropped.
      State state = s == "done" ? State::Done : s == "deferred" ? State::Deferred : State::Pending;
      ledger_.push_back({t["id"].get<std::string>(), t["product"].get<std::string>(), state});
    }
    // Read even when an entry above was malformed, so the new ledger continues the old numbering.
    if (auto n = j->find("next"); n != j->end() && n->is_number_integer()) nextTransaction_ = std::max<int64_t>(1, n->get<int64_t>());
  }
  if (!ok) {
    // Kept aside rather than overwritten: it may hold what the player owns.
    Log::error(std::string("Store: ") + kPurchaseLedgerFileName + " cannot be read (" + (err.empty() ? "wrong shape" : err) +
               "); it is kept as " + kPurchaseLedgerFileName + ".broken and a new ledger is started");
    (void)rt_.files().writeAtomic(std::string(kPurchaseLedgerFileName) + ".broken", *text);
    ledger_.clear();
  }
  // Guards against a missing or low "next": three entries and no "next" give 4, not 1. A reused id
  // would make entry() find the older purchase.
  nextTransaction_ = std::max<int64_t>(nextTransaction_, int64_t(ledger_.size()) + 1);
}

// Rewrites the whole file, including the next number. Callers change ledger_ or nextTransaction_
// first and save straight after.
void DesktopPurchaseKit::saveLedger() {
  Json list = Json::array();
  for (const Entry& e : ledger_) list.push_back({{"id", e.transaction}, {"product", e.product}, {"state", stateName(int(e.state))}});
  if (!rt_.files().writeAtomic(kPurchaseLedgerFileName, dumpJson({{"next", nextTransaction_}, {"transactions", list}}) + "\n"))
    Log::error("Store: the ledger could not be written; a purchase may be delivered again");
}

// The pointer goes into ledger_, so it must not be kept across anything that adds entries or
// reloads the ledger.
DesktopPurchaseKit::Entry* DesktopPurchaseKit::entry(const std::string& transaction) {
  for (Entry& e : ledger_)
    if (e.transaction == transaction) return &e;
  return nullptr;
}

// Number 7 gives "T000007"; beyond 999999 the id just grows longer. The counter advances in memory
// only, so the caller has to save the ledger to keep it.
std::string DesktopPurchaseKit::newTransaction() {
  char id[32];
  std::snprintf(id, sizeof id, "T%06lld", static_cast<long long>(nextTransaction_++));
  return id;
}

const Product* DesktopPurchaseKit::productWithID(std::string_view id) const {
  for (const Product& p : products_)
    if (p.definitionId == id) return &p;
  return nullptr;
}

// The fallback covers ids outside the catalogue, such as the unknown-product fault or a ledger
// entry whose product is no longer registered. The listener then gets a product marked as not for
// sale, with its id as title and no price.
Product DesktopPurchaseKit::productFor(const std::string& id) const {
  if (const Product* p = productWithID(id)) return *p;
  return {id, "sandbox." + id, ProductType::NonConsumable, false, id, ""};
}

// ---- purchases

void DesktopPurchaseKit::failPurchase(const std::string& productId, PurchaseFailureReason reason) {
  later([this, productId, reason] {
    EventLog::record({{"service", "purchases"}, {"call", "failed"}, {"product", productId}, {"reason", reasonName(reason)}});
    if (auto l = listener_.lock()) l->OnPurchaseFailed(productFor(productId), reason);
  });
}

// Each refusal goes through failPurchase, so the listener hears of it in a later frame. The checks
// run before the cancel fault, so a request that would fail anyway does not use up one of the
// plan's cancellations.
void DesktopPurchaseKit::InitiatePurchase(const Product& product) {
  const std::string id = product.definitionId;
  if (!initialized_) return failPurchase(id, PurchaseFailureReason::PurchasingUnavailable);
  if (!sheetProduct_.empty()) return failPurchase(id, PurchaseFailureReason::ExistingPurchasePending);
  const Product* p = productWithID(id);
  if (!p || !p->availableToPurchase) return failPurchase(id, PurchaseFailureReason::ProductUnavailable);
  if (plan_.cancel > 0) {
    --plan_.cancel;
    return failPurchase(id, PurchaseFailureReason::UserCancelled);
  }
  showSheet(*p);
}

void DesktopPurchaseKit::showSheet(const Product& product) {
  // A non-empty sheetProduct_ is what marks a sheet as open: it blocks a second purchase and lets
  // the button handlers act.
  sheetProduct_ = product.definitionId;
  GameObject* sheet = sheet_.get();
  if (!sheet || !productLabel_ || !priceLabel_ || !noteLabel_) {
    // Without its screen (destroyed by a tool) the store cannot ask the player.
    failPurchase(product.definitionId, PurchaseFailureReason::PurchasingUnavailable);
    // Without this, later purchases would be refused as already pending, with no sheet left to
    // close.
    sheetProduct_.clear();
    return;
  }
  bool owned = std::any_of(ledger_.begin(), ledger_.end(),
                           [&](const Entry& e) { return e.product == product.definitionId && e.state == State::Done; });
  productLabel_->text = product.title;
  priceLabel_->text = product.localizedPrice;
  noteLabel_->text = owned ? "You own this already: buying again costs nothing" : "No money changes hands here";
  sheet->setActive(true);
  EventLog::record({{"service", "purchases"}, {"call", "sheet"}, {"product", product.definitionId}});
}

void DesktopPurchaseKit::hideSheet() {
  if (GameObject* s = sheet_.get()) s->setActive(false);
  sheetProduct_.clear();
}

void DesktopPurchaseKit::pressCancel() {
  if (sheetProduct_.empty()) return;
  // Copied first because hideSheet clears sheetProduct_.
  std::string id = sheetProduct_;
  hideSheet();
  failPurchase(id, PurchaseFailureReason::UserCancelled);
}

// Faults are tried in a fixed order, at most one of refuse and defer per press: with refuse 1 and
// defer 1, the first purchase is declined and the second deferred. Closing the sheet first makes a
// repeated press do nothing.
void DesktopPurchaseKit::pressBuy() {
  if (sheetProduct_.empty()) return;
  std::string id = sheetProduct_;
  hideSheet();
  if (plan_.refuse > 0) {
    --plan_.refuse;
    return failPurchase(id, PurchaseFailureReason::PaymentDeclined);
  }
  if (plan_.defer > 0) {
    --plan_.defer;
    std::string t = newTransaction();
    ledger_.push_back({t, id, State::Deferred});
    // Saved before the listener hears of the deferral, so the purchase survives the game ending
    // while approval is outstanding.
    saveLedger();
    later([this, id] {
      if (auto l = listener_.lock()) l->OnPurchaseDeferred(productFor(id));
    });
    // With deferToNextLaunch nothing is queued, and the entry stays deferred on disk until
    // start-up in another launch delivers it. A game closed before deferSeconds have passed gets
    // it the same way.
    if (!plan_.deferToNextLaunch) later([this, t] { deliver(t); }, plan_.deferSeconds);
    return;
  }
  later([this, id] { deliverNew(id); });
  if (plan_.unknownProduct > 0) {
    --plan_.unknownProduct;
    // Queued behind the real delivery and run after it, as a separate transaction with its own
    // ledger entry.
    later([this] { deliverNew(kUnknownProductId); });
  }
}

void DesktopPurchaseKit::deliverNew(const std::string& productId) {
  std::string t = newTransaction();
  ledger_.push_back({t, productId, State::Pending});
  saveLedger();
  deliver(t);
}

// A restored delivery has no ledger entry, so its product comes from the caller and it ends
// without an acknowledgement. Otherwise the ledger entry names the product, and an unknown
// transaction is ignored.
void DesktopPurchaseKit::deliver(const std::string& transaction, bool restored, const std::string& restoredProduct) {
  std::string productId = restoredProduct;
  if (!restored) {
    Entry* e = entry(transaction);
    if (!e) return;
    // Approval has arrived, so from here the entry is an ordinary pending purchase, on disk too.
    if (e->state == State::Deferred) {
      e->state = State::Pending;
      saveLedger();
    }
    productId = e->product;
  }
  auto l = listener_.lock();
  if (!l) return;  // still pending in the ledger: delivered again at the next launch
  EventLog::record({{"service", "purchases"}, {"call", "deliver"}, {"product", productId}, {"transaction", transaction},
                    {"restored", restored}});
  PurchaseProcessingResult r = l->ProcessPurchase({productFor(productId), transaction, restored});
  // Any answer but Complete leaves the entry pending until the game calls ConfirmPendingPurchase;
  // if it does not, the next launch delivers it again.
  if (restored || r != PurchaseProcessingResult::Complete) return;
  if (plan_.duplicate > 0) {
    // A real store may hand the same purchase over twice before it is acknowledged.
    --plan_.duplicate;
    // The entry stays pending meanwhile, and each repeat uses up one count: with duplicate 2 and a
    // listener that answers Complete, the purchase arrives three times before it is acknowledged.
    later([this, transaction] { deliver(transaction); });
    return;
  }
  acknowledge(transaction);
}

// Unknown or already finished transactions are ignored, so confirming twice is harmless.
void DesktopPurchaseKit::acknowledge(const std::string& transaction) {
  Entry* e = entry(transaction);
  if (!e || e->state == State::Done) return;
  // At this point the file still says pending, so a process that dies here gets the purchase again
  // at the next launch.
  if (beforeAcknowledge) beforeAcknowledge(transaction);
  e->state = State::Done;
  saveLedger();
}

void DesktopPurchaseKit::ConfirmPendingPurchase(const std::string& transactionID) {
  later([this, transactionID] { acknowledge(transactionID); });
}

void DesktopPurchaseKit::RestoreTransactions(std::function<void(bool)> done) {
  if (!initialized_) {
    later([done = std::move(done)] { done(false); });
    return;
  }
  later([this, done = std::move(done)] {
    std::vector<std::string> owned;
    for (const Entry& e : ledger_) {
      const Product* p = productWithID(e.product);
      // A product bought several times is restored once, and consumables are left out.
      if (e.state == State::Done && p && p->type == ProductType::NonConsumable &&
          std::find(owned.begin(), owned.end(), e.product) == owned.end())
        owned.push_back(e.product);
    }
    // Each restored delivery is a transaction of its own, numbered on from the ledger.
    std::vector<std::string> ids;
    // Turns "T000007" into "R000007". These ids are not entered in the ledger; the save below only
    // stores the advanced counter, so a later launch does not hand the same numbers out again.
    for (size_t i = 0; i < owned.size(); ++i) ids.push_back("R" + newTransaction().substr(1));
    if (!ids.empty()) saveLedger();
    for (size_t i = 0; i < owned.size(); ++i) deliver(ids[i], true, owned[i]);
    done(true);
  });
}

void DesktopPurchaseKit::frame() {
  if (initPending_) {
    initPending_ = false;
    // Reported in this frame's notifications, after the call's frame.
    later([this] {
      auto l = listener_.lock();
      if (!l) return;
      if (plan_.initFails) {
        // The store stays uninitialized with its ledger unread, so purchases keep failing as
        // unavailable.
        l->OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable);
        return;
      }
      loadLedger();
      initialized_ = true;
      l->OnInitialized(*this, *this);
      // What an earlier launch delivered without an acknowledgement comes again, and so
      // does what was held for approval until this launch.
      std::vector<std::string> again;
      // Ids are collected first because deliver changes the ledger's entries and calls into the
      // game while it works.
      for (const Entry& e : ledger_)
        if (e.state != State::Done) again.push_back(e.transaction);
      for (const std::string& t : again) deliver(t);
    });
    return;
  }
  if (later_.empty()) return;
  const double now = rt_.time().unscaledTime;
  // Due tasks move to a list of their own because running them can call later(), which would upset
  // a loop over later_. They keep their queue order, and the small margin absorbs rounding in the
  // times.
  std::vector<Later> due;
  for (auto it = later_.begin(); it != later_.end();)
    if (it->due <= now + 1e-9) {
      due.push_back(std::move(*it));
      it = later_.erase(it);
    } else {
      ++it;
    }
  for (Later& l : due) l.run();
}

Json DesktopPurchaseKit::state() const {
  Json ledger = Json::array();
  for (const Entry& e : ledger_) ledger.push_back({{"transaction", e.transaction}, {"product", e.product}, {"state", stateName(int(e.state))}});
  Json sheet = nullptr;
  // The paths below must match the object names given in buildSheet; "sheet" is null while none is
  // open.
  if (!sheetProduct_.empty())
    sheet = {{"product", sheetProduct_}, {"buyPath", "PurchaseKit/Sheet/Sheet/Buy"}, {"cancelPath", "PurchaseKit/Sheet/Sheet/Cancel"}};
  return {{"started", initialized_}, {"sheet", sheet}, {"ledger", ledger}, {"waiting", later_.size()},
          {"faults", purchaseFaultPlanJson(plan_)}};
}

DesktopPurchaseKit& useDesktopPurchaseKit(Runtime& rt) {
  PurchaseFaultPlan plan = purchaseFaultPlanFromEnvironment().value_or(PurchaseFaultPlan{});
  return rt.system<PurchaseService>().emplaceKit<DesktopPurchaseKit>(rt, plan);
}

}  // namespace lifespan
