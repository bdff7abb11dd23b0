/*
 * Runs one level's session from its start to a win or a loss: each turning point sets
 * CurrentGameState, shows a panel, reports progression analytics and raises a class-level event.
 * StartSession comes first, then LevelSuccess or GameOver. Both endings raise the same
 * OnGameEnded, so a listener tells them apart by CurrentGameState, which is set before the raise.
 * The events and the instance sit in statics held by the runtime, outside the component.
 */
#include "game/game_manager.h"

#include "game/level_manager.h"
#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/kits/analytics.h"
#include "settings/vibration_manager.h"
#include "ui/ui_controller.h"

namespace lifespan {

namespace {
struct GameManagerStatics {
  GameStartedDelegate onGameStarted;
  GameStartedDelegate onGameEnded;
  ScoreChangedDelegate onScoreUpdate;
  Ref<GameManager> instance;
};
GameManagerStatics& statics() { return Runtime::current().statics<GameManagerStatics>(); }

// The level manager if the scene has one; the lookup never reports it absent, but a
// manager that was never placed would be created empty, which is as good as none.
LevelManager* levelManager() { return LevelManager::Instance(); }

// Without a UIController the miss is only logged, so the caller's state change, analytics and
// event still go through.
void showPanel(UIPanelName name) {
  if (UIController* ui = UIController::Instance()) ui->ShowPanel(name);
  else Log::error("UIController instance is NULL. Please setup a UIController in the scene");
}
}  // namespace

GameStartedDelegate& GameManager::OnGameStarted() { return statics().onGameStarted; }
GameStartedDelegate& GameManager::OnGameEnded() { return statics().onGameEnded; }
ScoreChangedDelegate& GameManager::OnScoreUpdate() { return statics().onScoreUpdate; }
GameManager* GameManager::Instance() { return statics().instance.get(); }

void GameManager::awake() {
  CurrentGameState = GameState::INITIAL_STATE;
  // The time scale belongs to the runtime, not to this scene; a pause may have left it at 0, so a
  // new manager puts it back to 1.
  runtime().time().timeScale = 1;
  runtime().time().targetFrameRate = 60;
  statics().instance = Ref<GameManager>(this);
}

void GameManager::StartSession() {
  Log::info("STARTING THE SESSION");
  // A second call during a run ends here, so the event and the Start report come once per run.
  // Only IN_GAME is refused; a call from an ended state begins a new session.
  if (CurrentGameState == GameState::IN_GAME) return;
  CurrentGameState = GameState::IN_GAME;
  OnGameStarted().raise();
  showPanel(UIPanelName::GAMEPLAY);
  GameplayEvents::NewProgressionEvent(ProgressionStatus::Start, levelString(levelManager()->CurrentLevelIndex, 2));
}

void GameManager::LevelSuccess() {
  showPanel(UIPanelName::LEVEL_SUCCESS);
  CurrentGameState = GameState::LEVEL_SUCCESS;
  LevelManager* levels = levelManager();
  // Has to come before LevelUp, which advances CurrentLevelIndex: winning level 4 reports 4 and
  // then stores 5.
  GameplayEvents::NewProgressionEvent(ProgressionStatus::Complete, levelString(levels->CurrentLevelIndex, 3));
  if (levels) levels->LevelUp();
  VibrationManager::VibrateSuccess();
  // Raised last, so listeners find the new state and the raised level number already in place.
  OnGameEnded().raise();
}

void GameManager::GameOver() {
  LevelManager* levels = levelManager();
  GameplayEvents::NewProgressionEvent(ProgressionStatus::Fail, levelString(levels->CurrentLevelIndex, 3));
  showPanel(UIPanelName::GAME_OVER);
  CurrentGameState = GameState::GAME_OVER;
  VibrationManager::VibrateFailure();
  OnGameEnded().raise();
  AttributionParams params;
  if (levels) params.emplace_back("af_levelIndex", std::to_string(levels->CurrentLevelIndex));
  Attribution::SendEvent("af_Progress_LevelFailed", params);
}

void GameManager::Retry() {
  // Set before the reload, so that time runs on even if the reload fails and the level stays.
  runtime().time().timeScale = 1;
  (void)runtime().reloadActiveScene();  // a failure is logged; the level stays
}

void GameManager::AddScore(int i) {
  // The sum stops at the int limits instead of wrapping. Listeners receive the new total, not the
  // step: 40 plus 5 raises 45.
  m_CurrentScore = saturatingAdd(m_CurrentScore, i);
  OnScoreUpdate().raise(m_CurrentScore);
}

// Lets a derived class announce the end without touching the state, the panel or the analytics.
void GameManager::TriggerGameEnded() { OnGameEnded().raise(); }

void GameManager::bind(ClassBuilder<GameManager>& b) {
  b.field("CurrentGameState", &GameManager::CurrentGameState)
      .property("InGame", &GameManager::InGame)
      .property("CurrentScore", &GameManager::CurrentScore,
                &GameManager::setCurrentScore)
      .op("StartSession", &GameManager::StartSession)
      .op("LevelSuccess", &GameManager::LevelSuccess)
      .op("GameOver", &GameManager::GameOver)
      .op("Revive", &GameManager::Revive)
      .op("Retry", &GameManager::Retry)
      .op("AddScore", &GameManager::AddScore);
}

LIFESPAN_COMPONENT(GameManager)

}  // namespace lifespan
