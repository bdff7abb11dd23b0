#pragma once
// The screen pieces of the treasure room: the road-to-the-room overlay, the gameplay
// key counter, the entry screen's buttons, the room panel's keys-left display with the
// buttons that appear as keys run out or every chest has paid, and the room's buttons.
// They keep no state beyond references to their scene objects.
#include <vector>

#include "monetization/rewarded_button.h"
#include "platform/tween/ease.h"
#include "platform/ui/button.h"

namespace lifespan {

class Image;
class Text;

class TR_RoadToChestRoomOverlay : public Component {
 public:
  Color _roadStepDisabledColor{0.5f, 0.5f, 0.5f, 1};
  Color _roadStepEnabledColor{1, 1, 1, 1};
  std::vector<Ref<Image>> _roadStepsFill;
  std::vector<Ref<Image>> _trophysEnabled;
  Ref<Image> _finalStepFill;

  void UpdateDisplay(int keyAmount);
  void UpdateDisplayToCurrentKeyAmount();
  void Hide();
  void Show();

  static void bind(ClassBuilder<TR_RoadToChestRoomOverlay>& b);

 protected:
  void awake() override;
  void start() override;
};

// Listens to the key count itself, so the gameplay screen always shows it.
class TR_GameplayKeyDisplayer : public Component {
 public:
  Ref<Text> _currentKeyRecoltedText;
  std::vector<Ref<Image>> _keyIcons;
  std::string _enabledColor;   // sprite of a held key
  std::string _disabledColor;  // sprite of an empty slot

  void UpdateKeyDisplay(int currentKeyNumber);

  static void bind(ClassBuilder<TR_GameplayKeyDisplayer>& b);

 protected:
  void awake() override;
  void onEnable() override;
};

class TR_ManageDisplaying : public Component {
 public:
  static TR_ManageDisplaying* Instance();

  Ref<GameObject> _goToChestRoomButton;
  Ref<GameObject> _rewardedButtonChestRoom;
  Ref<GameObject> _noThanksRewardedChestRoom;
  // The way on when the room is not offered, or is declined (the scene wires it).
  std::vector<WiredCall> _otherwise;

  void EnableChestRoomRewarded();
  void EnableGoToChestRoomButton();
  // End of a level: the entry screen with the entry button when the keys are at the
  // maximum, with the rewarded offer when one key is missing, else the way on.
  void ShowAfterLevel();
  void Decline();

  static void bind(ClassBuilder<TR_ManageDisplaying>& b);

 protected:
  void awake() override;
};

class TR_PannelTreasureRoom_KeyDisplayer : public Component {
 public:
  float _homeButtonScaleUpTime = 0.2f;
  Ease _homeButtonEaseType = Ease::OutBack;
  std::vector<Ref<Image>> _availabeKeys;
  Ref<GameObject> _rewardedButtonMoreKeys;
  Ref<GameObject> _buttonNoThanksMoreKeys;
  Ref<GameObject> _keysRemainingDisplay;
  Ref<GameObject> _homeButton;
  // The room's 3D scenery, shown while the panel is; and what it replaces meanwhile
  // (the game's camera).
  Ref<GameObject> _scenery;
  std::vector<Ref<GameObject>> _hiddenWhileOpen;

  void UpdateKeyDisplay();
  void UpdateRewardedButtonDisplay(int remainingKeys);

  static void bind(ClassBuilder<TR_PannelTreasureRoom_KeyDisplayer>& b);

 protected:
  void awake() override;
  void start() override;
  void onEnable() override;
  void onDisable() override;

 private:
  void showScenery(bool shown);
};

class TR_GoToChestRoomButton : public Component {
 public:
  void Action() {}
  static void bind(ClassBuilder<TR_GoToChestRoomButton>& b);
};

class TR_NoThanksButton : public Component {
 public:
  void Action();
  static void bind(ClassBuilder<TR_NoThanksButton>& b);
};

class TR_HomeButton : public Component {
 public:
  void Action();
  static void bind(ClassBuilder<TR_HomeButton>& b);
};

class TR_GoToChestRoomRewardButton : public RewardedButton {
 public:
  void CollectReward() override;
};

class TR_MoreKeysRewardedButton : public RewardedButton {
 public:
  void CollectReward() override;
};

// A tap on the object (or its children) in the 3D scene: a ray from the main camera
// through the touch point; the first collider hit decides. Presses on screen controls
// never reach it.
class TR_TouchTarget : public Component {
 public:
  std::vector<WiredCall> onTouch;

  // Where the view camera shows the object, in screen pixels from the bottom left
  // ((-1, -1) with no camera or behind it): for scripts that tap it with a real pointer.
  Vec2 screenPoint() const;

  static void bind(ClassBuilder<TR_TouchTarget>& b);

 protected:
  void update() override;
};

}  // namespace lifespan
