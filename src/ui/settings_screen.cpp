/*
 * Stops the game clock while its panel shows: opening remembers the current time scale before
 * setting it to zero, and closing, or being disabled while open, writes it back. The open flag
 * pairs each stop with one restore, and the Escape key is read only while it is set.
 */
#include "ui/settings_screen.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/input/input.h"
#include "ui/ui_controller.h"

namespace lifespan {
namespace {
float fadeDuration() {
  UIController* c = UIController::Instance();
  return c ? c->AnimationDuration : UIController::kDefaultAnimationDuration;
}
}  // namespace

void SettingsScreen::Open() {
  UIPanel* p = panel.get();
  if (!p) {
    Log::error("SettingsScreen: no panel to open");
    return;
  }
  // A second Open would save the scale of 0 set by the first, and Close would then leave the game
  // frozen.
  if (open_) return;
  open_ = true;
  Time& t = runtime().time();
  timeScaleBefore_ = t.timeScale;
  t.timeScale = 0;
  p->Show(fadeDuration());
}

void SettingsScreen::Close() {
  if (!open_) return;
  open_ = false;
  runtime().time().timeScale = timeScaleBefore_;
  if (UIPanel* p = panel.get()) p->Hide(fadeDuration());
}

void SettingsScreen::update() {
  if (open_ && runtime().system<Input>().keyDown("Escape")) Close();
}

// A screen torn down while open (a scene load) must not leave the time stopped.
void SettingsScreen::onDisable() {
  if (open_) {
    open_ = false;
    runtime().time().timeScale = timeScaleBefore_;
  }
}

void SettingsScreen::bind(ClassBuilder<SettingsScreen>& b) {
  b.field("panel", &SettingsScreen::panel)
      .property("isOpen", &SettingsScreen::isOpen)
      .op("Open", &SettingsScreen::Open)
      .op("Close", &SettingsScreen::Close);
}

LIFESPAN_COMPONENT(SettingsScreen)

}  // namespace lifespan
