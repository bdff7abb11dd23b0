#pragma once
// The session of one level: its state and score, the class-level events other parts
// listen to, the screens of each turning point, the end-of-run haptics and the
// progression analytics.
#include "platform/core/event.h"
#include "platform/core/registry_fwd.h"

namespace lifespan {

enum class GameState : int32_t {
  INITIAL_STATE = 0,
  IN_GAME = 1,
  IN_GAME_REVIVED = 2,
  GAME_OVER = 3,
  LEVEL_SUCCESS = 4,
  ASK_REVIVE = 5,
};
LIFESPAN_ENUM(GameState, {"INITIAL_STATE", 0}, {"IN_GAME", 1}, {"IN_GAME_REVIVED", 2}, {"GAME_OVER", 3},
              {"LEVEL_SUCCESS", 4}, {"ASK_REVIVE", 5});

using GameStartedDelegate = Event<>;
using ScoreChangedDelegate = Event<int>;

class GameManager : public Component {
 public:
  // Class-level: they outlive the scene, so subscribers leave when they are destroyed.
  static GameStartedDelegate& OnGameStarted();
  static GameStartedDelegate& OnGameEnded();
  static ScoreChangedDelegate& OnScoreUpdate();
  // The manager of the current scene; the last one created wins, never cleared.
  static GameManager* Instance();

  GameState CurrentGameState = GameState::INITIAL_STATE;

  bool InGame() const { return CurrentGameState == GameState::IN_GAME; }
  int CurrentScore() const { return m_CurrentScore; }
  void setCurrentScore(int score) { m_CurrentScore = score; }

  void StartSession();
  void LevelSuccess();
  void GameOver();
  void Revive() {}
  virtual void Retry();
  virtual void AddScore(int i);

  static void bind(ClassBuilder<GameManager>& b);

 protected:
  void awake() override;
  void TriggerGameEnded();

 private:
  int m_CurrentScore = 0;
};

}  // namespace lifespan
