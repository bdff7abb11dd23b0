/*
 * Turns the stored level number into one of the scene's levels and gives its spline to the player
 * and the camera. LevelManager holds the number in CurrentLevelIndex and in the key-value store;
 * GetLevelIndex reads the store and maps the number into levelHolder, and the level, spline and
 * finish-line getters all pass through it. LevelUp writes both copies, while LoadNextLevel only
 * reloads the scene, so the number has to be raised first. The small components show that number,
 * re-read it, or start, restart and skip play from input.
 */
#include "game/level_manager.h"

#include "game/camera_controlleur.h"
#include "game/game_controlleur.h"
#include "game/math_function.h"
#include "platform/core/math.h"
#include "game/model_selector.h"
#include "game/player_controlleur.h"
#include "platform/core/key_value_store.h"
#include "platform/core/registry.h"
#include "platform/input/input.h"
#include "platform/kits/analytics.h"
#include "platform/path/spline_path.h"
#include "platform/ui/ui_events.h"

namespace lifespan {

// ---- FinishLine, LevelData

void FinishLine::HideModelFinishLine() {
  if (GameObject* m = modelFinishLine.get()) m->setActive(false);
}

void FinishLine::bind(ClassBuilder<FinishLine>& b) {
  b.field("modelFinishLine", &FinishLine::modelFinishLine).op("HideModelFinishLine", &FinishLine::HideModelFinishLine);
}

void LevelData::bind(ClassBuilder<LevelData>& b) {
  b.field("levelSpline", &LevelData::levelSpline).field("levelFinishLine", &LevelData::levelFinishLine);
}

// ---- LevelManager

void LevelManager::awake() { CurrentLevelIndex = runtime().store().getInt(Key_CurrentLevel, 1); }

// Refreshes CurrentLevelIndex from the store on each call, so the stored number wins over one set
// only in memory.
int LevelManager::GetLevelIndex() {
  CurrentLevelIndex = runtime().store().getInt(Key_CurrentLevel, 1);
  // forceLevelIndex counts from 1 like the stored number, but it is not wrapped. A value outside
  // the list makes GetCurrentLevel return null and LoadLevel switch every level off.
  if (forceLevel) return forceLevelIndex - 1;
  int count = int(levelHolder.size());
  // An empty level list or a number below 1 (never written by the game) would index
  // outside the list; both map to the first level instead.
  if (count == 0) return 0;
  // With 5 levels, number 7 gives (7 - 1) % 5 = 1, the second level. The 64-bit subtraction keeps
  // the smallest int from overflowing. A C++ remainder takes the sign of the dividend, so number 0
  // gives -1, and adding the count turns that into index 4.
  int index = int((int64_t(CurrentLevelIndex) - 1) % count);
  return index < 0 ? index + count : index;
}

GameObject* LevelManager::GetCurrentLevel() {
  int i = GetLevelIndex();
  // Still needed after the wrapping: an empty list yields index 0, and a forced index can be
  // anything.
  if (i < 0 || i >= int(levelHolder.size())) return nullptr;
  return levelHolder[size_t(i)].get();
}

// The spline and finish-line getters share this path so that a deferred subtree is built before
// its references are read. Returns null when no level matches the index.
LevelData* LevelManager::currentLevelData() {
  GameObject* level = GetCurrentLevel();
  if (!level) return nullptr;
  // A level's subtree is built on first use; its data points into it.
  if (level->childrenDeferred()) runtime().buildDeferredChildren(*level);
  return level->getComponent<LevelData>();
}

SplinePath* LevelManager::GetLevelSpline() {
  LevelData* d = currentLevelData();
  return d ? d->levelSpline.get() : nullptr;
}

FinishLine* LevelManager::GetLevelFinishLine() {
  LevelData* d = currentLevelData();
  return d ? d->levelFinishLine.get() : nullptr;
}

void LevelManager::LoadLevel() {
  int index = GetLevelIndex();
  // Walks the whole list instead of just enabling the chosen level, so a level left active in the
  // scene is switched off.
  for (size_t i = 0; i < levelHolder.size(); ++i)
    if (GameObject* level = levelHolder[i].get()) level->setActive(int(i) == index);
}

void LevelManager::SetupSpline() {
  // Player and camera get the same spline so that they follow one path. It is null when the level
  // or its data is missing, and it is passed on as it is.
  SplinePath* spline = GetLevelSpline();
  if (PlayerControlleur* player = GameControlleur::Instance()->playerControlleur.get()) player->SetupSpline(spline);
  CameraControlleur::Instance()->SetupSpline(spline);
}

void LevelManager::LevelUp() {
  // Kept for the event, which names the level just finished: completing 4 stores 5 and reports 4.
  int completed = CurrentLevelIndex;
  // Held at the largest number rather than wrapping to a negative level.
  CurrentLevelIndex = saturatingAdd(CurrentLevelIndex, 1);
  // Written at once because a scene reload creates a new manager, whose awake takes the number
  // from the store.
  runtime().store().setInt(Key_CurrentLevel, CurrentLevelIndex);
  Attribution::SendEvent("af_Progress_LevelSuccess", {{"af_levelIndex", std::to_string(completed)}});
}

// A failed load is logged by the runtime and the current scene plays on.
void LevelManager::LoadNextLevel() { (void)runtime().reloadActiveScene(); }

void LevelManager::SkipLevel() {
  LevelUp();
  LoadNextLevel();
}

void LevelManager::LoadLevelByName(const std::string& levelName) { (void)runtime().loadScene(levelName); }

void LevelManager::ClearPlayerPref() {
  // With the key gone, reads fall back to 1. The reader on the same object brings
  // CurrentLevelIndex in line at once; without one, the old number stays in memory until the next
  // GetLevelIndex. Both classes declare the key separately, so the two strings must stay equal.
  runtime().store().deleteKey(Key_CurrentLevel);
  if (auto* reader = getComponent<ReadCurentLevelIndex>()) reader->Read();
}

void LevelManager::update() {
  // Raises the stored number without a reload, so the level on screen stays until the scene is
  // next loaded.
  if (runtime().system<Input>().keyDown("L")) LevelUp();
}

void LevelManager::bind(ClassBuilder<LevelManager>& b) {
  b.field("CurrentLevelIndex", &LevelManager::CurrentLevelIndex)
      .field("levelHolder", &LevelManager::levelHolder)
      .field("forceLevel", &LevelManager::forceLevel)
      .field("forceLevelIndex", &LevelManager::forceLevelIndex)
      .op("GetLevelIndex", &LevelManager::GetLevelIndex)
      .op("LoadLevel", &LevelManager::LoadLevel)
      .op("SetupSpline", &LevelManager::SetupSpline)
      .op("LevelUp", &LevelManager::LevelUp)
      .op("LoadNextLevel", &LevelManager::LoadNextLevel)
      .op("SkipLevel", &LevelManager::SkipLevel)
      .op("StartLevel", &LevelManager::StartLevel)
      .op("LoadLevelByName", &LevelManager::LoadLevelByName)
      .op("ClearPlayerPref", &LevelManager::ClearPlayerPref);
}

// ---- StartGameOnTouch

void StartGameOnTouch::update() {
  Input& in = runtime().system<Input>();
  // readyToStart is not cleared here: while this object stays active and the flag is set, each
  // further press that misses the controls calls StartGame again.
  if (!gameObject().activeInHierarchy() || !readyToStart || !in.pointerPressed()) return;
  // A press on a control (the shop button, or the close button that brings this
  // screen back) is that control's.
  if (const UiEvents* ui = runtime().findSystem<UiEvents>(); ui && ui->pressLandedOnControl()) return;
  GameControlleur::Instance()->StartGame();
}

void StartGameOnTouch::bind(ClassBuilder<StartGameOnTouch>& b) { b.field("readyToStart", &StartGameOnTouch::readyToStart); }

// ---- ReadCurentLevelIndex

void ReadCurentLevelIndex::start() {
  levelManager = Ref<LevelManager>(getComponent<LevelManager>());
  Read();
}

void ReadCurentLevelIndex::Read() {
  // Looked up again because ClearPlayerPref can call Read before start has run.
  if (!levelManager) levelManager = Ref<LevelManager>(getComponent<LevelManager>());
  if (LevelManager* m = levelManager.get()) m->CurrentLevelIndex = runtime().store().getInt(Key_CurrentLevel, 1);
}

void ReadCurentLevelIndex::bind(ClassBuilder<ReadCurentLevelIndex>& b) { b.op("Read", &ReadCurentLevelIndex::Read); }

// ---- RoadMap

void RoadMap::UpdateRoadMap() {
  int level = LevelManager::Instance()->CurrentLevelIndex;
  // Progress is drawn in stretches of five levels. Level 7 gives r = 2, so the labels read 5 and
  // 10 and the bar stands at 2 / 5 = 0.4; level 10 begins a new stretch with an empty bar. Levels
  // 1 to 4 show 0 as the left label.
  int r = level % 5;
  if (Text* t = currentLevel.get()) t->setText(std::to_string(level - r));
  // Computed in 64 bits because the end of the last stretch does not fit an int: level 2147483647
  // has r = 2 and ends at 2147483650.
  if (Text* t = nextLevel.get()) t->setText(std::to_string(int64_t(level) - r + 5));
  if (Image* slider = progressionSlider.get()) slider->setFillAmount(MathFunction::Remap(float(r), 0, 5, 0, 1));
}

void RoadMap::bind(ClassBuilder<RoadMap>& b) {
  b.field("currentLevel", &RoadMap::currentLevel)
      .field("nextLevel", &RoadMap::nextLevel)
      .field("progressionSlider", &RoadMap::progressionSlider)
      .op("UpdateRoadMap", &RoadMap::UpdateRoadMap);
}

// ---- LevelNumberText

void LevelNumberText::Refresh() {
  // The label is a snapshot of the manager's number, so it needs another Refresh after LevelUp.
  if (Text* t = label.get()) t->setText(prefix + std::to_string(LevelManager::Instance()->CurrentLevelIndex));
}

void LevelNumberText::bind(ClassBuilder<LevelNumberText>& b) {
  b.field("label", &LevelNumberText::label).field("prefix", &LevelNumberText::prefix).op("Refresh", &LevelNumberText::Refresh);
}

// ---- RestartScene

void RestartScene::update() {
  Input& in = runtime().system<Input>();
  if (!restartkeyCode.empty() && in.keyDown(restartkeyCode)) (void)runtime().reloadActiveScene();
  if (!skipkeyCode.empty() && in.keyDown(skipkeyCode)) {
    // The human grows along with the level number, as progress on both sides belongs together.
    // Both steps come before the reload, which replaces this scene and reads the level number back
    // from the store.
    if (ModelSelector* m = modelSelector.get()) m->GrowUpHuman();
    LevelManager* levels = LevelManager::Instance();
    levels->LevelUp();
    levels->LoadNextLevel();
  }
}

void RestartScene::bind(ClassBuilder<RestartScene>& b) {
  b.field("restartkeyCode", &RestartScene::restartkeyCode)
      .field("skipkeyCode", &RestartScene::skipkeyCode)
      .field("modelSelector", &RestartScene::modelSelector);
}

LIFESPAN_COMPONENT(FinishLine)
LIFESPAN_COMPONENT(LevelData)
LIFESPAN_COMPONENT(LevelManager)
LIFESPAN_COMPONENT(StartGameOnTouch)
LIFESPAN_COMPONENT(ReadCurentLevelIndex)
LIFESPAN_COMPONENT(RoadMap)
LIFESPAN_COMPONENT(RestartScene)
LIFESPAN_COMPONENT(LevelNumberText)

}  // namespace lifespan
