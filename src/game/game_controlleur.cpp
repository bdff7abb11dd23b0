/*
 * Runs the level's preparation and passes the start, win and loss of a run on to the other
 * controllers. Awake finds the runner's model selector, which start then uses before loading the
 * level and announcing that it is ready. The finish line found at start is kept for the win. A
 * missing GameManager is tolerated in all three turning points.
 */
#include "game/game_controlleur.h"

#include "game/camera_controlleur.h"
#include "game/game_manager.h"
#include "game/level_manager.h"
#include "game/model_selector.h"
#include "game/player_controlleur.h"
#include "game/theme_manager.h"
#include "game/time_counter.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/fx/feedback_player.h"

namespace lifespan {

namespace {
struct GameControlleurStatics {
  Event<> onLevelPrepared;
};
}  // namespace

// The event is held in the current runtime's statics, not in a scene object, so a subscription
// does not depend on this controller's lifetime.
Event<>& GameControlleur::OnLevelPrepared() { return Runtime::current().statics<GameControlleurStatics>().onLevelPrepared; }

void GameControlleur::awake() {
  if (PlayerControlleur* p = playerControlleur.get())
    modelSelector = Ref<ModelSelector>(p->gameObject().getComponent<ModelSelector>());
}

void GameControlleur::start() {
  if (ModelSelector* m = modelSelector.get()) {
    m->GetData();
    m->ShowModelInGame();
  } else {
    Log::error("GameControlleur: the runner has no ModelSelector");
  }
  // The scene must hold a LevelManager and a ThemeManager, as both are used without a check. The
  // event comes last so that its listeners run after the level, spline and theme calls.
  LevelManager* levels = LevelManager::Instance();
  currentFinishLine = Ref<FinishLine>(levels->GetLevelFinishLine());
  levels->LoadLevel();
  levels->SetupSpline();
  ThemeManager::Instance()->ApplyTheme();
  // The advertising controller listens and asks for an interstitial; without one
  // the level starts with none.
  OnLevelPrepared().raise();
}

void GameControlleur::StartGame() {
  if (GameManager* gm = GameManager::Instance()) gm->StartSession();
  if (PlayerControlleur* p = playerControlleur.get()) p->StartGame();
  // The timer starts even when there is no GameManager or runner.
  TimeCounter::StartTimer();
}

void GameControlleur::WinGame() {
  if (FinishLine* f = currentFinishLine.get()) f->HideModelFinishLine();
  if (GameManager* gm = GameManager::Instance()) gm->LevelSuccess();
  // Unlike the finish line and the GameManager, the camera rig is required here.
  CameraControlleur* camera = CameraControlleur::Instance();
  if (FeedbackPlayer* fb = camera->cameraWinFB.get()) fb->PlayFeedbacks();
  camera->FinalCameraMovement();
}

void GameControlleur::LoseGame() {
  if (GameManager* gm = GameManager::Instance()) gm->GameOver();
}

void GameControlleur::bind(ClassBuilder<GameControlleur>& b) {
  b.field("playerControlleur", &GameControlleur::playerControlleur)
      .op("StartGame", &GameControlleur::StartGame)
      .op("WinGame", &GameControlleur::WinGame)
      .op("LoseGame", &GameControlleur::LoseGame);
}

LIFESPAN_COMPONENT(GameControlleur)

}  // namespace lifespan
