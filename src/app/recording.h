#pragma once
// Recordings of a play on the fixed simulation step: the seed, the scene, the store and
// files it started from, then per step the input the game read, the front end's own
// actions (a scene reload, a control pressed by the bot) and a hash of the state after
// the step (runner pose, session state, stored keys). A replay feeds the same input
// and stops at the first step whose state differs, naming what differs.
//
// The file is JSON lines: a header {"recording":1,"seed":..,"scene":..,"store":{..},
// "files":{..}}, then one {"s":STEP,"in":{..},"a":[..],"h":{..}} per step.
#include <cstdint>
#include <filesystem>
#include <fstream>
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
  void beginFrame() override;
  // A front-end action done between steps; it is replayed before the next step.
  void action(nlohmann::json a) { actions_.push_back(std::move(a)); }
  int64_t steps() const { return steps_; }

 private:
  void stepEnded();
  Runtime& rt_;
  std::ofstream out_;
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
  nlohmann::json store = nlohmann::json::object();
  nlohmann::json files = nlohmann::json::object();
  std::vector<nlohmann::json> steps;
};
// Reads a recording; false with the reason (naming the line) when it is not one.
bool readRecording(const std::filesystem::path& file, Recording& out, std::string& error);

struct ReplayResult {
  int64_t steps = 0;  // steps replayed and matching
  bool matched = true;
  std::string difference;  // at the first differing step: which step and what differs
};
// Plays the recording's steps on `rt`, whose store, files and seed have been set from
// it and whose start scene is loaded.
ReplayResult replay(Runtime& rt, const Recording& recording);

}  // namespace lifespan
