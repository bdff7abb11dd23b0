/*
 * Implements the scene tree: transforms work out world placement by walking up their parents,
 * objects hold children and components, and components hand timers and routines to the runtime.
 * Only local placement is stored, so a world setter first converts its argument into the parent's
 * space and then calls touch(), which can put the object on the runtime's moved list. Hooks for
 * activation are run by the runtime; setActive, setParent and attach skip that step while it is in
 * a batch.
 */
#include "platform/core/object.h"

#include <algorithm>
#include <cassert>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"

namespace lifespan {

Object* resolveSlot(SlotId id) {
  // An empty handle resolves to null here without needing a current runtime.
  if (id.generation == 0) return nullptr;
  Runtime* rt = Runtime::currentOrNull();
  return rt ? rt->resolve(id) : nullptr;
}

// ---- Transform

Transform* Transform::parent() const {
  return owner_.parent_ ? &owner_.parent_->transform_ : nullptr;
}

int Transform::childCount() const { return int(owner_.children_.size()); }

Transform* Transform::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return &owner_.children_[size_t(index)]->transform_;
}

// Walks one name at a time from this transform and takes the first live child that matches. Empty
// parts and "." are skipped, so "A//./B" equals "A/B", and an empty path returns this transform
// itself.
Transform* Transform::find(std::string_view path) const {
  const GameObject* cur = &owner_;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    // Children still waiting to be built are not in children_ yet, so they must be built before
    // the search or an existing path would be reported as missing.
    if (cur->childrenDeferred_) cur->runtime_.buildDeferredChildren(const_cast<GameObject&>(*cur));
    const GameObject* next = nullptr;
    for (GameObject* c : cur->children_)
      if (!c->destroyed_ && c->name_ == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<Transform*>(&cur->transform_);
}

glm::mat4 Transform::localToWorld() const {
  glm::mat4 m(1.0f);
  m = glm::translate(m, localPosition_);
  // Multiplying in the order translate, rotate, scale means a point is scaled first, then rotated,
  // then moved, the same order transformPoint uses.
  m = m * glm::mat4_cast(localRotation_);
  m = glm::scale(m, localScale_);
  if (const Transform* p = parent()) return p->localToWorld() * m;
  return m;
}

Vec3 Transform::position() const {
  const Transform* p = parent();
  return p ? p->transformPoint(localPosition_) : localPosition_;
}

void Transform::setPosition(const Vec3& world) {
  const Transform* p = parent();
  localPosition_ = p ? p->inverseTransformPoint(world) : world;
  touch();
}

Quat Transform::rotation() const {
  const Transform* p = parent();
  return p ? glm::normalize(p->rotation() * localRotation_) : localRotation_;
}

void Transform::setRotation(const Quat& q) {
  const Transform* p = parent();
  // World rotation is parent * local, so the local part is inverse(parent) * q. Normalizing stops
  // rounding errors from building up.
  localRotation_ = p ? glm::normalize(glm::inverse(p->rotation()) * q) : glm::normalize(q);
  touch();
}

Vec3 Transform::lossyScale() const {
  const Transform* p = parent();
  return p ? p->lossyScale() * localScale_ : localScale_;
}

Vec3 Transform::transformPoint(const Vec3& local) const {
  Vec3 v = localRotation_ * (local * localScale_) + localPosition_;
  const Transform* p = parent();
  return p ? p->transformPoint(v) : v;
}

// Undoes transformPoint from the outermost ancestor inwards: subtract the position, undo the
// rotation, divide by the scale. An axis with zero scale has no inverse and yields 0 instead of
// infinity.
Vec3 Transform::inverseTransformPoint(const Vec3& world) const {
  const Transform* p = parent();
  Vec3 inParent = p ? p->inverseTransformPoint(world) : world;
  Vec3 v = glm::inverse(localRotation_) * (inParent - localPosition_);
  auto safeDiv = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
  return {safeDiv(v.x, localScale_.x), safeDiv(v.y, localScale_.y), safeDiv(v.z, localScale_.z)};
}

void Transform::lookAt(const Vec3& worldPoint, const Vec3& up) {
  Vec3 dir = worldPoint - position();
  // A point at the transform's own position gives no direction, so the rotation stays as it is.
  if (glm::length(dir) < 1e-6f) return;
  setRotation(quatLookRotation(dir, up));
}

int Transform::siblingIndex() const {
  const std::vector<GameObject*>& list = owner_.parent_ ? owner_.parent_->children_ : owner_.runtime_.roots_;
  auto it = std::find(list.begin(), list.end(), &owner_);
  return it == list.end() ? 0 : int(it - list.begin());
}

void Transform::setSiblingIndex(int index) {
  std::vector<GameObject*>& list = owner_.parent_ ? owner_.parent_->children_ : owner_.runtime_.roots_;
  auto it = std::find(list.begin(), list.end(), &owner_);
  if (it == list.end()) return;
  list.erase(it);
  // The clamp comes after the erase, so the list no longer counts this object: with 4 siblings in
  // total, index 10 becomes 3, which is the end.
  index = std::clamp(index, 0, int(list.size()));
  list.insert(list.begin() + index, &owner_);
}

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
  GameObject* np = newParent ? &newParent->owner_ : nullptr;
  if (np == owner_.parent_) return;
  // The walk starts at the new parent itself, so it also catches parenting an object to itself. A
  // cycle would make every upward walk, such as path() or position(), run for ever.
  for (GameObject* a = np; a; a = a->parent_)
    if (a == &owner_) {
      Log::error("Cannot parent an object under its own child: " + owner_.path());
      return;
    }
  // The world pose must be read before detaching, because these getters go through parent_.
  Vec3 wp = position();
  Quat wr = rotation();
  Vec3 ws = lossyScale();
  Runtime& rt = owner_.runtime_;
  rt.detachFromParent(owner_);
  owner_.parent_ = np;
  if (np) np->children_.push_back(&owner_);
  else rt.roots_.push_back(&owner_);
  if (worldPositionStays) {
    setPosition(wp);
    setRotation(wr);
    // Dividing by the new parent's scale keeps the product the same: world scale 2 under a parent
    // of scale 4 gives local scale 0.5.
    Vec3 ps = np ? np->transform_.lossyScale() : Vec3(1);
    auto safeDiv = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
    localScale_ = {safeDiv(ws.x, ps.x), safeDiv(ws.y, ps.y), safeDiv(ws.z, ps.z)};
  }
  // Needed when the local pose is kept: no setter has run then, yet the world placement may have
  // changed with the parent.
  touch();
  if (!rt.inBatch()) rt.propagateActive(owner_);
}

void Transform::listMoved() {
  Runtime& rt = owner_.runtime_;
  // moved_ stays false while tracking is off, so the next touch() after tracking starts can still
  // list the object.
  if (!rt.tracksMoves_) return;
  moved_ = true;
  rt.moved_.push_back(Ref<GameObject>(&owner_));
}

// ---- GameObject

GameObject::GameObject(Runtime& runtime, std::string name) : runtime_(runtime), name_(std::move(name)) {}

void GameObject::setActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  if (!runtime_.inBatch()) runtime_.propagateActive(*this);
}

std::string GameObject::path() const {
  std::string p = name_;
  for (const GameObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
  return p;
}

// Matches the exact registered name or a class derived from it. The name comparison comes first,
// so it works even when the registry does not know the name.
Component* GameObject::componentByClass(std::string_view className) const {
  const ClassInfo* want = Registry::instance().find(className);
  for (auto& c : components_) {
    if (c->destroyed_) continue;
    if (c->className() == className) return c.get();
    if (want && c->classInfo() && c->classInfo()->isA(want)) return c.get();
  }
  return nullptr;
}

Component* GameObject::attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  // The owner must be set before registration and activation, since the component reaches its
  // object and runtime through object_.
  raw->object_ = this;
  components_.push_back(std::move(c));
  runtime_.registerComponent(*raw);
  if (activeInHierarchy_ && !runtime_.inBatch()) runtime_.runActivation(*raw);
  return raw;
}

void GameObject::collect(std::vector<GameObject*>& out, bool includeInactive) const {
  // An object that fails the test ends the walk for its whole subtree. Parents are added before
  // their children, which decides what getComponentInChildren finds first.
  if (destroyed_ || (!includeInactive && !activeInHierarchy_)) return;
  out.push_back(const_cast<GameObject*>(this));
  for (GameObject* c : children_) c->collect(out, includeInactive);
}

// ---- Component

std::string_view Component::className() const {
  return classInfo_ ? std::string_view(classInfo_->name) : std::string_view("Component");
}

const ClassInfo* Component::classInfo() const { return classInfo_; }

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Before awake, or under an inactive object, only the flag changes and no hook runs from here.
  if (!object_ || !object_->activeInHierarchy_ || !awoken_ || destroyed_) return;
  if (enabled) runtime().runActivation(*this);
  else runtime().runDeactivation(*this);
}

void Component::invoke(std::string_view method, float delay) {
  invoke(method, delay, nullptr);
}

void Component::invoke(std::string_view name, float delay, std::function<void()> fn) {
  // The rate of -1 marks a single call; invokeRepeating refuses rates of zero or less, so the two
  // cannot be confused.
  runtime().queueInvoke(*this, std::string(name), delay, -1.0f, std::move(fn));
}

void Component::invokeRepeating(std::string_view method, float delay, float rate) {
  invokeRepeating(method, delay, rate, nullptr);
}

void Component::invokeRepeating(std::string_view name, float delay, float rate, std::function<void()> fn) {
  // A non-positive rate would repeat within one frame for ever.
  if (rate <= 0) {
    Log::error("invokeRepeating: the rate must be above zero (" + std::string(name) + ")");
    return;
  }
  runtime().queueInvoke(*this, std::string(name), delay, rate, std::move(fn));
}

// The last argument chooses between the given name (false) and everything this component has
// queued (true), in which case the name is left empty.
void Component::cancelInvoke(std::string_view name) { runtime().cancelInvoke(*this, name, false); }
void Component::cancelInvoke() { runtime().cancelInvoke(*this, {}, true); }
bool Component::isInvoking(std::string_view name) const { return runtime().isInvoking(*this, name, false); }
bool Component::isInvoking() const { return runtime().isInvoking(*this, {}, true); }

RoutineId Component::startRoutine(Routine routine) { return runtime().startRoutine(*this, std::move(routine)); }
void Component::stopRoutine(RoutineId id) { runtime().stopRoutines(*this, id, false); }
void Component::stopAllRoutines() { runtime().stopRoutines(*this, 0, true); }

}  // namespace lifespan
