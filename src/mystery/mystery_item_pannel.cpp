/*
 * Drives the visuals of the mystery panel. The buttons are reset to scale zero and popped in by
 * tweens when MysteryManager decides which to show. The reveal is a chain in which a step's tween
 * completion starts the next, and the last step calls back into MysteryManager to give the gift,
 * so a MysteryManager must exist before the reveal is played.
 */
#include "mystery/mystery_item_pannel.h"

#include "mystery/mystery_manager.h"
#include "platform/audio/audio.h"
#include "platform/core/registry.h"
#include "platform/fx/particle_system.h"
#include "platform/tween/tween.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "settings/vibration_manager.h"

namespace lifespan {

namespace {
// Tweens still running on the button are cancelled first, so a pop-in and a shrink never compete
// for its scale. Ease::OutBack overshoots the target a little before settling, which gives the
// pop.
void popTo(const Ref<GameObject>& button, float scale, float seconds) {
  GameObject* b = button.get();
  if (!b) return;
  tweens().cancelAll(*b);
  tweens().scale(*b, scale, seconds).ease(Ease::OutBack);
}

// Wraps a step for use as a tween's completion. It holds a Ref rather than the raw pointer, so if
// the panel is destroyed while the tween runs, the step is skipped.
template <class F>
std::function<void()> then(MysteryItemPannel* p, F f) {
  Ref<MysteryItemPannel> self(p);
  return [self, f] {
    if (MysteryItemPannel* live = self.get()) f(*live);
  };
}
}  // namespace

void MysteryItemPannel::ResetButtonScale() {
  for (const Ref<GameObject>* b : {&_continueButton, &_unlockMysteryUnlockableButton, &_noThanksButton})
    if (GameObject* o = b->get()) o->transform().setLocalScale(Vec3(0));
}

void MysteryItemPannel::SetPercentageText(const std::string& text) {
  if (Text* t = _mysteryItemPercentage.get()) t->setText(text);
}

void MysteryItemPannel::SetGiftFillAmount(float amount) {
  if (Image* i = _mysteryFillingImage.get()) i->setFillAmount(amount);
}

void MysteryItemPannel::DisplayUnlockButtons() {
  popTo(_unlockMysteryUnlockableButton, 1, 0.3f);
  popTo(_noThanksButton, 1, 0.3f);
  if (Text* t = _mysteryItemPercentage.get()) t->gameObject().setActive(false);
}

void MysteryItemPannel::DisplayContinueButton() {
  popTo(_continueButton, 1, 0.3f);
  popTo(_noThanksButton, 0, 0.2f);
}

void MysteryItemPannel::PlayMysteryGiftUnlockSequence() { UnlockSequencePartOne(); }

void MysteryItemPannel::UnlockSequencePartOne() {
  GameObject* parcel = _mysteryImage.get();
  // Without a parcel there is nothing to animate, but the gift must still be given, so the
  // sequence jumps to its last step.
  if (!parcel) {
    UnlockSequencePartThree();
    return;
  }
  Vec3 at = parcel->transform().localPosition();
  tweens().moveLocalX(*parcel, at.x - 10, 0.02f).pingPong(5);
  // The two shakes have the same length and repeat count, so only one carries the completion; on
  // both, the next step would run twice.
  tweens().moveLocalY(*parcel, at.y + 10, 0.02f).pingPong(5).onComplete(then(this, [](MysteryItemPannel& p) {
    p.UnlockSequencePartTwo();
  }));
  MysteryManager::Instance()->LaunchLoopingVibrations(0.2f, 0.04f);
}

void MysteryItemPannel::UnlockSequencePartTwo() {
  GameObject* parcel = _mysteryImage.get();
  if (!parcel) return;
  tweens().scaleX(*parcel, 0.5f, 0.5f).ease(Ease::OutSine);
  tweens().scaleY(*parcel, 1.25f, 0.5f).ease(Ease::OutSine).onComplete(then(this, [](MysteryItemPannel& p) {
    p.UnlockSequencePartThree();
  }));
}

// The visuals are optional here; the call to the manager is the part that unlocks the gift, and it
// comes before the continue button lets the player move on.
void MysteryItemPannel::UnlockSequencePartThree() {
  if (GameObject* parcel = _mysteryImage.get()) tweens().scale(*parcel, 0.0f, 0.1f);
  if (GameObject* preview = _previewImage.get()) preview->setActive(true);
  if (ParticleSystem* confetti = _confettiParticles.get()) {
    confetti->gameObject().setActive(true);
    confetti->Play();
  }
  MysteryManager::Instance()->OnGiftOpenedSequenceEnded();
  VibrationManager::VibrateSuccess();
  if (!_revealSound.empty()) runtime().system<Audio>().play(_revealSound);
  DisplayContinueButton();
}

void MysteryItemPannel::Hide() { gameObject().setActive(false); }

void MysteryItemPannel::bind(ClassBuilder<MysteryItemPannel>& b) {
  using P = MysteryItemPannel;
  b.field("_continueButton", &P::_continueButton)
      .field("_unlockMysteryUnlockableButton", &P::_unlockMysteryUnlockableButton)
      .field("_noThanksButton", &P::_noThanksButton)
      .field("_mysteryItemPercentage", &P::_mysteryItemPercentage)
      .field("_mysteryImage", &P::_mysteryImage)
      .field("_previewImage", &P::_previewImage)
      .field("_mysteryFillingImage", &P::_mysteryFillingImage)
      .field("_confettiParticles", &P::_confettiParticles)
      .field("_revealSound", &P::_revealSound)
      .op("ResetButtonScale", &P::ResetButtonScale)
      .op("SetPercentageText", &P::SetPercentageText)
      .op("SetGiftFillAmount", &P::SetGiftFillAmount)
      .op("DisplayUnlockButtons", &P::DisplayUnlockButtons)
      .op("DisplayContinueButton", &P::DisplayContinueButton)
      .op("PlayMysteryGiftUnlockSequence", &P::PlayMysteryGiftUnlockSequence)
      .op("Hide", &P::Hide);
}

LIFESPAN_COMPONENT(MysteryItemPannel)

}  // namespace lifespan
