#pragma once
// Base of the managers a scene holds one of. Instance() finds the scene's copy on first
// use and creates one when the scene has none; the base itself neither registers at
// creation, survives loads nor removes duplicates.
#include <string>
#include <typeindex>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/registry_fwd.h"
#include "platform/core/runtime.h"

namespace lifespan {

template <class T>
class SceneSingleton : public Component {
 public:
  // The live instance; never null. The pointer is valid until the instance is
  // destroyed (a scene load, for one found in the scene), so keep a Ref across frames.
  static T* Instance();

 protected:
  SceneSingleton() = default;

 private:
  // Class-level, so it is kept in the runtime: each fresh runtime starts without one.
  struct Statics {
    Ref<T> _instance;
  };
};

namespace detail {
// The registered name of the class; unregistered classes go by "Component".
std::string registeredClassName(std::type_index type);
}  // namespace detail

template <class T>
T* SceneSingleton<T>::Instance() {
  Runtime& rt = Runtime::current();
  Ref<T>& instance = rt.statics<Statics>()._instance;
  if (T* live = instance.get()) return live;

  std::vector<T*> found = rt.findObjectsOfType<T>();
  if (!found.empty()) {
    instance = Ref<T>(found.front());
    if (found.size() > 1)
      Log::error("There is more than one " + detail::registeredClassName(typeid(T)) + " in the scene.");
    return found.front();
  }

  // A created instance outlives scene loads and stays the answer from then on.
  GameObject& holder = rt.createObject(detail::registeredClassName(typeid(T)));
  holder.setHiddenInHierarchy(true);
  rt.dontDestroyOnLoad(holder);
  T* created = holder.addComponent<T>();
  // Its creation step may already have looked itself up; either way this is the one.
  instance = Ref<T>(created);
  return created;
}

}  // namespace lifespan
