#pragma once
// The scene's game controller: prepares the level at start and is the single entry
// for the three turning points of a run.
#include "game/scene_singleton.h"

namespace lifespan {

class PlayerControlleur;
class ModelSelector;
class FinishLine;

class GameControlleur : public SceneSingleton<GameControlleur> {
 public:
  Ref<PlayerControlleur> playerControlleur;

  // Raised at the end of the level's preparation, where the level start asks the
  // advertising controller for an interstitial. Class-level, so it outlives loads.
  static Event<>& OnLevelPrepared();

  void StartGame();
  void WinGame();
  void LoseGame();

  static void bind(ClassBuilder<GameControlleur>& b);

 protected:
  void awake() override;
  void start() override;

 private:
  Ref<ModelSelector> modelSelector;
  Ref<FinishLine> currentFinishLine;
};

}  // namespace lifespan
