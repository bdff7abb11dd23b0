#pragma once
// The ad kit of the desktop and headless game: ads are screen objects drawn over
// everything else, so the window shows them and the headless driver can click them.
//
//   AdKit/Cards/Interstitial   a full-screen card; its Close button works after
//                              interstitialCloseSeconds
//   AdKit/Cards/Rewarded       a card with a count-down; watched to the end it sends
//                              the reward, its Close button ends it early without one
//   AdKit/Banner/Strip         a strip of kBannerHeight pixels at the bottom centre
//
// Loads take loadSeconds; count-downs run on engine time (unscaled). The fault plan
// makes it fail the way real kits do (see ad_fault_plan.h).
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/kits/ad_fault_plan.h"

namespace lifespan {

class Button;
class Image;
class Text;

class DesktopAdKit final : public AdKit {
 public:
  static constexpr float kBannerHeight = 100;  // pixels

  explicit DesktopAdKit(Runtime& rt, AdFaultPlan plan = {});
  ~DesktopAdKit() override;

  void setFaultPlan(const AdFaultPlan& plan) { plan_ = plan; }
  const AdFaultPlan& faultPlan() const { return plan_; }
  // What the kit holds now, for the driver: start-up, each ad unit, the card on
  // screen, notifications waiting.
  nlohmann::json state() const;
  // The close button of the card on screen, or null.
  Button* visibleCloseButton() const;

  void setSdkKey(const std::string& key) override { sdkKey_ = key; }
  void initializeSdk() override;
  void setHasUserConsent(bool consented) override;
  void loadInterstitial(const std::string& adUnit) override;
  bool isInterstitialReady(const std::string& adUnit) const override;
  uint64_t showInterstitial(const std::string& adUnit) override;
  void loadRewarded(const std::string& adUnit) override;
  bool isRewardedReady(const std::string& adUnit) const override;
  uint64_t showRewarded(const std::string& adUnit) override;
  void createBanner(const std::string& adUnit, BannerPosition position) override;
  void setBannerBackgroundColor(const std::string& adUnit, Color color) override;
  void showBanner(const std::string& adUnit) override;
  void hideBanner(const std::string& adUnit) override;

  void beginFrame() override;
  void frame() override;
  void sceneLoaded() override;

 private:
  enum class Status { Idle, Loading, Ready };
  struct FullScreenUnit {
    std::string id;
    Status status = Status::Idle;
    double due = 0;
  };
  struct BannerUnit {
    std::string id;
    Status status = Status::Idle;
    double due = 0;
    bool visible = false;
    BannerPosition position = BannerPosition::BottomCenter;
  };
  enum class Card { None, Interstitial, Rewarded };
  struct Showing {
    Card card = Card::None;
    uint64_t display = 0;
    std::string unit;
    double started = 0;
    bool earned = false;
    // Faults drawn for this display when it began.
    bool closesItself = false, duplicate = false, afterHidden = false;
  };
  struct Late {
    int64_t dueFrame;
    std::function<void()> raise;
  };

  double now() const;
  void buildScreens();
  void load(FullScreenUnit& unit, const std::string& adUnit, const char* kind);
  bool screensPresent() const;
  // Ends a load that is due: ready, or failed by the plan. `loaded`/`failed` raise.
  bool finishLoad(Status& status, double due, int& failures, AdError& error);
  uint64_t beginShow(FullScreenUnit& unit, Card card, const char* kind);
  void updateCard();
  void closeCard(bool byPlayer);
  void sendReward(const AdInfo& info, bool twice);
  // Raises a notification with the plan's delivery faults.
  void notify(std::function<void()> raise);
  void dispatch(std::function<void()> raise);
  void joinThreads();
  void refreshBanner();

  Runtime& rt_;
  AdFaultPlan plan_;
  std::string sdkKey_;
  bool initialized_ = false;
  bool initPending_ = false;
  bool inFrame_ = false;
  int consent_ = -1;
  uint64_t lastDisplay_ = 0;
  FullScreenUnit interstitial_, rewarded_;
  BannerUnit banner_;
  Color bannerColor_{1, 1, 1, 1};
  Showing showing_;
  std::vector<Late> late_;
  std::vector<std::function<void()>> held_;
  std::vector<std::thread> threads_;

  Ref<GameObject> root_, interstitialCard_, rewardedCard_, bannerStrip_;
  Ref<Text> interstitialCountdown_, rewardedCountdown_, interstitialCaption_, rewardedCaption_;
  Ref<Image> rewardedProgress_, bannerImage_;
  Ref<Button> interstitialClose_, rewardedClose_;
  Connection interstitialPressed_, rewardedPressed_;
};

// Installs a DesktopAdKit on rt with the plan of LIFESPAN_AD_FAULTS, if any.
DesktopAdKit& useDesktopAdKit(Runtime& rt);

}  // namespace lifespan
