/*
 * Forwards each engine phase to its handler lists, one list after another in a fixed order.
 */
#include "game/game_loop_manager.h"
#include "platform/core/registry.h"

namespace lifespan {

void GameLoopManager::start() {
  _startLoop_1.raise();
  _startLoop_2.raise();
}

// Handlers in _managerLoop run after those of both game loops in the same frame.
void GameLoopManager::update() {
  _gameLoop.raise();
  _secondGameLoop.raise();
  _managerLoop.raise();
}

void GameLoopManager::fixedUpdate() { _fixedGameLoop.raise(); }

void GameLoopManager::lateUpdate() { _lateGameLoop.raise(); }

LIFESPAN_COMPONENT(GameLoopManager)

}  // namespace lifespan
