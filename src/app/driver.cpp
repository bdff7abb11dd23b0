/*
 * Answers a script of JSON commands, one per line, about a running game, with one JSON line for
 * each. Driver::run reads a line; Driver::answer parses it, finds its row in the command table,
 * refuses members that row does not list, and calls the row's handler. Handlers first check their
 * members with readers such as needString and needObject, then act on the Runtime and fill a body,
 * which render turns into the answer; a returned error text replaces that body. Besides the game
 * itself, the Driver's quit flag and its pilot carry over from one command to the next.
 */
#include "app/driver.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iostream>
#include <istream>
#include <optional>
#include <ostream>
#include <unordered_set>

#include "app/autoplay.h"
#include "game/game_controlleur.h"
#include "game/player_controlleur.h"
#include "monetization/iap_manager.h"
#include "monetization/monetization_manager.h"
#include "monetization/rewarded_button.h"
#include "platform/audio/audio.h"
#include "platform/core/event_log.h"
#include "platform/core/json_guard.h"
#include "platform/core/key_value_store.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/core/scene_file.h"
#include "platform/input/input.h"
#include "platform/kits/ad_fault_plan.h"
#include "platform/kits/desktop_ad_kit.h"
#include "platform/kits/desktop_purchase_kit.h"
#include "platform/store/text_files.h"
#include "ui/ui_controller.h"

namespace lifespan {
namespace {

// The upper bound doFrames gives needInt: a larger "n" is refused with an error and runs no frame,
// rather than being cut down to this count.
constexpr int64_t kMaxFramesPerCommand = 1000000;

// Every handler fills the answer body and returns an error text, or "" on success.
// How "frames" advances: by the frame time, through the fixed simulation step
// (display frames, as the front ends run them) or as one engine frame each; and the
// bot that steers them when asked, kept from one command to the next.
struct FrameClock {
  float dt;
  bool fixedStep;
  // Not owned: it points at the Driver's own pilot_, which outlives the clock built for each
  // command.
  DriverPilot* pilot;
};
using Handler = std::string (*)(Runtime&, const FrameClock& clock, const Json& cmd, Json& out);

std::string inQuotes(std::string_view s) { return "'" + std::string(s) + "'"; }

// ---- member readers: each returns an error text or ""

std::string needString(const Json& cmd, const char* key, std::string& out) {
  // A missing member and one of the wrong type get different texts, and `out` is written only on
  // success, so a caller's default survives a failure.
  auto it = cmd.find(key);
  if (it == cmd.end()) return "missing " + inQuotes(key);
  if (!it->is_string()) return inQuotes(key) + " must be a string";
  out = it->get<std::string>();
  return {};
}

// An integer member within [lo, hi].
std::string needInt(const Json& cmd, const char* key, int64_t lo, int64_t hi, int64_t& out) {
  // Needs lo <= 0 <= hi: the unsigned path below compares with hi alone, which is enough only
  // while no non-negative number can lie under lo.
  auto it = cmd.find(key);
  if (it == cmd.end()) return "missing " + inQuotes(key);
  std::string range = inQuotes(key) + " must be an integer from " + std::to_string(lo) + " to " + std::to_string(hi);
  // The JSON parser stores non-negative integers as unsigned, so this comes before the signed
  // case. Comparing as uint64_t keeps a value above INT64_MAX from turning negative in the cast
  // and slipping past the range check.
  if (it->is_number_unsigned()) {
    uint64_t u = it->get<uint64_t>();
    if (u > uint64_t(hi)) return range;
    out = int64_t(u);
    return {};
  }
  // What is left is a negative integer or no integer at all; a number written as 3.0 is a float to
  // the parser and is refused here.
  if (!it->is_number_integer()) return range;
  int64_t i = it->get<int64_t>();
  if (i < lo || i > hi) return range;
  out = i;
  return {};
}

// A destroyed object that the runtime can still find counts as absent, so no command acts on it.
GameObject* findObject(Runtime& rt, const std::string& path) {
  GameObject* o = rt.find(path);
  return o && !o->destroyed() ? o : nullptr;
}

std::string needObject(Runtime& rt, const Json& cmd, GameObject*& out) {
  std::string path;
  if (auto err = needString(cmd, "path", path); !err.empty()) return err;
  out = findObject(rt, path);
  if (!out) return "no object at path " + inQuotes(path);
  return {};
}

// Resolves "path" and then "component". On success `out` is non-null and has class info, which
// doInvoke and needField rely on when they use classInfo() without a check.
std::string needComponent(Runtime& rt, const Json& cmd, Component*& out) {
  GameObject* o = nullptr;
  if (auto err = needObject(rt, cmd, o); !err.empty()) return err;
  std::string cls;
  if (auto err = needString(cmd, "component", cls); !err.empty()) return err;
  // Asking the registry first separates a misspelt class name from a real class this object does
  // not carry; the two get different error texts.
  if (!Registry::instance().find(cls)) return "unknown component class " + inQuotes(cls);
  out = o->componentByClass(cls);
  if (!out || !out->classInfo()) return "object " + inQuotes(o->path()) + " has no component " + inQuotes(cls);
  return {};
}

// Builds on needComponent, so one call checks "path", "component" and "field" in that order and
// reports the first that fails. Both outputs are set only when it returns "".
std::string needField(Runtime& rt, const Json& cmd, Component*& c, const FieldInfo*& f) {
  if (auto err = needComponent(rt, cmd, c); !err.empty()) return err;
  std::string name;
  if (auto err = needString(cmd, "field", name); !err.empty()) return err;
  f = c->classInfo()->field(name);
  if (!f) return "component " + inQuotes(c->className()) + " has no field " + inQuotes(name);
  return {};
}

// Engine time accumulates float frame times; microseconds are all a script needs and
// keep the numbers short.
Json seconds(double t) { return std::round(t * 1e6) / 1e6; }

// ---- commands

std::string doFrames(Runtime& rt, const FrameClock& clock, const Json& cmd, Json& out) {
  // All members are read and checked before the loop, so a bad one fails the command before any
  // frame has run or any input was given.
  int64_t n = 0;
  if (auto err = needInt(cmd, "n", 0, kMaxFramesPerCommand, n); !err.empty()) return err;
  std::optional<float> drag;
  if (auto it = cmd.find("drag"); it != cmd.end()) {
    if (!it->is_number()) return "'drag' must be a number";
    double dx = it->get<double>();
    // Written as a negated <= so that NaN fails too. The bound is the float range because the
    // value is narrowed next: 1e39 is a finite double but would not fit a float.
    if (!(std::fabs(dx) <= FLT_MAX)) return "'drag' must be a finite number";
    drag = float(dx);
  }
  bool press = false;
  if (auto it = cmd.find("press"); it != cmd.end()) {
    if (!it->is_boolean()) return "'press' must be true or false";
    press = it->get<bool>();
  }
  bool autopilot = false;
  if (auto it = cmd.find("autopilot"); it != cmd.end()) {
    if (!it->is_boolean()) return "'autopilot' must be true or false";
    autopilot = it->get<bool>();
  }
  // `drag` tests whether the member was given, not its value, so "drag": 0 together with autopilot
  // is refused as well.
  if (autopilot && drag) return "'drag' and 'autopilot' steer the same finger: give one";
  std::string key;
  if (cmd.contains("key")) {
    if (auto err = needString(cmd, "key", key); !err.empty()) return err;
    if (!Input::isKeyName(key)) return "unknown key " + inQuotes(key);
  }
  Input& input = rt.system<Input>();
  for (int64_t i = 0; i < n; ++i) {
    // Press and key are given once, ahead of the first frame, while drag and autopilot are renewed
    // before every frame. With "n": 0 the loop body never runs, so neither press nor key has any
    // effect.
    if (i == 0) {
      if (press) input.pressPointer(input.pointerPosition());
      if (!key.empty()) input.pressKey(key);
    }
    if (drag) input.setDrag(*drag);
    // Steering comes before the frame is advanced, so that frame already sees the pilot's input.
    if (autopilot) clock.pilot->steer(rt);
    if (clock.fixedStep) (void)rt.advance(clock.dt);  // zero or more steps
    else rt.step(clock.dt);
  }
  out["frame"] = rt.time().frameCount;
  out["time"] = seconds(rt.time().time);
  return {};
}

std::string doClick(Runtime& rt, const FrameClock&, const Json& cmd, Json& out) {
  GameObject* o = nullptr;
  if (auto err = needObject(rt, cmd, o); !err.empty()) return err;
  // A press that does not go through is still a successful command: the answer has "ok" true,
  // "clicked" false and a "reason", so a script must look at "clicked".
  PressOutcome r = rt.system<Input>().press(*o);
  out["clicked"] = r.pressed;
  if (!r.pressed) out["reason"] = r.reason.empty() ? "not pressed" : r.reason;
  return {};
}

std::string doInvoke(Runtime& rt, const FrameClock&, const Json& cmd, Json& out) {
  Component* c = nullptr;
  if (auto err = needComponent(rt, cmd, c); !err.empty()) return err;
  std::string method;
  if (auto err = needString(cmd, "method", method); !err.empty()) return err;
  const OperationInfo* op = c->classInfo()->operation(method);
  if (!op) return "component " + inQuotes(c->className()) + " has no operation " + inQuotes(method);
  auto arg = cmd.find("arg");
  // The argument count is checked here, before the call, so an operation without parameters never
  // has an "arg" silently dropped, and one that needs it never gets a null in its place.
  if (op->arity == 0 && arg != cmd.end()) return "operation " + inQuotes(method) + " takes no argument";
  if (op->arity == 1 && arg == cmd.end()) return "operation " + inQuotes(method) + " needs an 'arg'";
  Json result;
  std::string err = op->call(*c, arg != cmd.end() ? *arg : Json(), result);
  if (!err.empty()) return err;
  // An operation with nothing to return leaves its result null, and the answer then has no
  // "result" member at all.
  if (!result.is_null()) out["result"] = std::move(result);
  return {};
}

std::string doGet(Runtime& rt, const FrameClock&, const Json& cmd, Json& out) {
  Component* c = nullptr;
  const FieldInfo* f = nullptr;
  if (auto err = needField(rt, cmd, c, f); !err.empty()) return err;
  out["value"] = f->get(*c);
  return {};
}

std::string doSet(Runtime& rt, const FrameClock&, const Json& cmd, Json& out) {
  Component* c = nullptr;
  const FieldInfo* f = nullptr;
  if (auto err = needField(rt, cmd, c, f); !err.empty()) return err;
  auto value = cmd.find("value");
  if (value == cmd.end()) return "missing 'value'";
  if (std::string err = writeField(*c, *f, *value); !err.empty()) return err;
  // Read back from the component rather than echoed from the command, so the answer shows what the
  // field holds after the write.
  out["value"] = f->get(*c);
  return {};
}

std::string doObject(Runtime& rt, const FrameClock&, const Json& cmd, Json& out) {
  GameObject* o = nullptr;
  if (auto err = needObject(rt, cmd, o); !err.empty()) return err;
  out["path"] = o->path();
  out["activeSelf"] = o->activeSelf();
  out["activeInHierarchy"] = o->activeInHierarchy();
  out["tag"] = o->tag();
  out["layer"] = o->layer();
  out["position"] = FieldCodec<Vec3>::write(o->transform().position());
  Json children = Json::array();
  for (int i = 0; i < o->transform().childCount(); ++i) {
    const GameObject& kid = o->transform().child(i)->gameObject();
    // Destroyed children can still hang on the transform, so they are filtered out here, as
    // destroyed components are below.
    if (!kid.destroyed()) children.push_back(kid.name());
  }
  out["children"] = std::move(children);
  Json components = Json::array();
  for (auto& c : o->components())
    if (!c->destroyed()) components.push_back(std::string(c->className()));
  out["components"] = std::move(components);
  return {};
}

// An unknown class is an error, while a known class that no live object carries gives an empty
// "paths" list.
std::string doFind(Runtime& rt, const FrameClock&, const Json& cmd, Json& out) {
  std::string cls;
  if (auto err = needString(cmd, "component", cls); !err.empty()) return err;
  if (!Registry::instance().find(cls)) return "unknown component class " + inQuotes(cls);
  Json paths = Json::array();
  std::unordered_set<const GameObject*> seen;
  for (Component* c : rt.findComponentsByClass(cls)) {
    // Two matching components on one object name it once.
    const GameObject& o = c->gameObject();
    if (!o.destroyed() && seen.insert(&o).second) paths.push_back(o.path());
  }
  out["paths"] = std::move(paths);
  return {};
}

std::string doStore(Runtime& rt, const FrameClock&, const Json& cmd, Json& out) {
  // Without "key" the whole store is listed under "values"; with it, one entry is answered under
  // "value".
  if (!cmd.contains("key")) {
    Json values = Json::object();
    for (auto& [k, v] : rt.store().all()) values[k] = v;
    out["values"] = std::move(values);
    return {};
  }
  std::string key;
  if (auto err = needString(cmd, "key", key); !err.empty()) return err;
  // hasKey is asked first because getInt would give its default 0 for a missing key; null in the
  // answer tells an absent key from a stored 0.
  out["value"] = rt.store().hasKey(key) ? Json(rt.store().getInt(key, 0)) : Json();
  return {};
}

std::string doStoreSet(Runtime& rt, const FrameClock&, const Json& cmd, Json&) {
  std::string key;
  if (auto err = needString(cmd, "key", key); !err.empty()) return err;
  int64_t value = 0;
  // The range is that of a 32-bit int, so the narrowing to int in the next step cannot change the
  // value.
  if (auto err = needInt(cmd, "value", INT32_MIN, INT32_MAX, value); !err.empty()) return err;
  rt.store().setInt(key, int(value));
  // Still readable while the program runs, but not saved: say so rather than ok.
  if (std::string error = rt.store().lastWriteError(); !error.empty()) return "the value was not saved: " + error;
  return {};
}

std::string doStoreDelete(Runtime& rt, const FrameClock&, const Json& cmd, Json&) {
  std::string key;
  if (auto err = needString(cmd, "key", key); !err.empty()) return err;
  rt.store().deleteKey(key);
  if (std::string error = rt.store().lastWriteError(); !error.empty()) return "the deletion was not saved: " + error;
  return {};
}

std::string doFile(Runtime& rt, const FrameClock&, const Json& cmd, Json& out) {
  std::string name;
  if (auto err = needString(cmd, "name", name); !err.empty()) return err;
  // The name is checked before anything is read, so a name that is not plain never reaches
  // readAll.
  if (!TextFiles::validName(name)) return "invalid file name " + inQuotes(name) + " (a plain name in the data directory)";
  auto text = rt.files().readAll(name);
  // When readAll yields no text the answer is null, which differs from the "" of an empty file.
  out["text"] = text ? Json(*text) : Json();
  return {};
}

std::string doLogs(Runtime&, const FrameClock&, const Json&, Json& out) {
  Json lines = Json::array();
  for (auto& l : Log::take()) lines.push_back({{"level", logLevelName(l.level)}, {"text", l.text}});
  out["lines"] = std::move(lines);
  return {};
}

std::string doEvents(Runtime&, const FrameClock&, const Json&, Json& out) {
  Json events = Json::array();
  for (auto& e : EventLog::take()) events.push_back(std::move(e));
  out["events"] = std::move(events);
  return {};
}

// The sounds started since the last call (the driver records them instead of
// playing), and the music loop asked for.
std::string doSounds(Runtime& rt, const FrameClock&, const Json&, Json& out) {
  Audio& audio = rt.system<Audio>();
  Json started = Json::array();
  // With any other kind of device the cast gives null and "started" stays an empty list; the
  // remaining members are still filled.
  if (auto* recorder = dynamic_cast<RecordingAudioDevice*>(&audio.device()))
    for (auto& s : recorder->take()) started.push_back({{"clip", s.clip}, {"channel", audioChannelName(s.channel)}});
  out["device"] = audio.device().name();
  out["started"] = std::move(started);
  out["music"] = audio.music();
  out["musicAudible"] = audio.musicAudible();
  out["background"] = audio.inBackground();
  return {};
}

// The advertising controller's state and the ad kit's, in one answer.
std::string doAds(Runtime& rt, const FrameClock&, const Json&, Json& out) {
  // Stays null in the answer when there is no MonetizationManager instance, so a script can tell
  // that from a controller with no ads ready.
  Json c = nullptr;
  if (MonetizationManager* m = MonetizationManager::Instance()) {
    Json buttons = Json::array();
    for (auto& b : MonetizationManager::rewardedButtons())
      if (RewardedButton* button = b.get()) buttons.push_back(button->gameObject().path());
    // Time left is the required gap minus the time since the last ad. With a gap of 30, a last ad
    // at 100 and a clock of 110, it is 30 - 10 = 20; at 140 it is -10, which the answer shows as
    // 0.
    double wait = double(m->AdShowingFrequency) - (rt.time().time - double(m->lastTimeAnAdShowed));
    c = {{"path", m->gameObject().path()},
         {"started", m->started()},
         {"interstitialState", enumName(m->InterstitialAdState())},
         {"rewardedState", enumName(m->RewardedAdState())},
         {"isInterstitialAdAvailable", m->isInterstitialAdAvailable()},
         {"isRewardedAdAvailable", m->isRewardedAdAvailable()},
         {"interstitialTotalCount", m->interstitialTotalCount},
         {"rewardedTotalCount", m->rewardedTotalCount},
         {"secondsUntilInterstitial", seconds(std::max(0.0, wait))},
         {"bannerShown", m->bannerShown()},
         {"pendingRewardedDisplays", m->pendingRewardedDisplays()},
         {"rewardedButtons", std::move(buttons)},
         {"SessionCount", MonetizationManager::SessionCount()},
         {"IAPSale", MonetizationManager::IAPSale()}};
  }
  out["controller"] = std::move(c);
  // Three outcomes: null when there is no UI controller or its lock object is gone, otherwise true
  // or false for the object's own active flag.
  Json lock = nullptr;
  if (UIController* ui = UIController::Instance())
    if (GameObject* l = ui->RewardedLoadingLockGo.get()) lock = l->activeSelf();
  out["loadingLock"] = std::move(lock);
  AdService* service = rt.findSystem<AdService>();
  auto* desktop = service ? dynamic_cast<DesktopAdKit*>(&service->kit()) : nullptr;
  out["kit"] = desktop ? desktop->state() : Json(nullptr);
  return {};
}

// Reads the desktop ad kit's fault plan, or replaces it with "plan".
std::string doAdFaults(Runtime& rt, const FrameClock&, const Json& cmd, Json& out) {
  AdService* service = rt.findSystem<AdService>();
  auto* desktop = service ? dynamic_cast<DesktopAdKit*>(&service->kit()) : nullptr;
  if (!desktop) return "the installed ad kit takes no fault plan";
  if (auto it = cmd.find("plan"); it != cmd.end()) {
    std::string err;
    // The plan is parsed in full before it is installed, so a malformed one returns its error and
    // leaves the current plan in force.
    auto plan = parseAdFaultPlan(*it, err);
    if (!plan) return err;
    desktop->setFaultPlan(*plan);
  }
  out["plan"] = adFaultPlanJson(desktop->faultPlan());
  return {};
}

// Null both when no purchase service is installed and when its kit is not the desktop one; callers
// must check the result.
DesktopPurchaseKit* desktopStore(Runtime& rt) {
  PurchaseService* service = rt.findSystem<PurchaseService>();
  return service ? dynamic_cast<DesktopPurchaseKit*>(&service->kit()) : nullptr;
}

// The purchase controller's state and the desktop store's.
std::string doPurchases(Runtime& rt, const FrameClock&, const Json&, Json& out) {
  out["initialized"] = IAPManager::IsInitialized();
  out["controller"] = IAPManager::Instance() ? Json(IAPManager::Instance()->gameObject().path()) : Json(nullptr);
  // A key that was never stored reads as 0, hence false; only a stored value of exactly 1 counts
  // as true.
  out["noAds"] = rt.store().getInt("UserConfig_NoAds", 0) == 1;
  Json lock = nullptr;
  if (UIController* ui = UIController::Instance())
    if (GameObject* l = ui->RewardedLoadingLockGo.get()) lock = l->activeSelf();
  out["loadingLock"] = std::move(lock);
  DesktopPurchaseKit* store = desktopStore(rt);
  out["store"] = store ? store->state() : Json(nullptr);
  return {};
}

// Reads the desktop store's fault plan, or replaces it with "plan".
std::string doPurchaseFaults(Runtime& rt, const FrameClock&, const Json& cmd, Json& out) {
  // Unlike doPurchases, which answers null for a missing desktop store, this command fails without
  // one, since there is no plan to read or replace.
  DesktopPurchaseKit* store = desktopStore(rt);
  if (!store) return "the installed purchase kit takes no fault plan";
  if (auto it = cmd.find("plan"); it != cmd.end()) {
    std::string err;
    auto plan = parsePurchaseFaultPlan(*it, err);
    if (!plan) return err;
    store->setFaultPlan(*plan);
  }
  out["plan"] = purchaseFaultPlanJson(store->faultPlan());
  return {};
}

// Shared by "scene" and "load", so a load that worked names the scene it ended in with the same
// members.
void describeScene(Runtime& rt, Json& out) {
  out["scene"] = rt.activeScene().name;
  out["buildIndex"] = rt.activeScene().buildIndex;
}

std::string doScene(Runtime& rt, const FrameClock&, const Json&, Json& out) {
  describeScene(rt, out);
  out["frame"] = rt.time().frameCount;
  out["time"] = seconds(rt.time().time);
  out["timeScale"] = rt.time().timeScale;
  return {};
}

// The load is performed at once rather than at the end of the next frame, so the
// next command of a script already sees the new scene.
std::string doLoad(Runtime& rt, const FrameClock&, const Json& cmd, Json& out) {
  auto it = cmd.find("scene");
  if (it == cmd.end()) return "missing 'scene'";
  int index = -1;
  if (it->is_string()) {
    index = rt.sceneIndexByName(it->get<std::string>());
    if (index < 0) return "unknown scene " + inQuotes(it->get<std::string>());
  } else {
    int64_t i = 0;
    // The text from needInt is replaced because it speaks only of integers, while this member may
    // also be a scene name.
    if (auto err = needInt(cmd, "scene", 0, INT32_MAX, i); !err.empty())
      return "'scene' must be a scene name or a build index";
    // Build indices count from 0: with 4 scenes, 3 is the last accepted and 4 is refused here,
    // before a load is requested.
    if (i >= int64_t(rt.sceneList().size())) return "no scene with build index " + std::to_string(i);
    index = int(i);
  }
  // Both marks must be taken before the load: the log length separates this load's messages from
  // older ones, and the scene count shows whether a scene was really loaded.
  size_t logged = Log::lines().size();
  int64_t loaded = rt.scenesLoaded();
  (void)rt.loadScene(index);  // the answer is read from the count of scenes loaded
  rt.flushPendingLoad();
  if (rt.scenesLoaded() == loaded) {
    // The engine logs why; the newest error of this load is the reason.
    const auto& lines = Log::lines();
    // Walks from the newest line back to the mark. With 10 lines before the load and 13 after, it
    // looks at indices 12, 11 and 10, so an older error is never given as the reason.
    for (size_t i = lines.size(); i > logged && i > 0; --i)
      if (lines[i - 1].level == LogLevel::Error) return "load failed: " + lines[i - 1].text;
    return "load failed";
  }
  describeScene(rt, out);
  return {};
}

struct Command {
  std::string_view name;
  Handler handler;
  // Five slots are what "frames" fills; a command with more members needs a larger array here.
  std::array<std::string_view, 5> members;  // besides "do"; unused slots are empty
};

// A new command needs a row here with every member its handler reads: Driver::answer refuses
// unlisted members before the handler runs. "quit" has no handler and is dealt with in
// Driver::answer itself.
const Command kCommands[] = {
    {"frames", doFrames, {"n", "drag", "press", "key", "autopilot"}},
    {"click", doClick, {"path"}},
    {"invoke", doInvoke, {"path", "component", "method", "arg"}},
    {"get", doGet, {"path", "component", "field"}},
    {"set", doSet, {"path", "component", "field", "value"}},
    {"object", doObject, {"path"}},
    {"find", doFind, {"component"}},
    {"store", doStore, {"key"}},
    {"store_set", doStoreSet, {"key", "value"}},
    {"store_delete", doStoreDelete, {"key"}},
    {"file", doFile, {"name"}},
    {"logs", doLogs, {}},
    {"events", doEvents, {}},
    {"sounds", doSounds, {}},
    {"scene", doScene, {}},
    {"load", doLoad, {"scene"}},
    {"ads", doAds, {}},
    {"ad_faults", doAdFaults, {"plan"}},
    {"purchases", doPurchases, {}},
    {"purchase_faults", doPurchaseFaults, {"plan"}},
    {"quit", nullptr, {}},
};

// "ok" leads every answer; the rest follows in key order.
std::string render(bool ok, Json body) {
  tidyFloats(body);
  std::string rest = dumpJson(body);
  std::string head = ok ? "{\"ok\":true" : "{\"ok\":false";
  // `body` must be a JSON object, as its opening brace is cut off and replaced by the head.
  // {"frame":3} becomes {"ok":true,"frame":3}, while an empty {} of two characters gives just
  // {"ok":true}, with no stray comma.
  return rest.size() <= 2 ? head + "}" : head + "," + rest.substr(1);
}

std::string failure(const std::string& error) { return render(false, Json{{"error", error}}); }

}  // namespace

Driver::Driver(Runtime& rt, float dt, bool fixedStep) : rt_(rt), dt_(dt), fixedStep_(fixedStep) {
  // Scripted runs are silent; what would have been heard is kept for "sounds".
  Audio& audio = rt.system<Audio>();
  // A device whose pulls() is true is left in place; any other is swapped for the recorder that
  // doSounds looks for.
  if (!audio.device().pulls()) (void)audio.emplaceDevice<RecordingAudioDevice>(/*mixes=*/false);
}

// Turns one line into one answer and lets no exception out, so a failing command does not end the
// script. The checks run from syntax to command name to member names, and the handler is called
// only once all have passed.
std::string Driver::answer(std::string_view line) {
  try {
    std::string err;
    auto cmd = parseJsonSafely(line, err);
    if (!cmd) return failure(err);
    if (!cmd->is_object()) return failure("a command must be a JSON object like {\"do\":\"scene\"}");
    auto what = cmd->find("do");
    if (what == cmd->end()) return failure("missing 'do'");
    if (!what->is_string()) return failure("'do' must be a command name");
    const std::string name = what->get<std::string>();
    const Command* command = nullptr;
    for (const Command& c : kCommands)
      if (c.name == name) command = &c;
    if (!command) return failure("unknown command " + inQuotes(name));
    for (auto& [key, value] : cmd->items()) {
      if (key == "do") continue;
      bool known = false;
      // Unused slots are empty strings, so they are skipped; otherwise a member named "" would
      // match one and pass as known.
      for (std::string_view m : command->members) known = known || (!m.empty() && m == key);
      if (!known) return failure(name + ": unknown member " + inQuotes(key));
    }
    // Only raises the flag and answers as usual; run() still writes this answer and stops at its
    // next loop test.
    if (!command->handler) {
      quit_ = true;
      return render(true, Json::object());
    }
    Json body = Json::object();
    const FrameClock clock{dt_, fixedStep_, &pilot_};
    // Whatever the handler had already put in `body` is dropped on an error. Changes it made to
    // the game before failing are not undone.
    if (std::string e = command->handler(rt_, clock, *cmd, body); !e.empty()) return failure(name + ": " + e);
    return render(true, std::move(body));
  } catch (const std::exception& e) {
    // Game code behind a field or operation may still throw; the script goes on.
    return failure(std::string("internal error: ") + e.what());
  } catch (...) {
    return failure("internal error");
  }
}

// Runs until "quit" or the end of the input. Saving trouble is reported once before the first
// command and again after each one.
void Driver::run(std::istream& in, std::ostream& out) {
  std::string line;
  reportSaving();
  // The flag is tested before getline, so nothing after a "quit" line is taken from the stream.
  while (!quit_ && std::getline(in, line)) {
    // Blank lines get no answer, so a script must not count on one for them. This test also
    // ensures that the line is not empty when back() is called next.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (line.back() == '\r') line.pop_back();
    out << answer(line) << '\n';
    // Flushed after each answer so that a program waiting on the other end of a pipe gets it
    // before sending its next command.
    out.flush();
    reportSaving();
  }
}

void DriverPilot::steer(Runtime& rt) {
  // A pilot knows the walls of the level it was built on: a new level, or the same one
  // loaded again, gets a new one, as does a level whose road was not set up yet.
  const GameControlleur* game = GameControlleur::Instance();
  PlayerControlleur* runner = game ? game->playerControlleur.get() : nullptr;
  // With no game controller or runner there is nothing to steer: the frame goes on without pilot
  // input, and an existing pilot is kept.
  if (!runner) return;
  // Three cases call for a new pilot: none exists yet, the current one does not know the road, or
  // the runner is a different object. Otherwise the same pilot goes on across frames and commands.
  if (!pilot_ || !pilot_->knowsTheRoad() || runner_.get() != runner) {
    pilot_ = std::make_unique<Autopilot>(rt);
    // Must be updated together with the pilot: left at the old runner, the comparison above would
    // differ every time and build a new pilot for each frame.
    runner_ = Ref<PlayerControlleur>(runner);
  }
  pilot_->steer();
}

DriverPilot::DriverPilot() = default;
// Defined here, where app/autoplay.h is included, because destroying the Autopilot held by pilot_
// needs its complete type.
DriverPilot::~DriverPilot() = default;

// poll runs on every call, even when nothing is printed; a change that leaves the current notice
// empty stays silent.
void Driver::reportSaving() {
  // Standard output carries only answers, so this goes to stderr, once an episode.
  if (notice_.poll(rt_.store()) && !notice_.current().empty()) std::cerr << "lifespan: " << notice_.current() << "\n";
}

}  // namespace lifespan
