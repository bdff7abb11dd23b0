/*
 * Runs tweens as records in an id-sorted vector, which builders reach by id through find(). Each
 * update() passes over the list, and step() works off the delay, lets begin() capture the start
 * values once, turns elapsed time into an eased fraction and hands that to apply(), which writes
 * the transform or alpha and calls the update callbacks. Callbacks may make or cancel tweens
 * during the pass, so new records wait in pending_ and cancelled ones are only marked dead.
 * compact() merges and erases once the pass is over.
 */
#include "platform/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <type_traits>

#include "platform/core/log.h"

namespace lifespan {
namespace {

// Sums of float frame times land a hair either side of round durations; this keeps a
// one-second tween at 60 frames a second ending on frame 60, not 61.
constexpr float kTimeEpsilon = 1e-5f;

// Exact at both ends, so a tween lands on its target bit for bit.
float mix(float a, float b, float e) { return a * (1 - e) + b * e; }
Vec3 mix(const Vec3& a, const Vec3& b, float e) { return a * (1 - e) + b * e; }

// A random unit vector over the axes set in mask, or zero when none is set.
Vec3 randomDirection(Random& random, const Vec3& mask) {
  // With an empty mask each try below would have zero length and the fallback would return the z
  // axis, shaking an axis nobody asked for.
  if (mask == Vec3(0)) return Vec3(0);
  // Draws too short to normalize reliably are rejected. After eight of them the first axis in the
  // mask is used, so the loop is bounded and the result still has unit length.
  for (int tries = 0; tries < 8; ++tries) {
    // One draw per statement: argument order is unspecified, and replays need the
    // same order on every compiler.
    float x = random.range(-1.0f, 1.0f);
    float y = random.range(-1.0f, 1.0f);
    float z = random.range(-1.0f, 1.0f);
    Vec3 v = Vec3(x, y, z) * mask;
    float len = glm::length(v);
    if (len > 1e-3f) return v / len;
  }
  return mask.x != 0 ? Vec3(1, 0, 0) : mask.y != 0 ? Vec3(0, 1, 0) : Vec3(0, 0, 1);
}

}  // namespace

// Selects which Record fields are meaningful, what begin() captures and what apply() writes. A new
// kind needs a case in both switches, and a place in floatKind() if it animates a single number.
enum class Tweens::Kind : uint8_t {
  Value,
  ValueVec3,
  Move,
  MoveLocal,
  MoveLocalAxis,
  Rotate,
  RotateBy,
  RotateLocal,
  Scale,
  ScaleAxis,
  Alpha,
  Shake,
};

// The state of one tween. Records live by value in vectors and move when those grow or are
// compacted, so code outside a pass should hold the id and not a pointer.
struct Tweens::Record {
  int id = 0;
  Kind kind = Kind::Value;
  Ease ease = kDefaultEase;
  uint8_t axis = 0;  // of the one-axis kinds
  bool ignoreTimeScale = false;
  // Once false, find() no longer returns the record, but it keeps its place in the list until
  // compact() erases it.
  bool live = true;
  // Set when the delay has run out and begin() is about to read the start values; from then on
  // delay() and from() are ignored.
  bool started = false;
  bool hasFrom = false;
  bool snapping = false;
  bool fadeOut = false;
  int loops = 0;  // ping-pong loops; negative: without end
  int vibrato = 0;
  float randomness = 0;
  float delay = 0;     // still to wait
  float duration = 0;  // of one run
  float elapsed = 0;   // into the current run
  int64_t createdFrame = 0;
  int64_t runsDone = 0;  // one-way runs; for endless loops only its parity is kept
  Ref<GameObject> owner;
  Ref<Component> alphaComponent;
  AlphaTarget* alphaTarget = nullptr;  // valid while alphaComponent resolves
  Vec3 from{0}, to{0};                 // float kinds use x; shakes keep the strength in to
  Quat fromRot{1, 0, 0, 0}, toRot{1, 0, 0, 0};
  std::vector<Vec3> shakePath;  // offsets to pass through; the last is zero
  std::function<void(float)> onUpdate;
  std::function<void(const Vec3&)> onUpdateVec3;
  std::function<void()> onComplete;

  bool floatKind() const {
    return kind == Kind::Value || kind == Kind::MoveLocalAxis || kind == Kind::ScaleAxis || kind == Kind::Alpha;
  }
  // Counts one-way runs: loops 0 gives 1, loops 3 gives 6, and endless gives -1. The cast comes
  // before the doubling so a large loop count cannot overflow int.
  int64_t totalRuns() const { return loops < 0 ? -1 : loops == 0 ? 1 : 2 * int64_t(loops); }
};

// ---- builder

TweenBuilder TweenBuilder::ease(Ease e) const {
  // The record is looked up afresh in each setter because it may have moved, finished or been
  // cancelled since the builder was made.
  if (auto* r = tweens_ ? tweens_->find(id_) : nullptr) r->ease = e;
  return *this;
}

TweenBuilder TweenBuilder::delay(float seconds) const {
  // Negative and NaN delays both fail the comparison and become 0.
  if (auto* r = tweens_ ? tweens_->find(id_) : nullptr)
    if (!r->started) r->delay = seconds > 0 ? seconds : 0;
  return *this;
}

TweenBuilder TweenBuilder::ignoreTimeScale(bool ignore) const {
  if (auto* r = tweens_ ? tweens_->find(id_) : nullptr) r->ignoreTimeScale = ignore;
  return *this;
}

TweenBuilder TweenBuilder::pingPong(int loops) const {
  if (auto* r = tweens_ ? tweens_->find(id_) : nullptr) {
    // Any negative count is stored as -1, so endless has one form.
    r->loops = loops < 0 ? -1 : loops;
    // The duration was fixed in make(), so it can be judged here. A zero-length tween finishes on
    // its first step whatever its loop count, so it is turned into a plain single run.
    if (r->loops < 0 && r->duration <= 0) {
      Log::warning("A tween of no duration cannot loop without end; it plays once");
      r->loops = 0;
    }
  }
  return *this;
}

// Filling all three axes also serves the float kinds, which read only x.
TweenBuilder TweenBuilder::from(float v) const { return from(Vec3(v)); }

TweenBuilder TweenBuilder::from(const Vec3& v) const {
  if (auto* r = tweens_ ? tweens_->find(id_) : nullptr)
    if (!r->started) {
      r->from = v;
      r->hasFrom = true;
    }
  return *this;
}

TweenBuilder TweenBuilder::onUpdate(std::function<void(float)> fn) const {
  if (auto* r = tweens_ ? tweens_->find(id_) : nullptr) r->onUpdate = std::move(fn);
  return *this;
}

TweenBuilder TweenBuilder::onUpdateVec3(std::function<void(const Vec3&)> fn) const {
  if (auto* r = tweens_ ? tweens_->find(id_) : nullptr) r->onUpdateVec3 = std::move(fn);
  return *this;
}

TweenBuilder TweenBuilder::onComplete(std::function<void()> fn) const {
  if (auto* r = tweens_ ? tweens_->find(id_) : nullptr) r->onComplete = std::move(fn);
  return *this;
}

// ---- making tweens

Tweens::Tweens(Runtime& rt) : rt_(rt) {}
// Defined here because destroying the record vectors needs the complete Record type, which the
// header only declares.
Tweens::~Tweens() = default;

// The returned reference holds only until the next record is added or the lists are compacted;
// callers fill in the fields at once and hand out the id.
Tweens::Record& Tweens::make(GameObject& owner, Kind kind, float seconds) {
  // Written as a negated comparison so that NaN is caught along with negative durations.
  if (!(seconds >= 0)) {
    Log::warning("A tween on '" + owner.path() + "' was given " + std::to_string(seconds) +
                 " seconds; it ends at once");
    seconds = 0;
  }
  // Appending to the list being stepped could move the callback that is running.
  Record& r = (updating_ ? pending_ : tweens_).emplace_back();
  // Ids must keep growing in append order, since findIn() searches by binary search.
  r.id = nextId_++;
  r.kind = kind;
  r.duration = seconds;
  // update() skips records whose creation frame is the current one, which delays the first step to
  // the next frame.
  r.createdFrame = rt_.time().frameCount;
  r.owner = Ref<GameObject>(&owner);
  ++live_;
  return r;
}

TweenBuilder Tweens::value(GameObject& owner, float from, float to, float seconds) {
  // The start is known here, so begin() captures nothing for the value kinds. A later from()
  // simply overwrites it.
  Record& r = make(owner, Kind::Value, seconds);
  r.from = Vec3(from);
  r.to = Vec3(to);
  return {this, r.id};
}

TweenBuilder Tweens::value(GameObject& owner, const Vec3& from, const Vec3& to, float seconds) {
  Record& r = make(owner, Kind::ValueVec3, seconds);
  r.from = from;
  r.to = to;
  return {this, r.id};
}

TweenBuilder Tweens::move(GameObject& target, const Vec3& to, float seconds) {
  Record& r = make(target, Kind::Move, seconds);
  r.to = to;
  return {this, r.id};
}

TweenBuilder Tweens::moveLocal(GameObject& target, const Vec3& to, float seconds) {
  Record& r = make(target, Kind::MoveLocal, seconds);
  r.to = to;
  return {this, r.id};
}

TweenBuilder Tweens::axisTween(GameObject& target, Kind kind, int axis, float to, float seconds) {
  Record& r = make(target, kind, seconds);
  // The axis indexes the vector, 0 to 2 for x to z, while the animated number itself travels in
  // the x of from and to.
  r.axis = uint8_t(axis);
  r.to = Vec3(to);
  return {this, r.id};
}

TweenBuilder Tweens::moveLocalX(GameObject& t, float to, float s) { return axisTween(t, Kind::MoveLocalAxis, 0, to, s); }
TweenBuilder Tweens::moveLocalY(GameObject& t, float to, float s) { return axisTween(t, Kind::MoveLocalAxis, 1, to, s); }
TweenBuilder Tweens::moveLocalZ(GameObject& t, float to, float s) { return axisTween(t, Kind::MoveLocalAxis, 2, to, s); }
TweenBuilder Tweens::scaleX(GameObject& t, float to, float s) { return axisTween(t, Kind::ScaleAxis, 0, to, s); }
TweenBuilder Tweens::scaleY(GameObject& t, float to, float s) { return axisTween(t, Kind::ScaleAxis, 1, to, s); }
TweenBuilder Tweens::scaleZ(GameObject& t, float to, float s) { return axisTween(t, Kind::ScaleAxis, 2, to, s); }

TweenBuilder Tweens::rotate(GameObject& target, const Vec3& euler, float seconds) {
  Record& r = make(target, Kind::Rotate, seconds);
  r.to = euler;
  return {this, r.id};
}

TweenBuilder Tweens::rotateBy(GameObject& target, const Vec3& eulerDelta, float seconds) {
  Record& r = make(target, Kind::RotateBy, seconds);
  // Kept as Euler degrees, not just as a quaternion, because apply() scales the angles; a
  // quaternion would lose whole turns such as 360 degrees.
  r.to = eulerDelta;
  return {this, r.id};
}

TweenBuilder Tweens::rotateLocal(GameObject& target, const Vec3& euler, float seconds) {
  Record& r = make(target, Kind::RotateLocal, seconds);
  r.to = euler;
  return {this, r.id};
}

TweenBuilder Tweens::scale(GameObject& target, float to, float seconds) { return scale(target, Vec3(to), seconds); }

TweenBuilder Tweens::scale(GameObject& target, const Vec3& to, float seconds) {
  Record& r = make(target, Kind::Scale, seconds);
  r.to = to;
  return {this, r.id};
}

TweenBuilder Tweens::alphaOf(Component& component, AlphaTarget& target, float to, float seconds) {
  // Both parameters refer to the same object. The raw AlphaTarget pointer cannot tell when that
  // object dies, so step() checks the component reference before the pointer is used.
  Record& r = make(component.gameObject(), Kind::Alpha, seconds);
  r.alphaComponent = Ref<Component>(&component);
  r.alphaTarget = &target;
  r.to = Vec3(to);
  return {this, r.id};
}

TweenBuilder Tweens::alpha(GameObject& target, float to, float seconds) {
  for (auto& c : target.components())
    if (!c->destroyed())
      if (auto* a = dynamic_cast<AlphaTarget*>(c.get())) return alphaOf(*c, *a, to, seconds);
  Log::error("'" + target.path() + "' has no component with an alpha to tween");
  // Ids start at 1, so find(-1) returns null and the calls chained onto this builder do nothing.
  return {this, -1};
}

TweenBuilder Tweens::shakePosition(GameObject& target, float seconds, float strength, int vibrato,
                                   float randomness, bool snapping, bool fadeOut) {
  return shakePosition(target, seconds, Vec3(strength), vibrato, randomness, snapping, fadeOut);
}

TweenBuilder Tweens::shakePosition(GameObject& target, float seconds, const Vec3& strength, int vibrato,
                                   float randomness, bool snapping, bool fadeOut) {
  Record& r = make(target, Kind::Shake, seconds);
  r.ease = Ease::Linear;
  // The sign of a strength has no meaning, and buildShake() treats only positive components as
  // shaken axes.
  r.to = glm::abs(strength);
  r.vibrato = std::max(0, vibrato);
  r.randomness = std::clamp(randomness, 0.0f, 180.0f);
  r.snapping = snapping;
  r.fadeOut = fadeOut;
  return {this, r.id};
}

// ---- control

namespace {
// Takes const and mutable lists alike. The list must be sorted by id, but it may have gaps where
// finished tweens were erased, hence the equality check after the search.
template <class List>
auto* findIn(List& list, int id) {
  using R = std::remove_reference_t<decltype(list.front())>;
  if (list.empty() || id < list.front().id || id > list.back().id) return static_cast<R*>(nullptr);
  // A builder asks for the tween it just made, which is the last one.
  if (list.back().id == id) return &list.back();
  auto it = std::lower_bound(list.begin(), list.end(), id, [](const R& r, int v) { return r.id < v; });
  return it != list.end() && it->id == id ? &*it : static_cast<R*>(nullptr);
}
}  // namespace

Tweens::Record* Tweens::find(int id) {
  // Ids in pending_ are higher than those in tweens_, and a tween made inside a callback is found
  // there until the pass ends.
  Record* r = findIn(pending_, id);
  if (!r) r = findIn(tweens_, id);
  return r && r->live ? r : nullptr;
}

const Tweens::Record* Tweens::find(int id) const {
  const Record* r = findIn(pending_, id);
  if (!r) r = findIn(tweens_, id);
  return r && r->live ? r : nullptr;
}

void Tweens::kill(Record& r) {
  // Guards the live count against being lowered twice for one tween.
  if (!r.live) return;
  r.live = false;
  --live_;
  // Only marks the record: kill() can be called from a callback stored in that very record, or
  // while update() is walking the list.
  dirty_ = true;
}

void Tweens::cancel(int id) {
  if (Record* r = find(id)) kill(*r);
}

void Tweens::cancelAll(GameObject& owner) {
  // Compares slot ids without resolving each reference. Records already dead may match too, and
  // kill() ignores them.
  const SlotId slot = owner.slotId();
  for (auto* list : {&tweens_, &pending_})
    for (Record& r : *list)
      if (r.owner.id() == slot) kill(r);
}

bool Tweens::isTweening(int id) const { return find(id) != nullptr; }

bool Tweens::isTweening(const GameObject& owner) const {
  const SlotId slot = owner.slotId();
  for (auto* list : {&tweens_, &pending_})
    for (const Record& r : *list)
      if (r.live && r.owner.id() == slot) return true;
  return false;
}

void Tweens::sceneUnloading() {
  for (auto* list : {&tweens_, &pending_})
    for (Record& r : *list) {
      if (!r.live) continue;
      GameObject* o = r.owner.get();
      if (!o) {
        kill(r);
        continue;
      }
      // Whether an object survives is decided by the root of its hierarchy, so a child of a
      // surviving root keeps its tweens.
      const Transform* root = &o->transform();
      while (root->parent()) root = root->parent();
      if (!root->gameObject().survivesLoads()) kill(r);
    }
  // During a pass, compacting would shift records under the loop in update(), which does its own
  // compacting at the end.
  if (!updating_) compact();
}

void Tweens::compact() {
  // Merging comes before erasing because a pending tween may already have been cancelled; one
  // sweep then clears both lists.
  if (!pending_.empty()) {
    tweens_.insert(tweens_.end(), std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
    pending_.clear();
  }
  if (dirty_) {
    std::erase_if(tweens_, [](const Record& r) { return !r.live; });
    dirty_ = false;
  }
}

// ---- stepping

void Tweens::update() {
  if (tweens_.empty()) return;
  const Time& time = rt_.time();
  updating_ = true;
  // The size can be read once and references stay valid, because make() and sceneUnloading() leave
  // this vector's layout alone while updating_ is set.
  for (size_t i = 0, n = tweens_.size(); i < n; ++i) {
    Record& r = tweens_[i];
    if (r.live && r.createdFrame != time.frameCount)
      step(r, r.ignoreTimeScale ? time.unscaledDeltaTime : time.deltaTime);
  }
  updating_ = false;
  compact();
}

void Tweens::step(Record& r, float dt) {
  GameObject* owner = r.owner.get();
  bool gone = !owner || owner->destroyed();
  if (!gone && r.kind == Kind::Alpha) {
    Component* c = r.alphaComponent.get();
    gone = !c || c->destroyed();
  }
  if (gone) {
    kill(r);
    return;
  }
  if (!r.started) {
    // With a delay of 0.05 and frames of 0.02, the third frame leaves -0.01, so 0.01 seconds count
    // towards the first run. With no delay the whole frame counts.
    r.delay -= dt;
    if (r.delay > kTimeEpsilon) return;
    dt = std::max(0.0f, -r.delay);  // the part of the frame after the delay counts
    r.delay = 0;
    r.started = true;
    begin(r, *owner);
  }

  const int64_t total = r.totalRuns();
  bool finished = false;
  // Also keeps zero durations away from the divisions below.
  if (r.duration <= 0) {
    finished = true;
  } else {
    r.elapsed += dt;
    if (r.elapsed + kTimeEpsilon >= r.duration) {
      // One long frame can cover several runs: with a duration of 0.5 and 1.1 elapsed, two runs
      // are done and 0.1 is carried into the next. The clamp below absorbs the slightly negative
      // remainder the tolerance can leave.
      auto runs = int64_t((r.elapsed + kTimeEpsilon) / r.duration);
      r.elapsed = std::max(0.0f, r.elapsed - float(runs) * r.duration);
      r.runsDone += runs;
      if (total > 0 && r.runsDone >= total)
        finished = true;
      else if (total < 0)
        r.runsDone &= 1;
    }
  }

  float e;
  if (finished) {
    e = total % 2 == 0 ? 0.0f : 1.0f;  // a ping-pong ends where it began
  } else {
    float u = r.elapsed / r.duration;
    // Odd runs go backwards. Mirroring the time and not the result makes the way back retrace the
    // same curve, so a quarter into the return shows the value from three quarters out.
    e = applyEase(r.ease, (r.runsDone & 1) ? 1 - u : u);
  }
  apply(r, *owner, e);
  if (!finished || !r.live) return;  // a callback may have cancelled it
  // Killed before the completion callback, so inside it the tween already counts as finished and
  // cancelling its id does nothing.
  kill(r);
  if (r.onComplete) {
    // Moved into a local so the callback and its captures are released right after the call, not
    // when the record is erased.
    auto done = std::move(r.onComplete);
    done();
  }
}

// Runs once, after any delay, so a tween starts from wherever earlier tweens have left the object
// by then.
void Tweens::begin(Record& r, GameObject& owner) {
  Transform& tr = owner.transform();
  switch (r.kind) {
    case Kind::Value:
    case Kind::ValueVec3: break;
    case Kind::Move:
      if (!r.hasFrom) r.from = tr.position();
      break;
    case Kind::MoveLocal:
    case Kind::Shake:
      if (!r.hasFrom) r.from = tr.localPosition();
      break;
    case Kind::MoveLocalAxis:
      if (!r.hasFrom) r.from.x = tr.localPosition()[r.axis];
      break;
    case Kind::Scale:
      if (!r.hasFrom) r.from = tr.localScale();
      break;
    case Kind::ScaleAxis:
      if (!r.hasFrom) r.from.x = tr.localScale()[r.axis];
      break;
    case Kind::Rotate:
      r.fromRot = r.hasFrom ? quatFromEuler(r.from) : tr.rotation();
      r.toRot = quatFromEuler(r.to);
      break;
    case Kind::RotateLocal:
      r.fromRot = r.hasFrom ? quatFromEuler(r.from) : tr.localRotation();
      r.toRot = quatFromEuler(r.to);
      break;
    case Kind::RotateBy:
      r.fromRot = r.hasFrom ? quatFromEuler(r.from) : tr.rotation();
      // Multiplying on the right turns about the object's own axes. This product is used only for
      // the exact final pose; the steps between are built from the angles.
      r.toRot = glm::normalize(r.fromRot * quatFromEuler(r.to));
      break;
    case Kind::Alpha:
      if (!r.hasFrom) r.from.x = r.alphaTarget->alpha();
      break;
  }
  if (r.kind == Kind::Shake) buildShake(r);
}

void Tweens::buildShake(Record& r) {
  Random& random = rt_.random();
  // A vibrato of 10 over 0.5 seconds gives 5 points. At least two are needed: one real offset plus
  // the closing zero, and the fade divides by points - 1.
  const int points = std::max(2, int(std::lround(float(r.vibrato) * r.duration)));
  const Vec3 mask(r.to.x > 0, r.to.y > 0, r.to.z > 0);
  r.shakePath.assign(size_t(points), Vec3(0));
  Vec3 dir = randomDirection(random, mask);
  // Stops one short, so the last point keeps the zero it was assigned. With 5 points and fadeOut
  // the factors are 1, 0.75, 0.5 and 0.25.
  for (int i = 0; i + 1 < points; ++i) {
    float k = r.fadeOut ? 1 - float(i) / float(points - 1) : 1;
    r.shakePath[size_t(i)] = dir * r.to * k;
    // Roughly back the other way, strayed by up to `randomness` degrees within the
    // shaken axes (an axis perpendicular to both stays in their plane).
    dir = -dir;
    Vec3 axis = glm::cross(dir, randomDirection(random, mask));
    float angle = random.range(-r.randomness, r.randomness);
    // When only one axis is shaken the cross product is zero; the turn is skipped and the shake
    // just alternates sign.
    if (glm::length(axis) > 1e-4f) dir = glm::normalize(quatAngleAxis(angle, axis) * dir);
  }
}

void Tweens::apply(Record& r, GameObject& owner, float e) {
  Transform& tr = owner.transform();
  // Kinds that do not set f below report the eased fraction to onUpdate.
  float f = e;
  Vec3 v(0);
  switch (r.kind) {
    case Kind::Value: f = mix(r.from.x, r.to.x, e); break;
    case Kind::ValueVec3: v = mix(r.from, r.to, e); break;
    case Kind::Move:
      v = mix(r.from, r.to, e);
      tr.setPosition(v);
      break;
    case Kind::MoveLocal:
      v = mix(r.from, r.to, e);
      tr.setLocalPosition(v);
      break;
    case Kind::MoveLocalAxis: {
      f = mix(r.from.x, r.to.x, e);
      // Read afresh at each step so that changes other tweens make to the remaining axes are kept.
      Vec3 p = tr.localPosition();
      p[r.axis] = f;
      tr.setLocalPosition(p);
      break;
    }
    case Kind::Scale:
      v = mix(r.from, r.to, e);
      tr.setLocalScale(v);
      break;
    case Kind::ScaleAxis: {
      f = mix(r.from.x, r.to.x, e);
      Vec3 s = tr.localScale();
      s[r.axis] = f;
      tr.setLocalScale(s);
      break;
    }
    case Kind::Rotate:
    case Kind::RotateBy:
    case Kind::RotateLocal: {
      // The ends use the stored rotations exactly. Between them RotateBy scales its angles, so (0,
      // 360, 0) at 0.25 is a 90 degree turn, where slerp would see two equal orientations and not
      // move.
      Quat q = e == 0 ? r.fromRot
               : e == 1 ? r.toRot
               : r.kind == Kind::RotateBy ? r.fromRot * quatFromEuler(r.to * e)
                                          : glm::slerp(r.fromRot, r.toRot, e);
      if (r.kind == Kind::RotateLocal) {
        tr.setLocalRotation(q);
        if (r.onUpdateVec3) v = tr.localEulerAngles();
      } else {
        tr.setRotation(q);
        if (r.onUpdateVec3) v = tr.eulerAngles();
      }
      break;
    }
    case Kind::Alpha:
      f = mix(r.from.x, r.to.x, e);
      r.alphaTarget->setAlpha(f);
      break;
    case Kind::Shake: {
      Vec3 offset(0);
      // Eases that leave 0..1 get no offset here, which also keeps the index below in range.
      if (e > 0 && e < 1) {
        // With 5 points, e = 0.5 gives 2.5: halfway from the second point to the third. The first
        // segment starts from zero offset.
        float at = e * float(r.shakePath.size());
        size_t i = std::min(size_t(at), r.shakePath.size() - 1);
        Vec3 prev = i == 0 ? Vec3(0) : r.shakePath[i - 1];
        offset = mix(prev, r.shakePath[i], at - float(i));
      }
      v = r.from + offset;
      // Rounds the whole position, not the offset. Skipping a zero offset lets a shake that began
      // at a fractional position end exactly there.
      if (r.snapping && offset != Vec3(0)) v = glm::round(v);
      tr.setLocalPosition(v);
      break;
    }
  }
  if (r.onUpdate) r.onUpdate(f);
  // Checks live again because onUpdate may just have cancelled this tween. Float kinds are left
  // out since they leave no meaningful vector in v.
  if (r.onUpdateVec3 && !r.floatKind() && r.live) r.onUpdateVec3(v);
}

Tweens& tweens() { return Runtime::current().system<Tweens>(); }

}  // namespace lifespan
