#pragma once
// A small scene with the advertising controller, a coin button, a placeholder button
// and the screens' loading lock, on an ad kit of the test's choice; the ad settings
// are written to the test's data directory.
#include <string>

#include "monetization/monetization_manager.h"
#include "monetization/rewarded_buttons.h"
#include "platform/kits/ad_kit.h"
#include "platform/core/event_log.h"
#include "platform/kits/recording_ad_kit.h"
#include "platform/core/key_value_store.h"
#include "platform/store/text_files.h"
#include "shop/currency_manager.h"
#include "support/runtime_test.h"
#include "ui/ui_controller.h"

namespace lifespan::testing {

inline const std::string kTestSdkKey(86, 'k');

inline std::string adSettingsJson(const std::string& key = kTestSdkKey, const std::string& interstitial = "unit-i",
                                  const std::string& rewarded = "unit-r", const std::string& banner = "unit-b") {
  return R"({"TEST_SDK_KEY":")" + key + R"(","TEST_INTERSTITIAL":")" + interstitial + R"(","TEST_REWARDED":")" +
         rewarded + R"(","TEST_BANNER":")" + banner + R"("})";
}

class AdsTest : public RuntimeTest {
 protected:
  static constexpr float kDt = 1.0f / 60;

  // Installs `kit` (the recording one unless another is given), writes the settings
  // and loads the scene; its first frame has not run.
  void open(const std::string& settings = adSettingsJson(), std::shared_ptr<AdKit> kit = nullptr) {
    if (!kit) kit = recording_ = std::make_shared<RecordingAdKit>();
    rt.system<AdService>().setKit(kit);
    rt.files().writeAtomic("ads.json", settings);
    rt.setSceneList({{"Ads", fixture("monetization/ads.json")}});
    reload();
  }
  void reload() {
    ASSERT_TRUE(rt.loadScene(0));
    rt.flushPendingLoad();
  }
  RecordingAdKit& kit() { return *recording_; }
  MonetizationManager& ads() { return *MonetizationManager::Instance(); }
  bool locked() { return rt.find("Canvas/Lock")->activeSelf(); }
  int coins() { return CurrencyManager::Instance()->totalCurrency; }
  GameObject& coinButton() { return *rt.find("Canvas/Screen/Coins"); }
  void step(int n = 1) { frames(n, kDt); }
  // Starts the kit as far as the rewarded ad being ready.
  void startReady() {
    step();
    kit().onSdkInitialized.raise(AdKitConfiguration{ConsentDialogState::DoesNotApply});
    kit().rewardedReady = true;
    kit().interstitialReady = true;
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (auto& e : EventLog::take()) out.push_back(e.dump());
    return out;
  }
  static int count(const std::vector<std::string>& all, const std::string& part) {
    int n = 0;
    for (auto& e : all) n += e.find(part) != std::string::npos;
    return n;
  }

  std::shared_ptr<RecordingAdKit> recording_;
};

}  // namespace lifespan::testing
