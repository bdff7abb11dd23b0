/*
 * Brings an ad kit's notifications to the frame loop, whichever thread raised them. Other threads
 * append to queued_ under the mutex, and AdService::beginFrame() has them run in that order
 * between the kit's beginFrame() and frame().
 */
#include "platform/kits/ad_kit.h"

namespace lifespan {

// The constructing thread counts as the frame loop's, so a kit must be made there.
AdKit::AdKit() : loopThread_(std::this_thread::get_id()) {}
AdKit::~AdKit() = default;

void AdKit::raiseOnLoop(std::function<void()> raise) {
  if (onLoopThread()) {
    raiseNow(raise);
    return;
  }
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(raise));
}

void AdKit::raiseNow(const std::function<void()>& raise) {
  // A count keeps raising() true when one raise runs inside another.
  ++raising_;
  raise();
  --raising_;
}

void AdKit::deliverQueued() {
  {
    std::lock_guard lock(mutex_);
    if (queued_.empty()) return;
    // The swap lets handlers run after the mutex is released, so other threads can queue
    // meanwhile.
    delivering_.swap(queued_);
  }
  // A handler may queue more (from another thread); those wait for the next frame.
  for (auto& raise : delivering_) raiseNow(raise);
  delivering_.clear();
}

AdService::AdService(Runtime& rt) : KitService(rt) {
  sceneLoaded_ = rt.onSceneLoaded.subscribe([this] { kit_->sceneLoaded(); });
}

void AdService::beginFrame() {
  // Keeps the kit alive through its own frame even if a handler replaces it.
  std::shared_ptr<AdKit> kit = kit_;
  kit->beginFrame();
  kit->deliverQueued();
  kit->frame();
}

AdKit& adKit() { return Runtime::current().system<AdService>().kit(); }

bool wellFormedSdkKey(std::string_view key) {
  if (key.size() != 86) return false;
  for (char c : key) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string maskSecret(std::string_view secret) {
  if (secret.empty()) return "(empty)";
  std::string length = " (" + std::to_string(secret.size()) + " characters)";
  // Four characters would reveal over a third of so short a value.
  if (secret.size() < 12) return "..." + length;
  return std::string(secret.substr(0, 4)) + "..." + length;
}

}  // namespace lifespan
