#pragma once
// Template members of GameObject; included at the end of object.h.
#include <atomic>
#include <type_traits>
#include <typeindex>

namespace lifespan {

const ClassInfo* classInfoFor(std::type_index type);

template <class T, class... Args>
T* GameObject::addComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "components derive from Component");
  auto c = std::make_unique<T>(std::forward<Args>(args)...);
  T* raw = c.get();
  Component* base = raw;
  // Looked up once per class: hashing the type's name for each of a load's thousands
  // of components adds up. Asked again while the class is not registered yet.
  static std::atomic<const ClassInfo*> info{nullptr};
  const ClassInfo* known = info.load(std::memory_order_relaxed);
  if (!known) info.store(known = classInfoFor(typeid(T)), std::memory_order_relaxed);
  base->classInfo_ = known;
  // A frame hook T leaves as the base's would only turn itself off on its first call:
  // off from the start, the component never joins that hook's list (a load adds
  // thousands). A hook that cannot be named here counts as overridden.
  using BaseHook = void (Component::*)();
  if constexpr (requires { &T::update; })
    if constexpr (std::is_same_v<decltype(&T::update), BaseHook>) base->wantsUpdate_ = false;
  if constexpr (requires { &T::lateUpdate; })
    if constexpr (std::is_same_v<decltype(&T::lateUpdate), BaseHook>) base->wantsLateUpdate_ = false;
  if constexpr (requires { &T::fixedUpdate; })
    if constexpr (std::is_same_v<decltype(&T::fixedUpdate), BaseHook>) base->wantsFixedUpdate_ = false;
  attach(std::move(c));
  return raw;
}

template <class T>
T* GameObject::getComponent() const {
  for (auto& c : components_)
    if (!c->destroyed_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponents() const {
  std::vector<T*> out;
  for (auto& c : components_)
    if (!c->destroyed_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
  std::vector<GameObject*> all;
  collect(all, includeInactive);
  for (GameObject* o : all)
    if (T* t = o->getComponent<T>()) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
  std::vector<GameObject*> all;
  collect(all, includeInactive);
  std::vector<T*> out;
  for (GameObject* o : all)
    for (T* t : o->getComponents<T>()) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::getComponentInParent() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (T* t = o->getComponent<T>()) return t;
  return nullptr;
}

}  // namespace lifespan
