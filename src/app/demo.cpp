#include "app/demo.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "app/autoplay.h"
#include "app/recording.h"
#include "app/save_notice.h"
#include "game/game_controlleur.h"
#include "game/game_manager.h"
#include "game/level_manager.h"
#include "platform/core/key_value_store.h"
#include "platform/core/log.h"
#include "platform/core/runtime.h"
#include "platform/input/input.h"

namespace lifespan {

namespace {
constexpr int kReportEvery = 60;
constexpr int kWaitBeforeTap = 30;    // frames on the title screen before the tap
constexpr int kWaitAfterRun = 90;     // frames on the end screen before going on

const char* stateName(GameManager* gm) {
  if (!gm) return "no session";
  switch (gm->CurrentGameState) {
    case GameState::INITIAL_STATE: return "waiting for a tap";
    case GameState::IN_GAME: return "running";
    case GameState::LEVEL_SUCCESS: return "level won";
    case GameState::GAME_OVER: return "game over";
    default: return "other";
  }
}

// Each distinct warning or error once: diagnostics that repeat at every scene start
// would bury what the demo shows.
void printWarnings(std::set<std::string>& seen) {
  for (const LogLine& l : Log::take())
    if (l.level != LogLevel::Info && seen.insert(l.text).second)
      std::printf("  %s: %s\n", logLevelName(l.level), l.text.c_str());
}
}  // namespace

void runHeadlessDemo(Runtime& rt, int64_t frames, float dt) {
  std::unique_ptr<Autopilot> pilot;
  std::set<std::string> seenWarnings;
  int64_t sceneFrame = 0, endedAt = -1;
  double runStart = 0;
  int levels = 0, won = 0;
  GameState last = GameState::INITIAL_STATE;
  bool adReported = false;
  SaveNotice saving;
  for (int64_t i = 1; i <= frames; ++i) {
    GameManager* gm = GameManager::Instance();
    ++sceneFrame;
    // An interstitial at the level start is closed, and the tap waits for it.
    if (gm && gm->CurrentGameState == GameState::INITIAL_STATE && dismissInterstitial(rt)) {
      if (!adReported) std::printf("frame %lld: an interstitial ad shows; it is closed\n", static_cast<long long>(i));
      adReported = true;
      sceneFrame = std::min<int64_t>(sceneFrame, kWaitBeforeTap - 1);
    } else if (gm && gm->CurrentGameState == GameState::INITIAL_STATE && sceneFrame == kWaitBeforeTap) {
      rt.system<Input>().pressPointer({540, 960});
      pilot = std::make_unique<Autopilot>(rt);
    }
    if (pilot && gm && gm->CurrentGameState == GameState::IN_GAME) pilot->steer();
    (void)rt.advance(dt);  // the simulation's fixed steps that fit in this frame
    if (saving.poll(rt.store()))
      std::printf("frame %lld: %s\n", static_cast<long long>(i),
                  saving.current().empty() ? "progress is being saved again" : saving.current().c_str());
    gm = GameManager::Instance();
    GameState now = gm ? gm->CurrentGameState : GameState::INITIAL_STATE;
    int level = LevelManager::Instance()->CurrentLevelIndex;
    if (now != last) {
      if (now == GameState::IN_GAME) {
        runStart = rt.time().time;
        std::printf("frame %lld: tap, the run of level %d starts (the human is %s)\n", static_cast<long long>(i),
                    level, storedAge(rt).c_str());
      } else if (now == GameState::LEVEL_SUCCESS || now == GameState::GAME_OVER) {
        ++levels;
        won += now == GameState::LEVEL_SUCCESS;
        endedAt = sceneFrame;
        std::printf("frame %lld: %s after %.2f s; the human is now %s\n", static_cast<long long>(i),
                    now == GameState::LEVEL_SUCCESS ? "finish line, level won" : "hit a wall, game over",
                    rt.time().time - runStart, storedAge(rt).c_str());
      }
      last = now;
    } else if (i == 1 || i % kReportEvery == 0) {
      std::printf("frame %lld: time %.3f s, level %d, %s%s\n", static_cast<long long>(i), rt.time().time, level,
                  stateName(gm),
                  pilot && now == GameState::IN_GAME
                      ? (", " + std::to_string(int(pilot->progress() * 100)) + "% of the road").c_str()
                      : "");
    }
    printWarnings(seenWarnings);
    if (endedAt >= 0 && sceneFrame - endedAt == kWaitAfterRun) {
      // Next level after a win, the same one after a loss: both reload the scene.
      // Now, between steps, as a recording replays it.
      recordReload(rt);
      (void)rt.reloadActiveScene();  // a failure is logged; the demo plays on
      rt.flushPendingLoad();
      pilot.reset();
      endedAt = -1;
      sceneFrame = 0;
      adReported = false;
      last = GameState::INITIAL_STATE;
    }
    std::fflush(stdout);
  }
  KeyValueStore& store = rt.store();
  std::printf("done: %lld frames, %.3f s simulated, %d of %d runs won, next level %d, store %s%s\n",
              static_cast<long long>(frames), rt.time().time, won, levels,
              store.getInt(LevelManager::Key_CurrentLevel, 1), store.description().c_str(),
              store.persistent() ? " (persists)" : "");
}

}  // namespace lifespan
