#pragma once
// The player's progress as one stored, 1-based level number, mapped onto the levels
// present in the scene (wrapping past the last one), and the small components around
// a level: its data, its finish line, the start-on-press, the road map and the
// developer keys.
#include <string>
#include <vector>

#include "game/scene_singleton.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace lifespan {

class SplinePath;
class ModelSelector;

class FinishLine : public Component {
 public:
  Ref<GameObject> modelFinishLine;
  void HideModelFinishLine();
  static void bind(ClassBuilder<FinishLine>& b);
};

class LevelData : public Component {
 public:
  Ref<SplinePath> levelSpline;
  Ref<FinishLine> levelFinishLine;
  static void bind(ClassBuilder<LevelData>& b);
};

class LevelManager : public SceneSingleton<LevelManager> {
 public:
  static constexpr const char* Key_CurrentLevel = "LM_CurrentLevel";

  int CurrentLevelIndex = 1;
  std::vector<Ref<GameObject>> levelHolder;
  bool forceLevel = false;
  int forceLevelIndex = 1;

  int GetLevelIndex();
  GameObject* GetCurrentLevel();
  SplinePath* GetLevelSpline();
  FinishLine* GetLevelFinishLine();
  void LoadLevel();
  void SetupSpline();
  void LevelUp();
  void LoadNextLevel();
  void SkipLevel();
  void StartLevel(int i) { CurrentLevelIndex = i; }
  void LoadLevelByName(const std::string& levelName);
  void ClearPlayerPref();

  static void bind(ClassBuilder<LevelManager>& b);

 protected:
  void awake() override;
  void update() override;

 private:
  LevelData* currentLevelData();
};

class StartGameOnTouch : public Component {
 public:
  bool readyToStart = true;
  static void bind(ClassBuilder<StartGameOnTouch>& b);

 protected:
  void update() override;
};

class ReadCurentLevelIndex : public Component {
 public:
  static constexpr const char* Key_CurrentLevel = "LM_CurrentLevel";
  // Re-reads the stored number into the manager on the same object.
  void Read();
  static void bind(ClassBuilder<ReadCurentLevelIndex>& b);

 protected:
  void start() override;

 private:
  Ref<LevelManager> levelManager;
};

class RoadMap : public Component {
 public:
  Ref<Text> currentLevel;
  Ref<Text> nextLevel;
  Ref<Image> progressionSlider;
  void UpdateRoadMap();
  static void bind(ClassBuilder<RoadMap>& b);
};

// Shows "Level N" with the stored level number.
class LevelNumberText : public Component {
 public:
  Ref<Text> label;
  std::string prefix = "Level ";
  void Refresh();
  static void bind(ClassBuilder<LevelNumberText>& b);
};

class RestartScene : public Component {
 public:
  // Key names as the input layer knows them; empty means no key.
  std::string restartkeyCode;
  std::string skipkeyCode;
  Ref<ModelSelector> modelSelector;
  static void bind(ClassBuilder<RestartScene>& b);

 protected:
  void update() override;
};

}  // namespace lifespan
