/*
 * Keeps the count of held keys and announces its changes through class-level events that the
 * treasure screens listen to. The count is read from the store in start and then lives in memory;
 * AddKey changes only that copy, while UseKey also writes it back. Closing the room reloads the
 * scene, so the next manager starts from whatever was last stored.
 */
#include "treasure/tr_key_manager.h"

#include <algorithm>

#include "platform/core/key_value_store.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "ui/ui_controller.h"

namespace lifespan {

namespace {
struct KeyStatics {
  Event<> onKeyUsed;
  Event<> onChestRoomOpened;
  Event<> onChestRoomClosed;
};
KeyStatics& statics() { return Runtime::current().statics<KeyStatics>(); }
}  // namespace

Event<>& TR_KeyManager::OnKeyUsedEvent() { return statics().onKeyUsed; }
Event<>& TR_KeyManager::OnChestRoomOpenedEvent() { return statics().onChestRoomOpened; }
Event<>& TR_KeyManager::OnChestRoomClosedEvent() { return statics().onChestRoomClosed; }

void TR_KeyManager::start() {
  _currentKeyNumber = runtime().store().getInt(CURRENT_TREASURE_KEY_NUMBER_KEY, 0);
}

// With 2 keys held and a maximum of 3, a grant of 3 gives 5 and is cut to 3. At the maximum
// already, listeners get no event; otherwise a gain is announced by the same event as spending.
void TR_KeyManager::AddKey(int keysToAdd) {
  if (_currentKeyNumber >= _maxKeyNumber) {
    Log::error("Can't add more key : current key number would be higher than max key number");
    return;
  }
  // In 64 bits, so a huge grant caps instead of wrapping round.
  long long sum = (long long)_currentKeyNumber + keysToAdd;
  _currentKeyNumber = int(std::clamp<long long>(sum, 0, _maxKeyNumber));
  OnKeyUsedEvent().raise();
}

void TR_KeyManager::UseKey() {
  if (_currentKeyNumber <= 0) {
    Log::error("Can't use any key : current key number = 0");
    return;
  }
  --_currentKeyNumber;
  OnKeyUsedEvent().raise();
  SaveKeyCount();
}

void TR_KeyManager::SaveKeyCount() { runtime().store().setInt(CURRENT_TREASURE_KEY_NUMBER_KEY, _currentKeyNumber); }

void TR_KeyManager::OpenChestRoom() {
  // The panel comes first because its key display ignores events while inactive. For a player
  // already at the maximum AddKey raises none, and the panel relies on the icons lit in its
  // onEnable.
  if (UIController* ui = UIController::Instance()) ui->ShowPanelInstantly(UIPanelName::TREASURE_ROOM, true);
  OnChestRoomOpenedEvent().raise();
  AddKey(3);
}

void TR_KeyManager::CloseChestRoom() { (void)runtime().reloadActiveScene(); }  // a failure is logged

void TR_KeyManager::bind(ClassBuilder<TR_KeyManager>& b) {
  using K = TR_KeyManager;
  b.field("_maxKeyNumber", &K::_maxKeyNumber)
      .property("MaxKeyNumber", &K::MaxKeyNumber)
      .property("CurrentKeyNumber", &K::CurrentKeyNumber)
      .property("HasKeyLeft", &K::HasKeyLeft)
      .property("canOpenChestRoom", &K::canOpenChestRoom)
      .op("AddKey", &K::AddKey)
      .op("UseKey", &K::UseKey)
      .op("SaveKeyCount", &K::SaveKeyCount)
      .op("OpenChestRoom", &K::OpenChestRoom)
      .op("CloseChestRoom", &K::CloseChestRoom);
}

void TR_Key::RecoltKey() {
  KeyRecoltedAnimation();
  // A key met at the maximum adds nothing but still disappears.
  TR_KeyManager::Instance()->AddKey(1);
  // Taken: the key leaves the road, so it is neither seen nor picked up twice.
  gameObject().setActive(false);
}

void TR_Key::KeyRecoltedAnimation() { Log::error("Play Key Recolted Animation"); }

void TR_Key::bind(ClassBuilder<TR_Key>& b) {
  b.op("RecoltKey", &TR_Key::RecoltKey).op("KeyRecoltedAnimation", &TR_Key::KeyRecoltedAnimation);
}

LIFESPAN_COMPONENT(TR_KeyManager)
LIFESPAN_COMPONENT(TR_Key)

}  // namespace lifespan
