#pragma once
// The social-network service: started once per launch with the app's identifier, told
// when the app is activated, and covering the game with screens of its own now and
// then, which it announces through the visibility callback (false while the game is
// hidden). Callbacks run on the frame loop, in a frame after the call that caused them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/runtime.h"
#include "platform/kits/kit_service.h"

namespace lifespan {

class SocialKit {
 public:
  virtual ~SocialKit() = default;
  virtual bool IsInitialized() const = 0;
  virtual void Init(const std::string& appId, std::function<void()> onInitComplete,
                    std::function<void(bool isGameShown)> onVisibility) = 0;
  virtual void ActivateApp() = 0;
  // Shows the service's own screen over the game, where it has one.
  virtual void showOwnScreen() {}
  virtual void frame() {}
};

// A service that never starts: its init-complete callback comes with it still down.
class NullSocialKit final : public SocialKit {
 public:
  bool IsInitialized() const override { return false; }
  void Init(const std::string&, std::function<void()> done, std::function<void(bool)>) override { done_ = std::move(done); }
  void ActivateApp() override {}
  void frame() override {
    if (auto d = std::move(done_)) d();
  }

 private:
  std::function<void()> done_;
};

class SocialService final : public KitService<SocialKit, NullSocialKit> {
 public:
  static constexpr int kOrder = 23;
  using KitService::KitService;
};

SocialKit& socialKit();

// The desktop service: starts at once and has a friends screen of its own,
// "SocialKit/Screen", closed with its Close button.
class DesktopSocialKit final : public SocialKit {
 public:
  explicit DesktopSocialKit(Runtime& rt);
  bool IsInitialized() const override { return initialized_; }
  void Init(const std::string& appId, std::function<void()> onInitComplete,
            std::function<void(bool)> onVisibility) override;
  void ActivateApp() override;
  void showOwnScreen() override;
  void frame() override;
  bool screenShown() const;

 private:
  void close();

  Runtime& rt_;
  bool initialized_ = false;
  std::function<void(bool)> visibility_;
  std::vector<std::function<void()>> next_;
  Ref<GameObject> screen_;
  Connection closePressed_;
};

DesktopSocialKit& useDesktopSocialKit(Runtime& rt);

}  // namespace lifespan
