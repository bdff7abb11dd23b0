#pragma once
// Frame-phase dispatcher: anything may hook one of the engine's phases through the
// scene's GameLoopManager instead of being a component itself.
#include <functional>

#include "game/scene_singleton.h"
#include "platform/core/event.h"

namespace lifespan {

// One phase's handlers. A key is registered at most once: adding it again moves its
// handler to the end.
class LoopEvent {
 public:
  void add(const HandlerKey& key, std::function<void()> handler) { event_.add(key, std::move(handler)); }
  void remove(const HandlerKey& key) { event_.remove(key); }
  size_t count() const { return event_.count(); }

 private:
  friend class GameLoopManager;
  void raise() { event_.raise(); }
  Event<> event_;
};

class GameLoopManager : public SceneSingleton<GameLoopManager> {
 public:
  LoopEvent& StartLoop_1() { return _startLoop_1; }
  LoopEvent& StartLoop_2() { return _startLoop_2; }
  LoopEvent& GameLoop() { return _gameLoop; }
  LoopEvent& SecondGameLoop() { return _secondGameLoop; }
  LoopEvent& FixedGameLoop() { return _fixedGameLoop; }
  LoopEvent& LateGameLoop() { return _lateGameLoop; }
  LoopEvent& ManagerLoop() { return _managerLoop; }

 protected:
  void start() override;
  void update() override;
  void fixedUpdate() override;
  void lateUpdate() override;

 private:
  LoopEvent _startLoop_1;
  LoopEvent _startLoop_2;
  LoopEvent _gameLoop;
  LoopEvent _secondGameLoop;
  LoopEvent _fixedGameLoop;
  LoopEvent _lateGameLoop;
  LoopEvent _managerLoop;
};

}  // namespace lifespan
