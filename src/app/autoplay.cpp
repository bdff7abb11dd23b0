#include "app/autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <vector>

#include "app/recording.h"
#include "app/save_notice.h"
#include "game/game_controlleur.h"
#include "game/game_manager.h"
#include "game/level_manager.h"
#include "game/model_selector.h"
#include "game/player_controlleur.h"
#include "platform/core/key_value_store.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/input/input.h"
#include "platform/kits/desktop_ad_kit.h"
#include "platform/ui/button.h"
#include "platform/path/spline_follower.h"
#include "platform/path/spline_path.h"
#include "platform/physics/colliders.h"
#include "treasure/tr_key_manager.h"

namespace lifespan {

namespace {

constexpr double kLookAhead = 16;     // world units of road the bot reads ahead
constexpr float kMargin = 0.25f;      // clearance kept from a wall's edge
constexpr double kMaxRunSeconds = 120;

// Along the path, and the lateral interval it blocks with the runner's width included.
struct Obstacle {
  double distance;
  float left, right;
};

std::vector<Obstacle> wallsOf(Runtime& rt, const SplinePath& path, float runnerRadius) {
  std::vector<Obstacle> out;
  double length = path.length();
  for (BoxCollider* box : rt.findObjectsOfType<BoxCollider>()) {
    if (!box->gameObject().compareTag("Wall") || !box->isActiveAndEnabled()) continue;
    Vec3 centre = box->worldCenter();
    PathProjection p = path.project(centre);
    // Half the wall's extent across the road, from its own (oriented) box projected on
    // the road's right axis: on a bend a world-aligned box would close a gate.
    Vec3 right = p.sample.right, h = box->worldHalfExtents();
    const Transform& t = box->transform();
    float half = std::abs(glm::dot(t.right(), right)) * h.x + std::abs(glm::dot(t.up(), right)) * h.y +
                 std::abs(glm::dot(t.forward(), right)) * h.z;
    float pad = half + runnerRadius + kMargin;
    out.push_back({p.percent * length, p.lateralOffset - pad, p.lateralOffset + pad});
  }
  std::sort(out.begin(), out.end(), [](const Obstacle& a, const Obstacle& b) { return a.distance < b.distance; });
  return out;
}

// The lateral target nearest to `current` that clears every wall in the window ahead.
template <class O>
float chooseTarget(const std::vector<O>& walls, double at, float current, float limit) {
  // Only the nearest wall (or the walls of a gate, side by side) decides; later ones
  // are handled once it is passed. The walls are sorted by distance.
  std::vector<std::pair<float, float>> blocked;
  double nearest = -1;
  for (const O& w : walls) {
    if (w.distance <= at - 1.0 || w.distance >= at + kLookAhead) continue;
    if (nearest < 0) nearest = w.distance;
    if (w.distance - nearest >= 1.0) break;
    blocked.emplace_back(w.left, w.right);
  }
  if (blocked.empty()) return current;
  auto isFree = [&](float x) {
    for (auto& [l, r] : blocked)
      if (x > l && x < r) return false;
    return true;
  };
  if (isFree(current)) return current;
  float best = current, bestCost = 1e9f;
  for (float x = -limit; x <= limit + 1e-4f; x += 0.05f)
    if (isFree(x) && std::abs(x - current) < bestCost) {
      best = x;
      bestCost = std::abs(x - current);
    }
  return best;
}

SplineFollower* runnerFollower() {
  PlayerControlleur* p = GameControlleur::Instance()->playerControlleur.get();
  return p ? p->splineFollower.get() : nullptr;
}

}  // namespace

bool dismissInterstitial(Runtime& rt) {
  AdService* ads = rt.findSystem<AdService>();
  auto* kit = ads ? dynamic_cast<DesktopAdKit*>(&ads->kit()) : nullptr;
  Button* close = kit ? kit->visibleCloseButton() : nullptr;
  if (!close) return false;
  if (close->canBePressed()) {
    recordPress(rt, close->gameObject());
    rt.system<Input>().press(close->gameObject());
  }
  return true;
}

std::string storedAge(Runtime& rt) {
  int age = rt.store().getInt(ModelSelector::kKeyAge, -1);
  return age < 0 ? std::string("none") : enumName(Ages(age));
}

Autopilot::Autopilot(Runtime& rt) : rt_(rt) {
  SplineFollower* f = runnerFollower();
  SplinePath* path = f ? f->spline.get() : nullptr;
  if (!path) return;
  knowsTheRoad_ = true;
  // The collider of the model shown, which grows with the human.
  CapsuleCollider* capsule = f->gameObject().getComponent<CapsuleCollider>();
  float radius = capsule ? capsule->worldRadius() : 0.35f;
  for (const auto& o : wallsOf(rt, *path, radius)) walls_.push_back({o.distance, o.left, o.right});
  for (TR_Key* key : rt.findObjectsOfType<TR_Key>()) {
    PathProjection p = path->project(key->transform().position());
    keys_.push_back({p.percent * path->length(), p.lateralOffset, Ref<GameObject>(&key->gameObject())});
  }
}

double Autopilot::progress() const {
  SplineFollower* f = runnerFollower();
  return f ? f->percent() : 0;
}

void Autopilot::steer() {
  PlayerControlleur* runner = GameControlleur::Instance()->playerControlleur.get();
  SplineFollower* f = runnerFollower();
  SplinePath* path = f ? f->spline.get() : nullptr;
  if (!runner || !path) return;
  double at = f->percent() * path->length();
  float target = chooseTarget(walls_, at, runner->offsetX(), runner->maxOffset);
  for (const Pickup& key : keys_) {
    if (!key.object || !key.object->activeInHierarchy() || key.distance < at || key.distance > at + kLookAhead) continue;
    bool clear = std::none_of(walls_.begin(), walls_.end(), [&](const Obstacle& w) {
      return w.distance > at - 1.0 && w.distance < key.distance + 3.0;
    });
    if (clear) target = std::clamp(key.lateral, -runner->maxOffset, runner->maxOffset);
    break;
  }
  rt_.system<Input>().setDrag(target - runner->offsetX());
}

namespace {
// Display frames of dt until the simulation has taken at least one step (at a high
// display rate some frames take none).
void untilStepped(Runtime& rt, float dt) {
  while (rt.advance(dt) == 0) {
  }
}
}  // namespace

LevelOutcome playLevel(Runtime& rt, float dt, bool steer) {
  LevelOutcome out;
  Input& input = rt.system<Input>();
  untilStepped(rt, dt);  // the level is set up in its first frame
  // The level start may have shown an interstitial; it is closed before the press.
  for (double shown = rt.time().time; dismissInterstitial(rt) && rt.time().time - shown < kMaxRunSeconds;)
    untilStepped(rt, dt);
  out.level = LevelManager::Instance()->CurrentLevelIndex;
  Ref<PlayerControlleur> runner(GameControlleur::Instance()->playerControlleur.get());
  GameManager* gm = GameManager::Instance();
  if (!runner || !gm) return out;
  Autopilot pilot(rt);
  input.pressPointer({float(1080) / 2, float(1920) / 2});
  untilStepped(rt, dt);
  double started = rt.time().time;
  while (runner && gm->CurrentGameState == GameState::IN_GAME && rt.time().time - started < kMaxRunSeconds) {
    if (steer) pilot.steer();
    (void)rt.advance(dt);
  }
  out.seconds = rt.time().time - started;
  out.finished = gm->CurrentGameState == GameState::LEVEL_SUCCESS || gm->CurrentGameState == GameState::GAME_OVER;
  out.won = gm->CurrentGameState == GameState::LEVEL_SUCCESS;
  out.age = storedAge(rt);
  return out;
}

int autoplay(Runtime& rt, int levels, float dt, std::ostream& out) {
  int lost = 0;
  SaveNotice saving;
  auto reportSaving = [&] {
    if (saving.poll(rt.store()))
      out << (saving.current().empty() ? std::string("progress is being saved again") : saving.current()) << "\n";
  };
  reportSaving();
  for (int i = 0; i < levels; ++i) {
    LevelOutcome o = playLevel(rt, dt, true);
    char line[160];
    std::snprintf(line, sizeof line, "level %d: %s in %.2f s, age %s", o.level,
                  o.won ? "won" : (o.finished ? "lost" : "timed out"), o.seconds, o.age.c_str());
    out << line << "\n";
    reportSaving();
    out << std::flush;
    if (!o.won) ++lost;
    // The way on after a run reloads the scene: the next level after a win, the same
    // one after a loss.
    recordReload(rt);
    (void)rt.reloadActiveScene();  // a failure is logged; the bot plays on in this scene
    rt.flushPendingLoad();
  }
  return lost;
}

}  // namespace lifespan
