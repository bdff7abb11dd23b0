#pragma once
// Handles to scene objects and components. A handle is a slot index, the slot's
// generation and the serial of the runtime that made it; once the object is destroyed
// (also by a scene load) the generation moves on and every handle to it reads as
// empty, and a handle kept from an earlier runtime never names an object of a later one.
#include <cstdint>
#include <type_traits>

#include "platform/core/assert.h"

namespace lifespan {

class Object;

struct SlotId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 never names a live object
  uint32_t runtime = 0;     // serial of the runtime whose slot this is; 0 for none
  bool operator==(const SlotId&) const = default;
};

// Resolves a slot to its live object, or nullptr. Defined by the runtime.
Object* resolveSlot(SlotId id);

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object);  // defined in object.h, which knows Object
  template <class U>
    requires std::is_base_of_v<T, U>
  Ref(const Ref<U>& other) : id_(other.id()) {}

  // The live object, or nullptr once it has been destroyed.
  T* get() const { return static_cast<T*>(resolveSlot(id_)); }
  // Dereferencing an empty handle is a programming error: test it first.
  T* operator->() const {
    T* p = get();
    LIFESPAN_ASSERT(p, "empty handle dereferenced");
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return id_ == o.id_; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  SlotId id() const { return id_; }
  void reset() { id_ = {}; }

 private:
  SlotId id_;
};

}  // namespace lifespan
