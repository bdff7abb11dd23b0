/*
 * Watches whether the store keeps progress and shows the player a strip while it does not. Each
 * update polls the notice, which compares the store's present problem with the one it remembers,
 * and the rest of the update runs only when that text changed. The strip is built at the first
 * problem, then hidden and shown again as problems end and return.
 */
#include "app/save_notice.h"

#include "platform/core/key_value_store.h"
#include "platform/core/log.h"
#include "platform/core/object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace lifespan {

namespace {
constexpr float kBannerHeight = 56;  // pixels
}  // namespace

std::string persistenceProblem(KeyValueStore& store) {
  // A failing write is named ahead of a memory-only store, so when both hold, the player sees the
  // concrete error.
  std::string error = store.lastWriteError();
  if (!error.empty()) return "progress cannot be saved: " + error;
  if (!store.persistent()) return "progress will not be saved after the game closes (the store is kept in memory)";
  return {};
}

bool SaveNotice::poll(KeyValueStore& store) {
  // Checked every frame: both calls are cheap and allocate nothing while all is well.
  if (store.persistent() && store.lastWriteError().empty()) {
    if (current_.empty()) return false;
    current_.clear();
    return true;
  }
  std::string problem = persistenceProblem(store);
  // Texts are compared, so a different error during an ongoing problem counts as a change and is
  // reported again.
  if (problem == current_) return false;
  current_ = std::move(problem);
  return true;
}

void SaveBanner::update() {
  if (!notice_.poll(rt_.store())) return;
  if (!notice_.current().empty()) {
    Log::warning(notice_.current());
    // Built once at most; strip_ and label_ are set at its end, so this must come before the two
    // uses below.
    if (!strip_) build();
  } else {
    Log::info("progress is being saved again");
  }
  if (Text* t = label_.get()) t->setText(notice_.current());
  if (GameObject* s = strip_.get()) s->setActive(!notice_.current().empty());
}

void SaveBanner::build() {
  rt_.beginBatch();
  GameObject& root = rt_.createObject("SaveNotice");
  rt_.dontDestroyOnLoad(root);
  root.addComponent<Canvas>()->sortingOrder = 950;
  auto* pixels = root.addComponent<CanvasScaler>();
  pixels->uiScaleMode = ScaleMode::ConstantPixelSize;
  pixels->scaleFactor = 1;
  GameObject& strip = rt_.createObject("Strip", &root.transform());
  auto* r = strip.addComponent<RectTransform>();
  // Both anchors sit on the top edge and the pivot is the strip's own top, so it spans the full
  // width and hangs 56 pixels down.
  r->anchorMin = {0, 1};
  r->anchorMax = {1, 1};
  r->pivot = {0.5f, 1};
  r->sizeDelta = {0, kBannerHeight};
  auto* back = strip.addComponent<Image>();
  back->color = {0.55f, 0.12f, 0.1f, 0.9f};
  back->raycastTarget = false;
  GameObject& label = rt_.createObject("Label", &strip.transform());
  auto* lr = label.addComponent<RectTransform>();
  lr->anchorMin = {0, 0};
  lr->anchorMax = {1, 1};
  lr->sizeDelta = {-24, 0};
  auto* t = label.addComponent<Text>();
  t->fontSize = 22;
  t->color = Color::white();
  rt_.endBatch();
  strip_ = Ref<GameObject>(&strip);
  label_ = Ref<Text>(t);
}

}  // namespace lifespan
