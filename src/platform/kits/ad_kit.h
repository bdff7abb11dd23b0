#pragma once
// The ad-mediation kit: what the game asks of it (start with an SDK key and the
// player's consent; load, check and show one interstitial and one rewarded ad per ad
// unit; a banner) and the notifications it sends back.
//
// Real kits raise notifications from threads of their own. Every notification here
// reaches its handlers on the frame loop: a kit raises through raiseOnLoop(), which
// runs the raise at once on the frame loop and otherwise queues it for the start of
// the next frame (AdService drains the queue). Handlers may therefore touch game state.
// A kit never raises inside one of the game's calls to it (a show answers first, and
// what it causes is told later), as real kits behave.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/runtime.h"
#include "platform/kits/kit_service.h"

namespace lifespan {

// What the kit tells of the consent dialog once it has started.
enum class ConsentDialogState : int32_t { Unknown = 0, Applies = 1, DoesNotApply = 2 };

struct AdKitConfiguration {
  ConsentDialogState consentDialogState = ConsentDialogState::Unknown;
};

// The ad a notification is about. Each show call gets a display number of its own,
// carried by every notification of that display, so a late notification can never be
// taken for one of a later ad. Load notifications carry 0.
struct AdInfo {
  std::string adUnitIdentifier;
  uint64_t displayId = 0;
};

struct AdError {
  int code = 0;
  std::string message;
};

struct AdReward {
  std::string label;
  int amount = 0;
};

enum class BannerPosition : int32_t { BottomCenter = 0, TopCenter = 1 };

// Error codes the kits report.
inline constexpr int kAdErrorNoFill = 204;
inline constexpr int kAdErrorNetwork = -1009;
inline constexpr int kAdErrorDisplay = -23;

class AdKit {
 public:
  AdKit();
  virtual ~AdKit();
  AdKit(const AdKit&) = delete;
  AdKit& operator=(const AdKit&) = delete;

  // ---- start-up
  virtual void setSdkKey(const std::string& key) = 0;
  virtual void initializeSdk() = 0;
  virtual void setHasUserConsent(bool consented) = 0;

  // ---- full-screen ads. A show answers the display number it gave the ad, or 0
  // when nothing could be shown.
  virtual void loadInterstitial(const std::string& adUnit) = 0;
  virtual bool isInterstitialReady(const std::string& adUnit) const = 0;
  virtual uint64_t showInterstitial(const std::string& adUnit) = 0;
  virtual void loadRewarded(const std::string& adUnit) = 0;
  virtual bool isRewardedReady(const std::string& adUnit) const = 0;
  virtual uint64_t showRewarded(const std::string& adUnit) = 0;

  // ---- banner: creating it starts its load
  virtual void createBanner(const std::string& adUnit, BannerPosition position) = 0;
  virtual void setBannerBackgroundColor(const std::string& adUnit, Color color) = 0;
  virtual void showBanner(const std::string& adUnit) = 0;
  virtual void hideBanner(const std::string& adUnit) = 0;

  // ---- notifications, raised on the frame loop only
  Event<const AdKitConfiguration&> onSdkInitialized;
  Event<const AdInfo&> onInterstitialLoaded;
  Event<const AdInfo&, const AdError&> onInterstitialLoadFailed;
  Event<const AdInfo&, const AdError&> onInterstitialDisplayFailed;
  Event<const AdInfo&> onInterstitialHidden;
  Event<const AdInfo&> onRewardedLoaded;
  Event<const AdInfo&, const AdError&> onRewardedLoadFailed;
  Event<const AdInfo&, const AdError&> onRewardedDisplayFailed;
  Event<const AdInfo&> onRewardedDisplayed;
  Event<const AdInfo&> onRewardedClicked;
  Event<const AdInfo&> onRewardedHidden;
  Event<const AdInfo&, const AdReward&> onRewardedReceivedReward;
  Event<const AdInfo&> onBannerLoaded;
  Event<const AdInfo&, const AdError&> onBannerLoadFailed;

  // Runs `raise` on the frame loop: now when called there, otherwise at the start of
  // the next frame. Safe to call from any thread.
  void raiseOnLoop(std::function<void()> raise);
  // True on the thread that made the kit (the frame loop's).
  bool onLoopThread() const { return std::this_thread::get_id() == loopThread_; }
  // True while a notification is being raised, for tests of where rewards run.
  bool raising() const { return raising_ > 0; }

  // Called by AdService on the frame loop: queued notifications, then the kit's own
  // per-frame work, and after each scene load.
  void deliverQueued();
  virtual void beginFrame() {}
  virtual void frame() {}
  virtual void sceneLoaded() {}

 protected:
  // Raises on the frame loop with the raising flag set.
  void raiseNow(const std::function<void()>& raise);

 private:
  std::thread::id loopThread_;
  std::mutex mutex_;
  std::vector<std::function<void()>> queued_;
  std::vector<std::function<void()>> delivering_;
  int raising_ = 0;
};

// A kit that never starts: every call is accepted and nothing is ever loaded. The
// kit of a runtime until another is installed.
class NullAdKit final : public AdKit {
 public:
  void setSdkKey(const std::string&) override {}
  void initializeSdk() override {}
  void setHasUserConsent(bool) override {}
  void loadInterstitial(const std::string&) override {}
  bool isInterstitialReady(const std::string&) const override { return false; }
  uint64_t showInterstitial(const std::string&) override { return 0; }
  void loadRewarded(const std::string&) override {}
  bool isRewardedReady(const std::string&) const override { return false; }
  uint64_t showRewarded(const std::string&) override { return 0; }
  void createBanner(const std::string&, BannerPosition) override {}
  void setBannerBackgroundColor(const std::string&, Color) override {}
  void showBanner(const std::string&) override {}
  void hideBanner(const std::string&) override {}
};

// Holds the runtime's ad kit and gives it the frame loop.
class AdService final : public KitService<AdKit, NullAdKit> {
 public:
  static constexpr int kOrder = 20;  // after the presses of the frame, before any update
  explicit AdService(Runtime& rt);

  // The ad kit delivers what it queued (also from other threads) before its frame.
  void beginFrame() override;

 private:
  Connection sceneLoaded_;
};

// The kit of the current runtime.
AdKit& adKit();

// True for a key of 86 characters drawn from letters, digits, '-' and '_'.
bool wellFormedSdkKey(std::string_view key);
// A form of a secret or identifier fit for logs: its first four characters and its
// length ("AbCd... (86 characters)"); short values show none of their characters.
std::string maskSecret(std::string_view secret);

}  // namespace lifespan
