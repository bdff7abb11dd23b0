#pragma once
// The mystery panel: the wrapped gift, the percentage label and the filling gauge, the
// continue, unlock and no-thanks buttons with their pop-ins, and the three-step reveal
// (the parcel shakes, stretches and vanishes under confetti as the gift is given).
#include <string>

#include "platform/core/registry_fwd.h"

namespace lifespan {

class Image;
class ParticleSystem;
class Text;

class MysteryItemPannel : public Component {
 public:
  Ref<GameObject> _continueButton;
  Ref<GameObject> _unlockMysteryUnlockableButton;
  Ref<GameObject> _noThanksButton;
  Ref<Text> _mysteryItemPercentage;
  Ref<GameObject> _mysteryImage;
  Ref<GameObject> _previewImage;
  Ref<Image> _mysteryFillingImage;
  Ref<ParticleSystem> _confettiParticles;
  // Played as the parcel bursts and the gift shows (empty: none).
  std::string _revealSound = "gift_reveal";

  GameObject* ContinueButton() const { return _continueButton.get(); }
  GameObject* UnlockMysteryUnlockableButton() const { return _unlockMysteryUnlockableButton.get(); }
  GameObject* NoThanksButton() const { return _noThanksButton.get(); }
  Text* MysteryItemPercentage() const { return _mysteryItemPercentage.get(); }
  GameObject* MysteryImage() const { return _mysteryImage.get(); }
  GameObject* PreviewImage() const { return _previewImage.get(); }
  Image* MysteryFillingImage() const { return _mysteryFillingImage.get(); }

  void ResetButtonScale();
  void SetPercentageText(const std::string& text);
  void SetGiftFillAmount(float amount);
  void DisplayUnlockButtons();
  void DisplayContinueButton();
  void PlayMysteryGiftUnlockSequence();
  void UnlockSequencePartOne();
  void UnlockSequencePartTwo();
  void UnlockSequencePartThree();
  void Hide();

  static void bind(ClassBuilder<MysteryItemPannel>& b);
};

}  // namespace lifespan
