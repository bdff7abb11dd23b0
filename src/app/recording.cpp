#include "app/recording.h"

#include <cstring>

#include "game/game_controlleur.h"
#include "game/game_manager.h"
#include "game/game_pause.h"
#include "game/player_controlleur.h"
#include "platform/core/key_value_store.h"
#include "platform/core/object.h"
#include "platform/core/text_files.h"
#include "platform/input/input.h"

namespace lifespan {

namespace {

using Json = nlohmann::json;

constexpr const char* kFileNames[] = {"HAT", "COLOR", "ANIMATION"};

// FNV-1a, 64 bits, as hex: stable across builds and machines.
class Hash {
 public:
  void add(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h_ = (h_ ^ p[i]) * 1099511628211ull;
  }
  void add(float f) { add(&f, sizeof f); }
  void add(int v) { add(&v, sizeof v); }
  void add(const std::string& s) {
    add(s.data(), s.size());
    add(0);
  }
  std::string hex() const {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h_));
    return buf;
  }

 private:
  uint64_t h_ = 1469598103934665603ull;
};

Json fingerJson(const Finger& f) {
  return {f.id, f.screenPosition.x, f.screenPosition.y, f.scaledDelta.x, f.scaledDelta.y, int(f.phase),
          f.beganOverUi, f.startPosition.x, f.startPosition.y};
}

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

float num(const Json& j, size_t i) { return i < j.size() && j[i].is_number() ? j[i].get<float>() : 0.0f; }

Input::FrameInput inputFrom(const Json& j) {
  Input::FrameInput in;
  if (!j.is_object()) return in;
  in.pointerPressed = j.value("press", false);
  if (auto p = j.find("pointer"); p != j.end() && p->is_array()) in.pointerPosition = {num(*p, 0), num(*p, 1)};
  if (auto fs = j.find("fingers"); fs != j.end() && fs->is_array())
    for (const Json& f : *fs) {
      if (!f.is_array() || f.size() < 9) continue;
      Finger finger;
      finger.id = f[0].is_number_integer() ? f[0].get<int>() : 0;
      finger.screenPosition = {num(f, 1), num(f, 2)};
      finger.scaledDelta = {num(f, 3), num(f, 4)};
      int phase = f[5].is_number_integer() ? f[5].get<int>() : 1;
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

std::string objectPath(GameObject& o) {
  std::string path = o.name();
  for (Transform* t = o.transform().parent(); t; t = t->parent()) path = t->gameObject().name() + "/" + path;
  return path;
}

}  // namespace

Json StepState::toJson() const { return {{"pose", pose}, {"state", state}, {"store", store}}; }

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
  out_.open(file, std::ios::binary | std::ios::trunc);
  if (!out_) {
    error = "cannot write " + file.string();
    return false;
  }
  Json store = Json::object();
  for (const auto& [key, value] : rt_.store().all()) store[key] = value;
  Json files = Json::object();
  for (const char* name : kFileNames)
    if (auto text = rt_.files().readAll(name)) files[name] = *text;
  out_ << Json{{"recording", 1}, {"seed", seed}, {"scene", scene}, {"store", store}, {"files", files}}.dump(
              -1, ' ', false, Json::error_handler_t::replace)
       << "\n";
  frameEnd_ = rt_.onFrameEnd.subscribe([this](int64_t) { stepEnded(); });
  return bool(out_);
}

void InputRecorder::beginFrame() {
  current_ = Json{{"s", rt_.time().frameCount}, {"in", inputJson(rt_.system<Input>().frameInput())}};
  if (!actions_.empty()) {
    current_["a"] = std::move(actions_);
    actions_ = Json::array();
  }
}

void InputRecorder::stepEnded() {
  if (!out_ || current_.is_null()) return;
  current_["h"] = captureStepState(rt_).toJson();
  out_ << current_.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
  out_.flush();  // a crash keeps every step up to it, which is when a recording matters most
  current_ = nullptr;
  ++steps_;
}

void recordReload(Runtime& rt) {
  if (InputRecorder* r = rt.findSystem<InputRecorder>()) r->action({{"do", "reload"}});
}

void recordPress(Runtime& rt, GameObject& object) {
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
    Json j = Json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      error = file.string() + ":" + std::to_string(number) + ": not a JSON object";
      return false;
    }
    if (number == 1) {
      if (j.value("recording", 0) != 1 || !j.contains("seed") || !j["seed"].is_number_unsigned()) {
        error = file.string() + ": not a recording (no header)";
        return false;
      }
      out.seed = j["seed"].get<uint64_t>();
      if (j.contains("scene") && j["scene"].is_string()) out.scene = j["scene"].get<std::string>();
      if (j.contains("store") && j["store"].is_object()) out.store = j["store"];
      if (j.contains("files") && j["files"].is_object()) out.files = j["files"];
      continue;
    }
    if (!j.contains("h") || !j["h"].is_object()) {
      error = file.string() + ":" + std::to_string(number) + ": a step without its state";
      return false;
    }
    out.steps.push_back(std::move(j));
  }
  if (number == 0) {
    error = file.string() + ": empty";
    return false;
  }
  return true;
}

ReplayResult replay(Runtime& rt, const Recording& recording) {
  ReplayResult result;
  Input& input = rt.system<Input>();
  for (const Json& step : recording.steps) {
    if (auto a = step.find("a"); a != step.end() && a->is_array())
      for (const Json& action : *a) {
        const std::string what = action.value("do", "");
        if (what == "reload") {
          (void)rt.reloadActiveScene();  // a failure is logged and shows in the next hash
          rt.flushPendingLoad();
        } else if (what == "press") {
          if (GameObject* o = rt.find(action.value("path", ""))) input.press(*o);
        } else if (what == "focusLost") {
          GamePause::ApplicationFocusLost();
        }
      }
    input.replaceFrameInput(inputFrom(step.value("in", Json::object())));
    rt.step(Runtime::kSimulationStep);
    const StepState now = captureStepState(rt);
    const Json& want = step["h"];
    std::string differs;
    if (want.value("pose", "") != now.pose) differs += ", the runner's pose";
    if (want.value("state", -2) != now.state)
      differs += ", the session state (" + std::to_string(now.state) + ", recorded " +
                 std::to_string(want.value("state", -2)) + ")";
    if (want.value("store", "") != now.store) differs += ", the stored keys";
    if (!differs.empty()) {
      result.matched = false;
      result.difference = "step " + std::to_string(step.value("s", int64_t(-1))) + " differs: " + differs.substr(2);
      return result;
    }
    ++result.steps;
  }
  return result;
}

}  // namespace lifespan
