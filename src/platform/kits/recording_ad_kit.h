#pragma once
// An ad kit for tests: it records every call, in order, and does only what the test
// scripts. Readiness is set per ad kind; a show succeeds when that kind is ready,
// numbers the display and makes the kind not ready. Notifications are raised by the
// test through the public events (or raiseOnLoop, from any thread).
#include <string>
#include <vector>

#include "platform/kits/ad_kit.h"

namespace lifespan {

class RecordingAdKit final : public AdKit {
 public:
  void setSdkKey(const std::string& key) override { calls_.push_back("setSdkKey " + maskSecret(key)); }
  void initializeSdk() override { calls_.push_back("initializeSdk"); }
  void setHasUserConsent(bool c) override {
    calls_.push_back(std::string("setHasUserConsent ") + (c ? "true" : "false"));
    consent_ = c ? 1 : 0;
  }
  void loadInterstitial(const std::string& u) override { calls_.push_back("loadInterstitial " + u); }
  bool isInterstitialReady(const std::string&) const override { return interstitialReady; }
  uint64_t showInterstitial(const std::string& u) override {
    calls_.push_back("showInterstitial " + u);
    if (!interstitialReady) return 0;
    interstitialReady = false;
    return ++lastDisplay_;
  }
  void loadRewarded(const std::string& u) override { calls_.push_back("loadRewarded " + u); }
  bool isRewardedReady(const std::string&) const override { return rewardedReady; }
  uint64_t showRewarded(const std::string& u) override {
    calls_.push_back("showRewarded " + u);
    if (!rewardedReady) return 0;
    rewardedReady = false;
    return ++lastDisplay_;
  }
  void createBanner(const std::string& u, BannerPosition p) override {
    calls_.push_back("createBanner " + u + (p == BannerPosition::BottomCenter ? " bottom" : " top"));
  }
  void setBannerBackgroundColor(const std::string& u, Color) override { calls_.push_back("setBannerBackgroundColor " + u); }
  void showBanner(const std::string& u) override { calls_.push_back("showBanner " + u); }
  void hideBanner(const std::string& u) override { calls_.push_back("hideBanner " + u); }

  bool interstitialReady = false;
  bool rewardedReady = false;

  const std::vector<std::string>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }
  // Calls of this name (the text before the first space).
  int count(const std::string& name) const {
    int n = 0;
    for (auto& c : calls_) n += c.substr(0, c.find(' ')) == name;
    return n;
  }
  // -1 until a consent flag was passed, else 0 or 1.
  int consent() const { return consent_; }
  uint64_t lastDisplay() const { return lastDisplay_; }

 private:
  std::vector<std::string> calls_;
  int consent_ = -1;
  uint64_t lastDisplay_ = 0;
};

}  // namespace lifespan
