/*
 * Writes a play session as JSON lines, a header and then one line per step, and plays such a file
 * back while checking that the game ends each step in the same state. On the recording side,
 * beginFrame gathers a step's input and the actions queued since the last one, and stepEnded,
 * called by the runtime's frame-end signal, adds the resulting state and writes the line. On the
 * other side, readRecording checks the file and fills a Recording, and Replayer applies a step's
 * actions, screen size and input, runs it and compares. Both sides use captureStepState, so their
 * hashes can be compared directly. Changes to the stored keys between steps become actions of
 * their own; changes made inside a step are left to the replayed step to repeat.
 */
#include "app/recording.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "game/game_controlleur.h"
#include "game/game_manager.h"
#include "game/game_pause.h"
#include "game/player_controlleur.h"
#include "platform/core/key_value_store.h"
#include "platform/core/object.h"
#include "platform/core/screen.h"
#include "platform/core/text_files.h"
#include "platform/input/input.h"
#include "platform/kits/desktop_ad_kit.h"

namespace lifespan {

namespace {

using Json = nlohmann::json;

// Stored files whose text goes into the header; one that cannot be read is left out.
constexpr const char* kFileNames[] = {"HAT", "COLOR", "ANIMATION"};

// FNV-1a, 64 bits, as hex: stable across builds and machines.
class Hash {
 public:
  void add(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h_ = (h_ ^ p[i]) * 1099511628211ull;
  }
  // Hashes the raw bytes, so two floats must agree to the last bit; even 0 and -0 differ.
  void add(float f) { add(&f, sizeof f); }
  void add(int v) { add(&v, sizeof v); }
  // The int 0 added after the text marks where it ends, so "ab" followed by "c" hashes differently
  // from "a" followed by "bc".
  void add(const std::string& s) {
    add(s.data(), s.size());
    add(0);
  }
  std::string hex() const {
    // Sixteen hex digits and the terminating zero.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h_));
    return buf;
  }

 private:
  uint64_t h_ = 1469598103934665603ull;
};

// A finger is an array of nine values whose order is the format: inputFrom reads them back by
// index, so a change here must be made there too.
Json fingerJson(const Finger& f) {
  return {f.id, f.screenPosition.x, f.screenPosition.y, f.scaledDelta.x, f.scaledDelta.y, int(f.phase),
          f.beganOverUi, f.startPosition.x, f.startPosition.y};
}

// Only the pointer is written each time; a press, fingers and keys appear just when there are
// some, and inputFrom takes their absence as none.
Json inputJson(const Input::FrameInput& in) {
  Json j = Json::object();
  if (in.pointerPressed) j["press"] = true;
  j["pointer"] = {in.pointerPosition.x, in.pointerPosition.y};
  if (!in.fingers.empty()) {
    Json f = Json::array();
    for (const Finger& finger : in.fingers) f.push_back(fingerJson(finger));
    j["fingers"] = f;
  }
  if (!in.keysDown.empty()) j["keys"] = in.keysDown;
  return j;
}

// A missing or non-numeric element reads as 0.
float num(const Json& j, size_t i) { return i < j.size() && j[i].is_number() ? j[i].get<float>() : 0.0f; }

Input::FrameInput inputFrom(const Json& j) {
  Input::FrameInput in;
  if (!j.is_object()) return in;
  in.pointerPressed = j.value("press", false);
  if (auto p = j.find("pointer"); p != j.end() && p->is_array()) in.pointerPosition = {num(*p, 0), num(*p, 1)};
  if (auto fs = j.find("fingers"); fs != j.end() && fs->is_array())
    for (const Json& f : *fs) {
      // An entry with fewer than nine values is skipped, since the fixed indices below need them.
      if (!f.is_array() || f.size() < 9) continue;
      Finger finger;
      finger.id = f[0].is_number_integer() ? f[0].get<int>() : 0;
      finger.screenPosition = {num(f, 1), num(f, 2)};
      finger.scaledDelta = {num(f, 3), num(f, 4)};
      int phase = f[5].is_number_integer() ? f[5].get<int>() : 1;
      // A phase outside 0 to 4 becomes 1, so a 9 in the file cannot turn into an enum value the
      // game does not know.
      finger.phase = FingerPhase(phase >= 0 && phase <= 4 ? phase : 1);
      finger.beganOverUi = f[6].is_boolean() && f[6].get<bool>();
      finger.startPosition = {num(f, 7), num(f, 8)};
      in.fingers.push_back(finger);
    }
  if (auto ks = j.find("keys"); ks != j.end() && ks->is_array())
    for (const Json& k : *ks)
      if (k.is_string() && Input::isKeyName(k.get<std::string>())) in.keysDown.push_back(k.get<std::string>());
  return in;
}

// Builds the path from the object upwards, putting each parent in front: a Button in a Panel in a
// Canvas gives "Canvas/Panel/Button".
std::string objectPath(GameObject& o) {
  std::string path = o.name();
  for (Transform* t = o.transform().parent(); t; t = t->parent()) path = t->gameObject().name() + "/" + path;
  return path;
}

}  // namespace

// Replayer::step looks these three keys up by name.
Json StepState::toJson() const { return {{"pose", pose}, {"state", state}, {"store", store}}; }

// Reduces the game to three values that are cheap to store and compare. Without a runner nothing
// is added to the pose hash, so it is the same constant on both sides; without a GameManager the
// state keeps its default.
StepState captureStepState(Runtime& rt) {
  StepState s;
  Hash pose;
  if (GameControlleur* gc = GameControlleur::Instance())
    if (PlayerControlleur* p = gc->playerControlleur.get()) {
      Vec3 at = p->transform().position();
      Quat turn = p->transform().rotation();
      for (float f : {at.x, at.y, at.z, turn.x, turn.y, turn.z, turn.w}) pose.add(f);
    }
  s.pose = pose.hex();
  if (GameManager* gm = GameManager::Instance()) s.state = int(gm->CurrentGameState);
  Hash store;
  // The list is sorted by key, so the order in which keys were set does not change the hash.
  for (const auto& [key, value] : rt.store().all()) {
    store.add(key);
    store.add(value);
  }
  s.store = store.hex();
  return s;
}

// ---- recording

bool InputRecorder::open(const std::filesystem::path& file, uint64_t seed, const std::string& scene,
                         std::string& error) {
  auto out = std::make_unique<std::ofstream>(file, std::ios::binary | std::ios::trunc);
  // Nothing has been replaced at this point, so a recording already under way goes on.
  if (!*out) {
    error = "cannot write " + file.string();
    return false;
  }
  toFile_ = true;
  start(std::move(out), seed, scene);
  // start() has written the header by now, so a stream that failed on it is reported as well.
  if (!*out_) error = "cannot write " + file.string();
  return bool(*out_);
}

// Keeps the lines in a string stream until save() copies them to a file.
void InputRecorder::openInMemory(uint64_t seed, const std::string& scene) {
  toFile_ = false;
  start(std::make_unique<std::ostringstream>(), seed, scene);
}

bool InputRecorder::save(const std::filesystem::path& file, std::string& error) const {
  // The cast gives null both for a recording that goes to a file and when none was started. A save
  // in the middle of a recording holds the finished steps, as a line is added only when its step
  // ends.
  const auto* memory = dynamic_cast<const std::ostringstream*>(out_.get());
  if (!memory) {
    error = "nothing was recorded in memory";
    return false;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << memory->str();
  // Closing writes out what is still buffered, so the test below also notices a failure at that
  // point.
  out.close();
  if (!out) error = "cannot write " + file.string();
  return bool(out);
}

void InputRecorder::start(std::unique_ptr<std::ostream> out, uint64_t seed, const std::string& scene) {
  out_ = std::move(out);
  // The header's store and the baseline for later differences come from this one snapshot, so no
  // change can fall between them.
  storeAfterStep_ = rt_.store().all();
  Json store = Json::object();
  for (const auto& [key, value] : storeAfterStep_) store[key] = value;
  Json files = Json::object();
  for (const char* name : kFileNames)
    if (auto text = rt_.files().readAll(name)) files[name] = *text;
  // The replay plays on the same kits: an interstitial card of the desktop ad kit
  // takes presses that a test's runtime without one gives to the game.
  AdService* ads = rt_.findSystem<AdService>();
  const bool desktopKits = ads && dynamic_cast<DesktopAdKit*>(&ads->kit());
  *out_ << Json{{"recording", 1}, {"seed", seed}, {"scene", scene}, {"kits", desktopKits ? "desktop" : "none"},
                {"store", store}, {"files", files}}
               .dump(-1, ' ', false, Json::error_handler_t::replace)
        << "\n";
  // Subscribed after the header is out, so the header is the first line, as readRecording demands.
  frameEnd_ = rt_.onFrameEnd.subscribe([this](int64_t) { stepEnded(); });
}

// Queues something done to the game between steps; beginFrame puts the queue into the next step's
// line in the order it was made.
void InputRecorder::action(Json a) {
  noteStoreChanges();  // a change made before the action is replayed before it
  actions_.push_back(std::move(a));
}

// Compares the store with the last snapshot and queues the difference as one "store" action.
// Without a difference nothing is queued.
void InputRecorder::noteStoreChanges() {
  if (!out_) return;
  std::vector<std::pair<std::string, int>> now = rt_.store().all();
  if (now == storeAfterStep_) return;
  // Both lists are sorted by key: one merge finds what was set and what was deleted.
  Json set = Json::object(), deleted = Json::array();
  // For example, with a=1, b=2 before and b=3, c=4 now, a is smaller than b and so deleted, b is
  // in both with a new value and so set to 3, and c is left over and set to 4.
  size_t i = 0, j = 0;
  while (i < storeAfterStep_.size() || j < now.size()) {
    // The end-of-list tests come before the key comparisons, so neither list is read past its end.
    if (j == now.size() || (i < storeAfterStep_.size() && storeAfterStep_[i].first < now[j].first)) {
      deleted.push_back(storeAfterStep_[i++].first);
    } else if (i == storeAfterStep_.size() || now[j].first < storeAfterStep_[i].first) {
      set[now[j].first] = now[j].second;
      ++j;
    } else {
      if (now[j].second != storeAfterStep_[i].second) set[now[j].first] = now[j].second;
      ++i;
      ++j;
    }
  }
  Json a = {{"do", "store"}};
  if (!set.empty()) a["set"] = set;
  if (!deleted.empty()) a["delete"] = deleted;
  actions_.push_back(std::move(a));
  // The new baseline; without it the next call would queue the same changes again.
  storeAfterStep_ = std::move(now);
}

// Must run once the frame's input is in place and before the step, because it copies the input the
// step is about to use.
void InputRecorder::beginFrame() {
  if (!out_) return;
  noteStoreChanges();
  current_ = Json{{"s", rt_.time().frameCount}, {"in", inputJson(rt_.system<Input>().frameInput())}};
  // The size is written only when it differs from the last one written; in a replay it holds until
  // the next change.
  if (Screen::width() != screenWidth_ || Screen::height() != screenHeight_) {
    screenWidth_ = Screen::width();
    screenHeight_ = Screen::height();
    current_["screen"] = {screenWidth_, screenHeight_};
  }
  // A step of the usual length has no "dt", and the replayer falls back to the same constant.
  if (rt_.time().unscaledDeltaTime != Runtime::kSimulationStep) current_["dt"] = rt_.time().unscaledDeltaTime;
  if (!actions_.empty()) {
    current_["a"] = std::move(actions_);
    // The move above leaves actions_ without its array, so it is made an empty one for the next
    // step.
    actions_ = Json::array();
  }
}

// Completes the line that beginFrame started. With current_ null no beginFrame came before this
// step, so there is nothing to write.
void InputRecorder::stepEnded() {
  if (!out_ || !*out_ || current_.is_null()) return;
  current_["h"] = captureStepState(rt_).toJson();
  *out_ << current_.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
  // A crash keeps every step up to it, which is when a recording matters most.
  if (toFile_) out_->flush();
  current_ = nullptr;
  // Takes in what the game stored during the step. Those changes are not actions, because the
  // replayed step makes them again itself.
  storeAfterStep_ = rt_.store().all();
  ++steps_;
}

// Does nothing when the runtime has no recorder, so callers need not ask first; the two functions
// below work the same way.
void recordReload(Runtime& rt) {
  if (InputRecorder* r = rt.findSystem<InputRecorder>()) r->action({{"do", "reload"}});
}

void recordPress(Runtime& rt, GameObject& object) {
  // The object is recorded by its path, since a pointer would mean nothing in another run.
  if (InputRecorder* r = rt.findSystem<InputRecorder>()) r->action({{"do", "press"}, {"path", objectPath(object)}});
}

void recordFocusLost(Runtime& rt) {
  if (InputRecorder* r = rt.findSystem<InputRecorder>()) r->action({{"do", "focusLost"}});
}

// ---- replay

bool readRecording(const std::filesystem::path& file, Recording& out, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open " + file.string();
    return false;
  }
  std::string line;
  int64_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    // Parsing without exceptions turns bad text into a discarded value, which the tests below look
    // for.
    Json j = Json::parse(line, nullptr, false);
    // A last line without its newline is a step cut short by a crash: the steps
    // before it still replay.
    if (j.is_discarded() && number > 1 && in.eof()) break;
    if (j.is_discarded() || !j.is_object()) {
      error = file.string() + ":" + std::to_string(number) + ": not a JSON object";
      return false;
    }
    // Empty lines count too, so the header must stand on the very first line of the file.
    if (number == 1) {
      if (j.value("recording", 0) != 1 || !j.contains("seed") || !j["seed"].is_number_unsigned()) {
        error = file.string() + ": not a recording (no header)";
        return false;
      }
      out.seed = j["seed"].get<uint64_t>();
      if (j.contains("scene") && j["scene"].is_string()) out.scene = j["scene"].get<std::string>();
      if (j.contains("kits") && j["kits"].is_string()) out.kits = j["kits"].get<std::string>();
      if (j.contains("store") && j["store"].is_object()) out.store = j["store"];
      if (j.contains("files") && j["files"].is_object()) out.files = j["files"];
      continue;
    }
    // Replayer::step reads "h" without testing for it, so a step lacking it is refused here.
    if (!j.contains("h") || !j["h"].is_object()) {
      error = file.string() + ":" + std::to_string(number) + ": a step without its state";
      return false;
    }
    // Takes the first usable size in the file as the recording's own and limits it to 0 to 16384;
    // once a width is set, later changes stay in their steps.
    if (auto sc = j.find("screen"); out.screenWidth == 0 && sc != j.end() && sc->is_array() && sc->size() == 2 &&
                                    (*sc)[0].is_number_integer() && (*sc)[1].is_number_integer()) {
      out.screenWidth = std::clamp((*sc)[0].get<int>(), 0, 16384);
      out.screenHeight = std::clamp((*sc)[1].get<int>(), 0, 16384);
    }
    out.steps.push_back(std::move(j));
  }
  if (number == 0) {
    error = file.string() + ": empty";
    return false;
  }
  return true;
}

// Repeats the actions in recorded order, before the step they were queued for. An unknown action
// is passed over.
void Replayer::applyActions(const Json& step) {
  auto a = step.find("a");
  if (a == step.end() || !a->is_array()) return;
  for (const Json& action : *a) {
    if (!action.is_object()) continue;
    const std::string what = action.value("do", "");
    if (what == "reload") {
      (void)rt_.reloadActiveScene();  // a failure is logged and shows in the next hash
      // Finishes the reload now, so that the next action and the step meet the new scene.
      rt_.flushPendingLoad();
    } else if (what == "press") {
      if (GameObject* o = rt_.find(action.value("path", ""))) rt_.system<Input>().press(*o);
    } else if (what == "store") {
      // A recorded action has no key in both lists, so setting before deleting loses nothing.
      if (auto set = action.find("set"); set != action.end() && set->is_object())
        for (auto& [key, value] : set->items())
          if (value.is_number_integer()) rt_.store().setInt(key, value.get<int>());
      if (auto del = action.find("delete"); del != action.end() && del->is_array())
        for (const Json& key : *del)
          if (key.is_string()) rt_.store().deleteKey(key.get<std::string>());
    } else if (what == "focusLost") {
      GamePause::ApplicationFocusLost();
    }
  }
}

// Plays one step in the recorder's order and returns false at the end of the recording or on a
// difference.
bool Replayer::step() {
  if (finished()) return false;
  const Json& step = recording_.steps[next_++];
  applyActions(step);
  if (auto sc = step.find("screen"); sc != step.end() && sc->is_array() && sc->size() == 2 &&
                                     (*sc)[0].is_number_integer() && (*sc)[1].is_number_integer())
    Screen::setSize((*sc)[0].get<int>(), (*sc)[1].get<int>());
  // The recorded input takes the place of the frame's own, so it must come after the actions and
  // right before the step reads it.
  rt_.system<Input>().replaceFrameInput(inputFrom(step.value("in", Json::object())));
  float dt = Runtime::kSimulationStep;
  // A length that is not a finite number is ignored, and others are held between 0 and 1 second.
  if (auto d = step.find("dt"); d != step.end() && d->is_number() && std::isfinite(d->get<double>()))
    dt = std::clamp(d->get<float>(), 0.0f, 1.0f);
  rt_.step(dt);
  const StepState now = captureStepState(rt_);
  const Json& want = step["h"];
  std::string differs;
  if (want.value("pose", "") != now.pose) differs += ", the runner's pose";
  // A recorded state that is missing counts as -2.
  if (want.value("state", -2) != now.state)
    differs += ", the session state (" + std::to_string(now.state) + ", recorded " +
               std::to_string(want.value("state", -2)) + ")";
  if (want.value("store", "") != now.store) differs += ", the stored keys";
  if (!differs.empty()) {
    result_.matched = false;
    // Each difference was added with a leading comma and space, and substr(2) drops the first
    // pair, giving for example "step 120 differs: the runner's pose, the stored keys".
    result_.difference = "step " + std::to_string(step.value("s", int64_t(-1))) + " differs: " + differs.substr(2);
    return false;
  }
  // Counts matching steps only; the one that differs has already returned.
  ++result_.steps;
  return true;
}

// Stops at the first difference, as the steps after it would start from a state that is already
// wrong.
ReplayResult replay(Runtime& rt, const Recording& recording) {
  Replayer replayer(rt, recording);
  while (replayer.step()) {
  }
  return replayer.result();
}

// The total is used only for a full match, for example "replay: 300 of 300 steps match the
// recording".
std::string replayReport(const ReplayResult& r, size_t total) {
  if (!r.matched) return "replay: " + std::to_string(r.steps) + " steps matched; " + r.difference;
  return "replay: " + std::to_string(r.steps) + " of " + std::to_string(total) + " steps match the recording";
}

}  // namespace lifespan
