#pragma once
// Keys, the currency of the treasure room: picked up one at a time in levels, capped
// at a maximum, kept under "CurrentTreasureKeyNumber". Holding the maximum qualifies
// for the room; each chest opened spends one.
#include "game/scene_singleton.h"
#include "platform/core/event.h"

namespace lifespan {

class TR_KeyManager : public SceneSingleton<TR_KeyManager> {
 public:
  static constexpr const char* CURRENT_TREASURE_KEY_NUMBER_KEY = "CurrentTreasureKeyNumber";

  // Class-level: they outlive a scene reload, so subscribers leave when destroyed.
  static Event<>& OnKeyUsedEvent();
  static Event<>& OnChestRoomOpenedEvent();
  static Event<>& OnChestRoomClosedEvent();

  int _maxKeyNumber = 0;

  int MaxKeyNumber() const { return _maxKeyNumber; }
  int CurrentKeyNumber() const { return _currentKeyNumber; }
  bool HasKeyLeft() const { return _currentKeyNumber > 0; }
  bool canOpenChestRoom() const { return _currentKeyNumber >= _maxKeyNumber; }

  // Capped at the maximum; not stored (UseKey or SaveKeyCount store it).
  void AddKey(int keysToAdd);
  void UseKey();
  void SaveKeyCount();
  void OpenChestRoom();
  void CloseChestRoom();

  static void bind(ClassBuilder<TR_KeyManager>& b);

 protected:
  void start() override;

 private:
  int _currentKeyNumber = 0;
};

// On a key pick-up in a level; the scene wires the runner's entry to RecoltKey.
class TR_Key : public Component {
 public:
  void RecoltKey();
  void KeyRecoltedAnimation();

  static void bind(ClassBuilder<TR_Key>& b);
};

}  // namespace lifespan
