#pragma once
// The real game scene, loaded the way the game loads it (as build index 0), for
// tests of the whole flow of a level. A failing test leaves its run as a recording
// that `lifespan --replay` plays back (see support/failure_recording.h).
#include <filesystem>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/recording.h"
#include "game/game_controlleur.h"
#include "game/game_manager.h"
#include "game/level_manager.h"
#include "game/model_selector.h"
#include "game/player_controlleur.h"
#include "platform/core/event_log.h"
#include "platform/core/key_value_store.h"
#include "platform/input/input.h"
#include "support/failure_recording.h"
#include "support/runtime_test.h"

namespace lifespan::testing {

class GameSceneTest : public RuntimeTest {
 protected:
  static constexpr float kDt = 1.0f / 60;

  void SetUp() override {
    rt.setSceneList({{"Game", std::filesystem::path(LIFESPAN_ASSETS_DIR) / "scenes/game.json"}});
    load();
  }
  // Loads (or reloads) the game scene now; its first frame has not run yet.
  void load() {
    if (rt.scenesLoaded() > 0) recordReload(rt);  // the game scene again, as a reload
    ASSERT_TRUE(rt.loadScene(0));
    rt.flushPendingLoad();
    ASSERT_EQ(rt.activeScene().name, "Game");
  }
  void reload() {
    recordReload(rt);
    ASSERT_TRUE(rt.reloadActiveScene());
    rt.flushPendingLoad();
  }
  void press() {
    rt.system<Input>().pressPointer({540, 960});
    frames(1);
  }
  PlayerControlleur& runner() { return *GameControlleur::Instance()->playerControlleur; }
  GameManager& session() { return *GameManager::Instance(); }
  int stored(const char* key, int def = -99) { return rt.store().getInt(key, def); }
  // Outside-service events since the last call, as compact JSON lines.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (auto& e : EventLog::take()) out.push_back(e.dump());
    return out;
  }
  bool hasEvent(const std::vector<std::string>& all, const std::string& json) {
    for (auto& e : all)
      if (e == json) return true;
    return false;
  }

  // Recording from before the scene loads.
  FailureRecording failureRecording{rt};
};

}  // namespace lifespan::testing
