#pragma once
// Scene objects, their transforms and the component base class.
//
// Ownership: the runtime owns every GameObject; a GameObject owns its components and
// its transform. Code keeps Ref<> handles, never raw pointers across frames.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace lifespan {

class Runtime;
class GameObject;
class Component;
struct ClassInfo;
class Collider;   // physics
struct Collision;  // physics

// Anything a handle can name.
class Object {
 public:
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  SlotId slotId() const { return slot_; }

 protected:
  Object() = default;

 private:
  friend class Runtime;
  SlotId slot_;
};

template <class T>
Ref<T>::Ref(T* object) : id_(object ? static_cast<const Object*>(object)->slotId() : SlotId{}) {}

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}

  GameObject& gameObject() const { return owner_; }
  Transform* parent() const;
  // Re-parents this transform. With worldPositionStays the world pose is kept.
  void setParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const;
  Transform* child(int index) const;
  Transform* find(std::string_view path) const;  // "A/B/C" below this transform
  // Place among the parent's children (or the scene roots); out-of-range indices clamp.
  int siblingIndex() const;
  void setSiblingIndex(int index);

  Vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(const Vec3& p) {
    localPosition_ = p;
    touch();
  }
  Quat localRotation() const { return localRotation_; }
  void setLocalRotation(const Quat& q) {
    localRotation_ = glm::normalize(q);
    touch();
  }
  Vec3 localEulerAngles() const { return eulerFromQuat(localRotation_); }
  void setLocalEulerAngles(const Vec3& e) {
    localRotation_ = quatFromEuler(e);
    touch();
  }
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(const Vec3& s) {
    localScale_ = s;
    touch();
  }

  Vec3 position() const;
  void setPosition(const Vec3& p);
  Quat rotation() const;
  void setRotation(const Quat& q);
  Vec3 eulerAngles() const { return eulerFromQuat(rotation()); }
  void setEulerAngles(const Vec3& e) { setRotation(quatFromEuler(e)); }
  // Product of the scales up the hierarchy; exact only without rotated, non-uniform parents.
  Vec3 lossyScale() const;

  Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
  Vec3 up() const { return rotation() * Vec3(0, 1, 0); }
  Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }

  Vec3 transformPoint(const Vec3& local) const;
  Vec3 inverseTransformPoint(const Vec3& world) const;
  Vec3 transformDirection(const Vec3& local) const { return rotation() * local; }
  Vec3 inverseTransformDirection(const Vec3& world) const { return glm::inverse(rotation()) * world; }
  void translate(const Vec3& delta) { setPosition(position() + delta); }
  void rotate(const Vec3& eulerDegrees) {
    localRotation_ = glm::normalize(localRotation_ * quatFromEuler(eulerDegrees));
    touch();
  }
  void lookAt(const Vec3& worldPoint, const Vec3& up = Vec3(0, 1, 0));

  glm::mat4 localToWorld() const;

  // True from a change of this transform's own placement or parent until the runtime's
  // list of moved objects is next taken (Runtime::takeMovedObjects).
  bool movedSinceTaken() const { return moved_; }

 private:
  friend class Runtime;
  // Every write of the placement comes through here: an object enters the moved list
  // once, so whatever only cares about what moved need not walk still objects.
  void touch() {
    if (!moved_) listMoved();
  }
  void listMoved();

  GameObject& owner_;
  bool moved_ = false;
  Vec3 localPosition_{0, 0, 0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1, 1, 1};
};

class GameObject final : public Object {
 public:
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void setLayer(int layer) { layer_ = layer; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Runs the creation, enable and disable hooks of the subtree as needed, at once.
  void setActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  // "Root/Child/Grandchild" from the top of the scene.
  std::string path() const;
  // True once the object is queued for destruction or destroyed.
  bool destroyed() const { return destroyed_; }
  bool survivesLoads() const { return survivesLoads_; }
  bool hiddenInHierarchy() const { return hidden_; }
  // True while the children the scene file gives this object wait to be built; they
  // are built on its first activation or the first lookup below it.
  bool childrenDeferred() const { return childrenDeferred_; }
  void setHiddenInHierarchy(bool hidden) { hidden_ = hidden; }

  template <class T, class... Args>
  T* addComponent(Args&&... args);
  // The first component of type T (or derived from T) in component order.
  template <class T>
  T* getComponent() const;
  template <class T>
  std::vector<T*> getComponents() const;
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* getComponentInParent() const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  Component* componentByClass(std::string_view className) const;

  Runtime& runtime() const { return runtime_; }

 private:
  friend class Runtime;
  friend class Transform;
  friend class Component;
  GameObject(Runtime& runtime, std::string name);
  Component* attach(std::unique_ptr<Component> c);
  void collect(std::vector<GameObject*>& out, bool includeInactive) const;

  Runtime& runtime_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyed_ = false;
  bool survivesLoads_ = false;
  bool hidden_ = false;
  bool inBatch_ = false;
  bool childrenDeferred_ = false;
  size_t storeIndex_ = 0;
  Transform transform_{*this};
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

// Base of every behaviour placed on a scene object. Hooks run in the engine's order:
// awake (when the object first becomes active), onEnable, start (before the first
// update), update, lateUpdate, fixedUpdate (each physics step), onDisable, onDestroy.
class Component : public Object {
 public:
  GameObject& gameObject() const { return *object_; }
  Transform& transform() const { return object_->transform(); }
  Runtime& runtime() const { return object_->runtime(); }
  // Registered class name (the name used in scene files), or "Component".
  std::string_view className() const;
  const ClassInfo* classInfo() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isActiveAndEnabled() const { return running_; }
  bool awoken() const { return awoken_; }
  bool started() const { return started_; }
  // True once the component is queued for destruction or destroyed.
  bool destroyed() const { return destroyed_; }
  // Position in the engine's fixed order of components (creation order).
  uint64_t creationOrder() const { return order_; }

  template <class T>
  T* getComponent() const { return object_->getComponent<T>(); }

  // Calls the registered operation `method` of this component after `delay` seconds
  // of scaled time; with a function, calls that instead under the given name.
  void invoke(std::string_view method, float delay);
  void invoke(std::string_view name, float delay, std::function<void()> fn);
  void invokeRepeating(std::string_view method, float delay, float rate);
  void invokeRepeating(std::string_view name, float delay, float rate, std::function<void()> fn);
  void cancelInvoke(std::string_view name);
  void cancelInvoke();
  bool isInvoking(std::string_view name) const;
  bool isInvoking() const;

  // Starts a waiting routine owned by this component; it runs to its first wait now.
  // Routines stop when the component is disabled, its object deactivated or destroyed.
  RoutineId startRoutine(Routine routine);
  void stopRoutine(RoutineId id);
  void stopAllRoutines();

  // Subscribes to a class-level event for as long as this component lives.
  template <class... Args, class F>
  void listen(Event<Args...>& event, F&& handler) {
    connections_.push_back(event.subscribe(std::forward<F>(handler)));
  }
  // Drops every subscription made with listen().
  void stopListening() { connections_.clear(); }

  // Physics notifications, delivered during the physics step to every running
  // component of both objects involved.
  virtual void onCollisionEnter(const Collision&) {}
  virtual void onCollisionExit(const Collision&) {}
  virtual void onTriggerEnter(Collider&) {}
  virtual void onTriggerExit(Collider&) {}

 protected:
  Component() = default;

  virtual void awake() {}
  virtual void onEnable() {}
  virtual void start() {}
  // Base versions tell the loop the hook is not overridden, so it is skipped after.
  virtual void update() { wantsUpdate_ = false; }
  virtual void lateUpdate() { wantsLateUpdate_ = false; }
  virtual void fixedUpdate() { wantsFixedUpdate_ = false; }
  virtual void onDisable() {}
  virtual void onDestroy() {}

 private:
  friend class Runtime;
  friend class GameObject;
  GameObject* object_ = nullptr;
  const ClassInfo* classInfo_ = nullptr;
  uint64_t order_ = 0;
  size_t listIndex_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool running_ = false;  // enabled and active in hierarchy, after awake
  bool destroyed_ = false;
  bool wantsUpdate_ = true;
  bool wantsLateUpdate_ = true;
  bool wantsFixedUpdate_ = true;
  uint8_t hookLists_ = 0;  // the runtime's per-hook lists this component is on, a bit each
  std::vector<Connection> connections_;
};

}  // namespace lifespan

#include "platform/core/object_inl.h"
