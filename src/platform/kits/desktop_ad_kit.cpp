/*
 * Simulates an ad network on the desktop, with timed loads, full-screen cards and a banner strip
 * drawn by the game's own UI. Calls from the game change state and write log records; frame() then
 * finishes start-up, loads and card countdowns by comparing the clock with stored times. Outcomes
 * go through notify(), which delays them, holds them for sceneLoaded() or passes them to
 * dispatch(). The fault plan steers failures, and its counters are used up as they apply. One
 * full-screen ad at a time is tracked in showing_, and beginFrame() must join worker threads
 * before a new frame's work.
 */
#include "platform/kits/desktop_ad_kit.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/event_log.h"
#include "platform/kits/kit_screens.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace lifespan {

namespace {

constexpr Color kCardColor{0.07f, 0.08f, 0.11f, 1};
constexpr Color kAccent{0.18f, 0.75f, 0.44f, 1};
constexpr Color kMuted{0.45f, 0.47f, 0.52f, 1};

// Takes the Status value cast to int, as state() passes it, so the numbers here must stay in step
// with that enum.
const char* statusName(int s) { return s == 2 ? "ready" : s == 1 ? "loading" : "idle"; }

// Rounds up so the countdown reaches 0 only when time is up: 4.2 gives 5. The small subtraction
// absorbs rounding noise, so 3.0000000004 gives 3 and not 4, and a negative remainder is clamped
// to 0.
int secondsLeft(double left) { return std::max(0, int(std::ceil(left - 1e-6))); }

nlohmann::json showRecord(const char* kind, const std::string& unit, uint64_t display) {
  return {{"service", "ads"}, {"call", "show"}, {"kind", kind}, {"unit", maskSecret(unit)}, {"display", display}};
}

}  // namespace

DesktopAdKit::DesktopAdKit(Runtime& rt, AdFaultPlan plan) : rt_(rt), plan_(plan) { buildScreens(); }

// The workers use this object, and destroying a std::thread that is still joinable ends the
// process, so they must finish first.
DesktopAdKit::~DesktopAdKit() { joinThreads(); }

// Due times and card start times are taken from this clock and compared with it later, so all of
// them must keep using the same one.
double DesktopAdKit::now() const { return rt_.time().unscaledTime; }

// Runs once, from the constructor, and leaves the strip and both cards inactive; showing an ad
// later only switches them on. The parts are kept as Ref because something else may destroy them,
// which is why later code tests them before use.
void DesktopAdKit::buildScreens() {
  rt_.beginBatch();
  GameObject& root = rt_.createObject("AdKit");
  rt_.dontDestroyOnLoad(root);
  root_ = Ref<GameObject>(&root);

  GameObject& bannerCanvas = kitChild(rt_, root, "Banner");
  bannerCanvas.addComponent<Canvas>()->sortingOrder = 900;
  // Pixels, so the strip is the height the game lifts its screens by.
  auto* pixels = bannerCanvas.addComponent<CanvasScaler>();
  pixels->uiScaleMode = ScaleMode::ConstantPixelSize;
  pixels->scaleFactor = 1;
  GameObject& strip = kitChild(rt_, bannerCanvas, "Strip");
  // Stretched along the bottom edge to begin with; refreshBanner() moves it when the banner's
  // position is the top.
  kitRect(strip, {0, 0}, {1, 0}, {0, kBannerHeight}, {0.5f, 0});
  bannerImage_ = Ref<Image>(&kitImage(strip, bannerColor_));
  Text& ad = kitLabel(rt_, strip, "Label", "Ad  ·  your banner here", 30, {0.5f, 0.5f}, {500, 60});
  ad.color = Color::black(0.75f);
  strip.setActive(false);
  bannerStrip_ = Ref<GameObject>(&strip);

  // Ordered above the banner's 900, so a full-screen ad covers the strip.
  GameObject& cards = kitCanvas(rt_, root, "Cards", 1000);

  // Builds one hidden card and fills the caller's references to its countdown, button, caption and
  // press subscription, so both kinds share a layout and a close handler.
  auto card = [&](const char* name, const char* title, const char* body, Ref<Text>& countdown, Ref<Button>& close,
                  Ref<Text>& caption, Connection& pressed) -> GameObject& {
    GameObject& c = kitChild(rt_, cards, name);
    kitRect(c, {0, 0}, {1, 1}, {0, 0});
    kitImage(c, kCardColor);
    // Presses on the card stop here, so none reaches the game beneath it.
    Button* blocker = c.addComponent<Button>();
    blocker->interactable = false;
    blocker->disabledColor = Color::white();
    kitLabel(rt_, c, "Title", title, 84, {0.5f, 0.78f});
    kitLabel(rt_, c, "Body", body, 44, {0.5f, 0.62f}).color = {0.8f, 0.82f, 0.86f, 1};
    countdown = Ref<Text>(&kitLabel(rt_, c, "Countdown", "", 120, {0.5f, 0.45f}, {600, 200}));
    GameObject& b = kitChild(rt_, c, "Close");
    kitRect(b, {0.5f, 0.2f}, {0.5f, 0.2f}, {640, 150});
    kitImage(b, kMuted);
    Button* button = b.addComponent<Button>();
    close = Ref<Button>(button);
    caption = Ref<Text>(&kitLabel(rt_, b, "Caption", "Close", 52, {0.5f, 0.5f}, {640, 150}));
    pressed = button->onPressed.subscribe([this] { closeCard(true); });
    c.setActive(false);
    return c;
  };
  interstitialCard_ = Ref<GameObject>(&card("Interstitial", "Advertisement", "A word from our sponsors",
                                            interstitialCountdown_, interstitialClose_, interstitialCaption_,
                                            interstitialPressed_));
  GameObject& rewarded = card("Rewarded", "Rewarded ad", "Watch to the end for your reward", rewardedCountdown_,
                              rewardedClose_, rewardedCaption_, rewardedPressed_);
  // Only the rewarded card has this bar; updateCard() drives its fill from 0 to 1 over the ad's
  // length.
  GameObject& bar = kitChild(rt_, rewarded, "Progress");
  kitRect(bar, {0.15f, 0.34f}, {0.85f, 0.36f}, {0, 0});
  Image& fill = kitImage(bar, kAccent, false);
  fill.type = ImageType::Filled;
  fill.fillMethod = FillMethod::Horizontal;
  fill.fillAmount = 0;
  rewardedProgress_ = Ref<Image>(&fill);
  rewardedCard_ = Ref<GameObject>(&rewarded);
  rt_.endBatch();
}

// ---- start-up

void DesktopAdKit::initializeSdk() {
  // A rejected key sets neither flag, so a later call with a well-formed key can still start the
  // kit. While a start is pending or done, further calls do nothing.
  if (initialized_ || initPending_) return;
  if (!wellFormedSdkKey(sdkKey_)) {
    Log::error("Ad kit: the SDK key " + maskSecret(sdkKey_) +
               " is not 86 letters, digits, '-' or '_'; the kit does not start and no ad is shown");
    return;
  }
  EventLog::record({{"service", "ads"}, {"call", "initialize"}, {"sdkKey", maskSecret(sdkKey_)}});
  // Like a real kit it reports back later, never inside the call.
  initPending_ = true;
}

void DesktopAdKit::setHasUserConsent(bool consented) {
  // Below zero means the game has not answered yet, which state() reports as null; 0 and 1 are its
  // answers.
  consent_ = consented ? 1 : 0;
  EventLog::record({{"service", "ads"}, {"call", "consent"}, {"value", consented}});
}

// ---- loads

bool DesktopAdKit::finishLoad(Status& status, double due, int& failures, AdError& error) {
  // Returns true once per load, when its time has come, with status and error already set for the
  // caller to report. The 1e-9 keeps a rounding difference from costing an extra frame.
  if (status != Status::Loading || now() + 1e-9 < due) return false;
  // Tested before the counter, so a no-fill plan fails every load without using up network
  // failures. Otherwise, with failures at 2, two loads end Idle with a network error and the third
  // becomes Ready.
  if (plan_.noFill) {
    error = {kAdErrorNoFill, "no fill"};
    status = Status::Idle;
  } else if (failures > 0) {
    --failures;
    error = {kAdErrorNetwork, "the network did not answer"};
    status = Status::Idle;
  } else {
    error = {};
    status = Status::Ready;
  }
  return true;
}

void DesktopAdKit::load(FullScreenUnit& unit, const std::string& adUnit, const char* kind) {
  if (!initialized_) {
    Log::warning(std::string("Ad kit: ") + kind + " load asked for before the kit started; ignored");
    return;
  }
  // Applies only to the same identifier, and also when that ad is already Ready. A different
  // identifier takes over the slot: the earlier load or ready ad is dropped and no result is
  // reported for it.
  if (unit.status != Status::Idle && unit.id == adUnit) return;  // one load at a time per unit
  unit.id = adUnit;
  unit.status = Status::Loading;
  unit.due = now() + plan_.loadSeconds;
}

void DesktopAdKit::loadInterstitial(const std::string& u) { load(interstitial_, u, "interstitial"); }
void DesktopAdKit::loadRewarded(const std::string& u) { load(rewarded_, u, "rewarded"); }

// The slot holds one identifier at a time, so an ad that is ready for another unit does not count.
bool DesktopAdKit::isInterstitialReady(const std::string& u) const {
  return interstitial_.status == Status::Ready && interstitial_.id == u;
}
bool DesktopAdKit::isRewardedReady(const std::string& u) const {
  return rewarded_.status == Status::Ready && rewarded_.id == u;
}

// ---- shows

bool DesktopAdKit::screensPresent() const {
  // Lists the parts that updateCard() and beginShow() dereference unchecked; a part newly used
  // that way has to be added here.
  return interstitialCard_ && rewardedCard_ && interstitialClose_ && rewardedClose_ && interstitialCountdown_ &&
         rewardedCountdown_ && interstitialCaption_ && rewardedCaption_ && rewardedProgress_;
}

// Returns 0 when the show is refused, and then no notification follows. Any other value is the
// display number that the notifications for this show carry in their AdInfo.
uint64_t DesktopAdKit::beginShow(FullScreenUnit& unit, Card card, const char* kind) {
  // Without its screens (destroyed by a tool) the kit has nothing to show an ad on.
  if (unit.status != Status::Ready || showing_.card != Card::None || !screensPresent()) return 0;
  // The ad is spent before the outcome is known, so even a failed display needs a new load.
  unit.status = Status::Idle;
  uint64_t display = ++lastDisplay_;
  AdInfo info{unit.id, display};
  EventLog::record(showRecord(kind, unit.id, display));
  // A planned failure still returns the display number, because the game is told about it through
  // the failure event. showing_ stays empty, so another ad can be shown right away.
  if (plan_.displayFailures > 0) {
    --plan_.displayFailures;
    AdError e{kAdErrorDisplay, "the ad could not be displayed"};
    if (card == Card::Interstitial) notify([this, info, e] { onInterstitialDisplayFailed.raise(info, e); });
    else notify([this, info, e] { onRewardedDisplayFailed.raise(info, e); });
    return display;
  }
  showing_ = {card, display, unit.id, now()};
  if (card == Card::Rewarded) {
    // Uses up one planned fault and tells whether there was one: with a count of 1, the first
    // rewarded ad gets the fault and the next does not. All three are taken at the start, so they
    // stay fixed for this show.
    auto take = [](int& n) { return n > 0 ? (--n, true) : false; };
    showing_.closesItself = take(plan_.closeBeforeReward);
    showing_.duplicate = take(plan_.duplicateReward);
    showing_.afterHidden = take(plan_.rewardAfterHidden);
    // Only rewarded ads announce that they are displayed; an interstitial reports just its hiding
    // or its failure.
    notify([this, info] { onRewardedDisplayed.raise(info); });
  }
  (card == Card::Interstitial ? interstitialCard_ : rewardedCard_)->setActive(true);
  // Fills in the countdown and captions at once, so the card does not open with the text left by
  // the previous ad.
  updateCard();
  return display;
}

uint64_t DesktopAdKit::showInterstitial(const std::string& u) {
  return interstitial_.id == u ? beginShow(interstitial_, Card::Interstitial, "interstitial") : 0;
}
uint64_t DesktopAdKit::showRewarded(const std::string& u) {
  return rewarded_.id == u ? beginShow(rewarded_, Card::Rewarded, "rewarded") : 0;
}

// Both copies of a doubled reward carry the same display number, so a receiver can recognise the
// second as a repeat.
void DesktopAdKit::sendReward(const AdInfo& info, bool twice) {
  AdReward reward{"coins", 1};
  for (int i = 0; i < (twice ? 2 : 1); ++i)
    notify([this, info, reward] { onRewardedReceivedReward.raise(info, reward); });
}

void DesktopAdKit::updateCard() {
  if (showing_.card == Card::None) return;
  // If the screens vanish during an ad, it is closed so the game still hears that it was hidden
  // and is not left waiting.
  if (!screensPresent()) {
    closeCard(false);
    return;
  }
  double elapsed = now() - showing_.started;
  char text[64];
  if (showing_.card == Card::Interstitial) {
    double left = plan_.interstitialCloseSeconds - elapsed;
    // The interstitial's button is locked until the time is up. With a close time of 5 and 1.8
    // seconds elapsed, 3.2 are left, the countdown shows 4 and the button stays grey.
    bool closable = left <= 0;
    interstitialClose_->interactable = closable;
    interstitialClose_->gameObject().getComponent<Image>()->color = closable ? kAccent : kMuted;
    std::snprintf(text, sizeof text, "%d", secondsLeft(left));
    interstitialCountdown_->text = closable ? "" : text;
    interstitialCaption_->text = closable ? "Close" : "Close in a moment";
    return;
  }
  // The floor keeps the division below valid when the plan sets a length of zero.
  float length = std::max(plan_.rewardedSeconds, 1e-3f);
  rewardedProgress_->fillAmount = float(std::clamp(elapsed / length, 0.0, 1.0));
  // Ends the ad at its midpoint, before the reward is due: a 10-second ad closes itself from
  // second 5. The return matters because closeCard() has cleared showing_, which the code below
  // reads.
  if (showing_.closesItself && elapsed >= length / 2) {
    closeCard(false);
    return;
  }
  // The earned flag makes this happen once per show, although the condition stays true on later
  // frames. With afterHidden set the reward is only marked here, and closeCard() sends it.
  if (!showing_.earned && elapsed + 1e-9 >= plan_.rewardedSeconds) {
    showing_.earned = true;
    if (!showing_.afterHidden) sendReward({showing_.unit, showing_.display}, showing_.duplicate);
  }
  // This button is never locked: closing early is allowed, and its colour and caption show whether
  // the reward would be lost.
  rewardedClose_->gameObject().getComponent<Image>()->color = showing_.earned ? kAccent : kMuted;
  std::snprintf(text, sizeof text, "%d", secondsLeft(plan_.rewardedSeconds - elapsed));
  rewardedCountdown_->text = showing_.earned ? "Reward earned!" : text;
  rewardedCaption_->text = showing_.earned ? "Close" : "Close (no reward)";
}

void DesktopAdKit::closeCard(bool) {
  if (showing_.card == Card::None) return;
  // Copied and cleared before anything is reported, so a second press finds no card and returns,
  // and the same ad cannot be reported hidden twice.
  Showing s = showing_;
  showing_ = {};
  AdInfo info{s.unit, s.display};
  if (s.card == Card::Interstitial) {
    if (GameObject* c = interstitialCard_.get()) c->setActive(false);
    notify([this, info] { onInterstitialHidden.raise(info); });
    return;
  }
  if (GameObject* c = rewardedCard_.get()) c->setActive(false);
  notify([this, info] { onRewardedHidden.raise(info); });
  // Queued after the hidden event to produce the late-reward order. An ad closed before it was
  // earned gets no reward here either.
  if (s.earned && s.afterHidden) sendReward(info, s.duplicate);
}

Button* DesktopAdKit::visibleCloseButton() const {
  if (showing_.card == Card::Interstitial) return interstitialClose_.get();
  if (showing_.card == Card::Rewarded) return rewardedClose_.get();
  return nullptr;
}

// ---- banner

void DesktopAdKit::createBanner(const std::string& u, BannerPosition position) {
  if (!initialized_) {
    Log::warning("Ad kit: banner asked for before the kit started; ignored");
    return;
  }
  // Replaces the previous banner, even one still loading, but keeps the visible flag, so a banner
  // already asked to show appears once the new load is ready.
  banner_.id = u;
  banner_.position = position;
  banner_.status = Status::Loading;
  banner_.due = now() + plan_.loadSeconds;
  refreshBanner();
}

void DesktopAdKit::setBannerBackgroundColor(const std::string& u, Color color) {
  if (u != banner_.id) return;
  bannerColor_ = color;
  if (Image* i = bannerImage_.get()) i->color = color;
}

void DesktopAdKit::showBanner(const std::string& u) {
  if (u != banner_.id) return;
  // Logged only on the change from hidden to visible, so repeated calls add one record;
  // hideBanner() does the same in reverse.
  if (!banner_.visible) EventLog::record({{"service", "ads"}, {"call", "show"}, {"kind", "banner"}, {"unit", maskSecret(u)}});
  banner_.visible = true;
  refreshBanner();
}

void DesktopAdKit::hideBanner(const std::string& u) {
  if (u != banner_.id) return;
  if (banner_.visible) EventLog::record({{"service", "ads"}, {"call", "hide"}, {"kind", "banner"}, {"unit", maskSecret(u)}});
  banner_.visible = false;
  refreshBanner();
}

// Must run after each change of status, visibility or position. A banner shown before it is loaded
// stays off until frame() finishes the load and calls this again; a failed reload leaves an active
// strip on.
void DesktopAdKit::refreshBanner() {
  GameObject* strip = bannerStrip_.get();
  if (!strip) return;
  // A banner that reloads keeps showing the ad it had.
  strip->setActive(banner_.visible && (banner_.status == Status::Ready || strip->activeSelf()));
  if (RectTransform* r = strip->getComponent<RectTransform>()) {
    // Anchors and pivot move together, to 1 for the top and 0 for the bottom, so the strip lies
    // inside the screen along its edge.
    bool top = banner_.position == BannerPosition::TopCenter;
    r->anchorMin = {0, top ? 1.0f : 0.0f};
    r->anchorMax = {1, top ? 1.0f : 0.0f};
    r->pivot = {0.5f, top ? 1.0f : 0.0f};
  }
}

// ---- notifications and frames

void DesktopAdKit::dispatch(std::function<void()> raise) {
  // Both routes end in raiseOnLoop(); the plan only decides whether it is called from the current
  // thread or from a worker started for this one notification.
  if (!plan_.offThread) {
    raiseOnLoop(std::move(raise));
    return;
  }
  // Joined at the start of the next frame, so delivery stays deterministic.
  threads_.emplace_back([this, raise = std::move(raise)]() mutable { raiseOnLoop(std::move(raise)); });
}

// The extra frame applies only outside frame(). With lateFrames at 2, a notification caused by a
// game call in frame 100 is due in frame 103, and one from frame() itself in frame 102. With
// lateFrames at 0, frame() dispatches at once.
void DesktopAdKit::notify(std::function<void()> raise) {
  // Like a real kit, it never answers inside the game's own call: what a call or a
  // click causes is told in the next frame.
  const int64_t delay = plan_.lateFrames + (inFrame_ ? 0 : 1);
  // Holding for a scene load takes precedence over any delay: held notifications have no due frame
  // and wait for sceneLoaded().
  if (plan_.afterReload) held_.push_back(std::move(raise));
  else if (delay > 0) late_.push_back({rt_.time().frameCount + delay, std::move(raise)});
  else dispatch(std::move(raise));
}

void DesktopAdKit::joinThreads() {
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

void DesktopAdKit::beginFrame() { joinThreads(); }

void DesktopAdKit::sceneLoaded() {
  std::vector<std::function<void()>> held;
  // Emptied into a local list first, so a notification added to held_ during dispatch cannot
  // disturb the loop and waits for the next scene load.
  held.swap(held_);
  for (auto& raise : held) dispatch(std::move(raise));
}

void DesktopAdKit::frame() {
  inFrame_ = true;
  if (!late_.empty()) {
    // Due entries are moved out before any is dispatched, so late_ can grow meanwhile without
    // invalidating the iteration. They go out in the order they were queued.
    std::vector<Late> due;
    const int64_t frame = rt_.time().frameCount;
    for (auto it = late_.begin(); it != late_.end();)
      if (it->dueFrame <= frame) {
        due.push_back(std::move(*it));
        it = late_.erase(it);
      } else {
        ++it;
      }
    for (auto& l : due) dispatch(std::move(l.raise));
  }
  if (initPending_) {
    initPending_ = false;
    // Set before the game is told, so its handler can ask for loads straight away.
    initialized_ = true;
    AdKitConfiguration config{plan_.consentDialog};
    notify([this, config] { onSdkInitialized.raise(config); });
  }
  AdError e;
  if (finishLoad(interstitial_.status, interstitial_.due, plan_.interstitialLoadFailures, e)) {
    // Display number 0 marks a load result, which belongs to no show.
    AdInfo info{interstitial_.id, 0};
    if (interstitial_.status == Status::Ready) notify([this, info] { onInterstitialLoaded.raise(info); });
    else notify([this, info, e] { onInterstitialLoadFailed.raise(info, e); });
  }
  if (finishLoad(rewarded_.status, rewarded_.due, plan_.rewardedLoadFailures, e)) {
    AdInfo info{rewarded_.id, 0};
    if (rewarded_.status == Status::Ready) notify([this, info] { onRewardedLoaded.raise(info); });
    else notify([this, info, e] { onRewardedLoadFailed.raise(info, e); });
  }
  if (finishLoad(banner_.status, banner_.due, plan_.bannerLoadFailures, e)) {
    AdInfo info{banner_.id, 0};
    // The strip is updated before the result is reported, so a handler finds it in its new state.
    refreshBanner();
    if (banner_.status == Status::Ready) notify([this, info] { onBannerLoaded.raise(info); });
    else notify([this, info, e] { onBannerLoadFailed.raise(info, e); });
  }
  // Still inside the inFrame_ span, so a reward earned by the countdown needs no extra frame,
  // while a close press outside frame() does.
  updateCard();
  inFrame_ = false;
}

// A snapshot for inspection that changes nothing; the card member is null when no full-screen ad
// is up.
nlohmann::json DesktopAdKit::state() const {
  nlohmann::json card = nullptr;
  if (showing_.card != Card::None) {
    bool rewarded = showing_.card == Card::Rewarded;
    double elapsed = now() - showing_.started;
    // The closePath strings repeat the object names given in buildScreens(), so renaming an object
    // there means changing them here too.
    card = {{"kind", rewarded ? "rewarded" : "interstitial"},
            {"display", showing_.display},
            {"secondsLeft", std::max(0.0, (rewarded ? plan_.rewardedSeconds : plan_.interstitialCloseSeconds) - elapsed)},
            {"rewardEarned", showing_.earned},
            {"closePath", rewarded ? "AdKit/Cards/Rewarded/Close" : "AdKit/Cards/Interstitial/Close"}};
  }
  return {{"started", initialized_},
          {"consent", consent_ < 0 ? nlohmann::json(nullptr) : nlohmann::json(consent_ == 1)},
          {"interstitial", statusName(int(interstitial_.status))},
          {"rewarded", statusName(int(rewarded_.status))},
          {"banner", {{"status", statusName(int(banner_.status))}, {"visible", banner_.visible}}},
          {"card", card},
          {"waiting", {{"late", late_.size()}, {"untilReload", held_.size()}}},
          {"faults", adFaultPlanJson(plan_)}};
}

DesktopAdKit& useDesktopAdKit(Runtime& rt) {
  // With no plan in the environment the kit runs on the defaults of AdFaultPlan. The kit keeps its
  // own copy, since its counters run down during play.
  AdFaultPlan plan = adFaultPlanFromEnvironment().value_or(AdFaultPlan{});
  return rt.system<AdService>().emplaceKit<DesktopAdKit>(rt, plan);
}

}  // namespace lifespan
