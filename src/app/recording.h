#pragma once
// Recordings of a play on the fixed simulation step: the seed, the scene, the store and
// files it started from, then per step the input the game read, the front end's own
// actions (a scene reload, a control pressed by the bot) and a hash of the state after
// the step (runner pose, session state, stored keys). A replay feeds the same input
// and stops at the first step whose state differs, naming what differs.
//
// The file is JSON lines: a header {"recording":1,"seed":..,"scene":..,"kits":..,
// "store":{..},"files":{..}}, then one {"s":STEP,"in":{..},"a":[..],"h":{..}} per step;
// a step also carries "screen":[w,h] when the screen size changed before it and "dt"
// when it was not the fixed 1/60 s (an in-process test steps as it likes).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/event.h"
#include "platform/core/runtime.h"

namespace lifespan {

class GameObject;

// The state compared after each step, each part hashed on its own so a difference
// can be named.
struct StepState {
  std::string pose;   // runner position and rotation
  int state = -1;     // the session's GameState, -1 without a session
  std::string store;  // every stored key and value
  nlohmann::json toJson() const;
};
StepState captureStepState(Runtime& rt);

// Records while installed: a system that runs right after Input, so it sees what the
// game reads in each step.
class InputRecorder : public System {
 public:
  static constexpr int kOrder = 1;
  explicit InputRecorder(Runtime& rt) : rt_(rt) {}
  // Writes the header (call before the start scene loads). False with the reason.
  bool open(const std::filesystem::path& file, uint64_t seed, const std::string& scene, std::string& error);
  // The same, kept in memory until written with save() (a test keeps it only when it
  // fails, so passing tests write nothing).
  void openInMemory(uint64_t seed, const std::string& scene);
  // Writes what was recorded in memory to `file`. False with the reason.
  bool save(const std::filesystem::path& file, std::string& error) const;
  void beginFrame() override;
  // A front-end action done between steps; it is replayed before the next step.
  void action(nlohmann::json a);
  int64_t steps() const { return steps_; }

 private:
  void start(std::unique_ptr<std::ostream> out, uint64_t seed, const std::string& scene);
  void stepEnded();
  // Stored keys changed between steps (by a test, a script or a tool) become an
  // action, so the replay makes the same change at the same moment.
  void noteStoreChanges();
  Runtime& rt_;
  std::unique_ptr<std::ostream> out_;
  bool toFile_ = false;
  std::vector<std::pair<std::string, int>> storeAfterStep_;
  int screenWidth_ = 0, screenHeight_ = 0;
  nlohmann::json current_;
  nlohmann::json actions_ = nlohmann::json::array();
  Connection frameEnd_;
  int64_t steps_ = 0;
};

// Tells an installed recorder about a front-end action; nothing when none records.
void recordReload(Runtime& rt);
void recordPress(Runtime& rt, GameObject& object);
// The window lost its focus: the run pauses, and so does its replay.
void recordFocusLost(Runtime& rt);

struct Recording {
  uint64_t seed = 1;
  std::string scene;
  // The outside-service kits the play ran on: "desktop" (the game's own front ends) or
  // "none" (an in-process test).
  std::string kits = "desktop";
  nlohmann::json store = nlohmann::json::object();
  nlohmann::json files = nlohmann::json::object();
  std::vector<nlohmann::json> steps;
  // The screen size of the first step that names one (0 when none does), which a
  // window replaying it takes, so the screens are drawn as they were laid out.
  int screenWidth = 0, screenHeight = 0;
};
// Reads a recording; false with the reason (naming the line) when it is not one.
bool readRecording(const std::filesystem::path& file, Recording& out, std::string& error);

struct ReplayResult {
  int64_t steps = 0;  // steps replayed and matching
  bool matched = true;
  std::string difference;  // at the first differing step: which step and what differs
};
// Plays a recording's steps one at a time on `rt`, whose store, files and seed have
// been set from it and whose start scene is loaded. The recording must outlive it.
class Replayer {
 public:
  Replayer(Runtime& rt, const Recording& recording) : rt_(rt), recording_(recording) {}
  // Plays the next step and checks its state. False once every step has played or one
  // differed; result() tells which.
  bool step();
  bool finished() const { return !result_.matched || next_ >= recording_.steps.size(); }
  const ReplayResult& result() const { return result_; }
  size_t total() const { return recording_.steps.size(); }

 private:
  void applyActions(const nlohmann::json& step);
  Runtime& rt_;
  const Recording& recording_;
  size_t next_ = 0;
  ReplayResult result_;
};

// Plays every step at once (headless).
ReplayResult replay(Runtime& rt, const Recording& recording);

// The one-line report of a replay: "replay: N of M steps match the recording", or
// "replay: N steps matched; step S differs: ...".
std::string replayReport(const ReplayResult& result, size_t total);

}  // namespace lifespan
