#pragma once
// The component registry: class name -> factory, fields and operations. One table
// serves scene files, control wiring (a button names an operation) and the headless
// driver. Headers declare bind() with registry_fwd.h; only the .cpp that defines it
// includes this file (and with it the JSON library). A class lists what it exposes
// once, in a static bind():
//
//   static void bind(ClassBuilder<Runner>& b) {
//     b.field("speed", &Runner::speed).op("StartGame", &Runner::StartGame);
//   }
//   LIFESPAN_COMPONENT(Runner)            // in the .cpp
//   LIFESPAN_COMPONENT_BASED(Hat, ShopItem)  // inherits ShopItem's fields and operations
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/registry_fwd.h"

namespace lifespan {

class TemplateLibrary;

// ---- field values

// Where a value is read: names for error messages and how references resolve.
struct FieldContext {
  Runtime* runtime = nullptr;
  std::string file;
  std::string objectPath;
  // "./Child" paths resolve below this object (the root of a template instance).
  GameObject* localRoot = nullptr;
  const TemplateLibrary* templates = nullptr;
  // During a scene load, references are resolved once every object exists; each
  // entry returns an error text or "".
  std::vector<std::function<std::string()>>* deferred = nullptr;
  // The component whose field is read, when there is one.
  Component* component = nullptr;
};

// Finds the object a reference names: null, "Root/Child", "./Child" (below the local
// root), {"ref": path} or {"slot": [index, generation]}. Returns an error text or "".
[[nodiscard]] std::string resolveObjectReference(const Json& j, const FieldContext& ctx, GameObject*& out);
Json objectReferenceJson(const GameObject* o);
Component* findComponentForRef(GameObject& o, std::string_view className,
                               const std::function<bool(Component*)>& accepts);


template <>
struct FieldCodec<bool> {
  static const char* typeName() { return "bool"; }
  static Json write(bool v) { return v; }
  static std::string read(const Json& j, bool& v, FieldContext&) {
    if (!j.is_boolean()) return "expected true or false";
    v = j.get<bool>();
    return {};
  }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static const char* typeName() { return "int"; }
  static Json write(T v) { return v; }
  static std::string read(const Json& j, T& v, FieldContext&) {
    if (j.is_number_integer() || j.is_number_unsigned()) {
      if (j.is_number_unsigned()) {
        auto u = j.get<uint64_t>();
        if (u > uint64_t(std::numeric_limits<T>::max())) return "integer out of range";
        v = T(u);
        return {};
      }
      auto i = j.get<int64_t>();
      if (i < int64_t(std::numeric_limits<T>::min()) || (i > 0 && uint64_t(i) > uint64_t(std::numeric_limits<T>::max())))
        return "integer out of range";
      v = T(i);
      return {};
    }
    return "expected an integer";
  }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static const char* typeName() { return std::is_same_v<T, float> ? "float" : "double"; }
  static Json write(T v) { return v; }
  static std::string read(const Json& j, T& v, FieldContext&) {
    if (!j.is_number()) return "expected a number";
    double d = j.get<double>();
    if (std::is_same_v<T, float> && std::abs(d) > double(std::numeric_limits<float>::max()))
      return "number out of range";
    v = T(d);
    return {};
  }
};

template <>
struct FieldCodec<std::string> {
  static const char* typeName() { return "string"; }
  static Json write(const std::string& v) { return v; }
  static std::string read(const Json& j, std::string& v, FieldContext&) {
    if (!j.is_string()) return "expected a string";
    v = j.get<std::string>();
    return {};
  }
};

template <NamedEnum E>
struct FieldCodec<E> {
  static const char* typeName() { return "enum"; }
  static Json write(E v) {
    for (auto& m : enumMembers<E>())
      if (m.value == int32_t(v)) return std::string(m.name);
    return int32_t(v);
  }
  static std::string read(const Json& j, E& v, FieldContext&) {
    if (j.is_string()) {
      auto e = enumFromName<E>(j.get<std::string>());
      if (!e) return "unknown member '" + j.get<std::string>() + "'";
      v = *e;
      return {};
    }
    if (j.is_number_integer()) {
      auto i = j.get<int64_t>();
      if (i < INT32_MIN || i > INT32_MAX) return "enum value out of range";
      v = E(int32_t(i));
      return {};
    }
    return "expected a member name or number";
  }
};

template <>
struct FieldCodec<Vec2> {
  static const char* typeName() { return "vector2"; }
  static Json write(const Vec2& v) { return Json::array({v.x, v.y}); }
  static std::string read(const Json& j, Vec2& v, FieldContext&);
};
template <>
struct FieldCodec<Vec3> {
  static const char* typeName() { return "vector3"; }
  static Json write(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }
  static std::string read(const Json& j, Vec3& v, FieldContext&);
};
// Quaternions as [x, y, z, w].
template <>
struct FieldCodec<Quat> {
  static const char* typeName() { return "quaternion"; }
  static Json write(const Quat& q) { return Json::array({q.x, q.y, q.z, q.w}); }
  static std::string read(const Json& j, Quat& q, FieldContext&);
};
template <>
struct FieldCodec<Color> {
  static const char* typeName() { return "colour"; }
  static Json write(const Color& c) { return Json::array({c.r, c.g, c.b, c.a}); }
  static std::string read(const Json& j, Color& c, FieldContext&);
};
template <>
struct FieldCodec<ObjectTemplate> {
  static const char* typeName() { return "object template"; }
  static Json write(const ObjectTemplate& t) { return t ? Json(t.name()) : Json(nullptr); }
  static std::string read(const Json& j, ObjectTemplate& t, FieldContext& ctx);
};

// The object with children not built yet that a reference of a load points into, if
// any (see Runtime::deferChildren).
GameObject* unbuiltReferenceTarget(const Json& j, const FieldContext& ctx);
// Runs `fixup` once the children of `unbuilt` are built.
void resolveOnceBuilt(GameObject& unbuilt, std::function<std::string()> fixup);

// A reference read during a load, resolved once every object of the load exists. One
// into children not built yet waits for them instead, so a load does not build a
// level only because something points into it.
template <class Assign>
struct ReferenceFixup {
  Json j;
  FieldContext ctx;
  Assign assign;
  Ref<Component> owner;
  bool hasOwner = false;
  bool duringLoad = false;

  std::string operator()() const {
    if (hasOwner && !owner) return {};
    if (duringLoad)
      if (GameObject* unbuilt = unbuiltReferenceTarget(j, ctx)) {
        ReferenceFixup later = *this;
        // The load's lists and templates are gone by the time the children are built.
        later.ctx.deferred = nullptr;
        later.ctx.templates = nullptr;
        resolveOnceBuilt(*unbuilt, later);
        return {};
      }
    GameObject* o = nullptr;
    std::string err = resolveObjectReference(j, ctx, o);
    return err.empty() ? assign(o, j) : err;
  }
};

// Resolves a reference now, or once every object of the load exists; `assign` gets
// the object found (null for a null reference) and returns an error text or "".
template <class Assign>
std::string readReference(const Json& j, FieldContext& ctx, Assign assign) {
  if (!j.is_null() && !j.is_string() && !j.is_object()) return "expected an object path or null";
  ReferenceFixup<Assign> resolve{j, ctx, assign, Ref<Component>(ctx.component), ctx.component != nullptr,
                                 ctx.deferred != nullptr && ctx.runtime != nullptr};
  if (!ctx.deferred) return resolve();
  ctx.deferred->push_back(resolve);
  return {};
}

template <>
struct FieldCodec<Ref<GameObject>> {
  static const char* typeName() { return "object reference"; }
  static Json write(const Ref<GameObject>& r) { return objectReferenceJson(r.get()); }
  static std::string read(const Json& j, Ref<GameObject>& r, FieldContext& ctx) {
    return readReference(j, ctx, [&r](GameObject* o, const Json&) -> std::string {
      r = Ref<GameObject>(o);
      return {};
    });
  }
};

template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static const char* typeName() { return "component reference"; }
  static Json write(const Ref<T>& r) {
    T* c = r.get();
    if (!c) return nullptr;
    Json j = objectReferenceJson(&static_cast<Component*>(c)->gameObject());
    j["component"] = std::string(static_cast<Component*>(c)->className());
    return j;
  }
  static std::string read(const Json& j, Ref<T>& r, FieldContext& ctx) {
    return readReference(j, ctx, [&r](GameObject* o, const Json& ref) -> std::string {
      if (!o) {
        r.reset();
        return {};
      }
      std::string cls;
      if (ref.is_object() && ref.contains("component")) {
        if (!ref["component"].is_string()) return "\"component\" must be a class name";
        cls = ref["component"].get<std::string>();
      }
      Component* c = findComponentForRef(*o, cls, [](Component* each) { return dynamic_cast<T*>(each) != nullptr; });
      if (!c) return "object '" + o->path() + "' has no matching component" + (cls.empty() ? "" : " '" + cls + "'");
      r = Ref<T>(dynamic_cast<T*>(c));
      return {};
    });
  }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static const char* typeName() { return "list"; }
  static Json write(const std::vector<T>& v) {
    Json a = Json::array();
    for (auto& e : v) a.push_back(FieldCodec<T>::write(e));
    return a;
  }
  static std::string read(const Json& j, std::vector<T>& v, FieldContext& ctx) {
    if (!j.is_array()) return "expected a list";
    // Sized once, so deferred references can point at the elements.
    v.clear();
    v.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      size_t before = ctx.deferred ? ctx.deferred->size() : 0;
      std::string err = FieldCodec<T>::read(j[i], v[i], ctx);
      if (!err.empty()) return "item " + std::to_string(i) + ": " + err;
      if (ctx.deferred)
        for (size_t d = before; d < ctx.deferred->size(); ++d)
          (*ctx.deferred)[d] = [inner = std::move((*ctx.deferred)[d]), i]() -> std::string {
            std::string e = inner();
            return e.empty() ? e : "item " + std::to_string(i) + ": " + e;
          };
    }
    return {};
  }
};

template <class T>
concept Codable = requires { FieldCodec<std::remove_cvref_t<T>>::typeName(); };

// ---- class table

struct FieldInfo {
  std::string name;
  std::string typeName;
  std::function<Json(const Component&)> get;
  // Empty for read-only properties. Returns an error text or "".
  std::function<std::string(Component&, const Json&, FieldContext&)> set;
};

struct OperationInfo {
  std::string name;
  int arity = 0;  // 0 or 1
  // Calls the operation; `arg` is ignored when arity is 0. Returns an error text or "".
  std::function<std::string(Component&, const Json& arg, Json& result)> call;
};

struct ClassInfo {
  std::string name;
  std::string baseName;
  std::type_index type = typeid(void);
  std::function<Component*(GameObject&)> create;  // empty for abstract classes
  std::vector<FieldInfo> fields;
  std::vector<OperationInfo> operations;

  // Resolved on first use, once every class has registered.
  const ClassInfo* base() const;
  bool isA(const ClassInfo* other) const;
  // Own members first, then those inherited from the base chain.
  const FieldInfo* field(std::string_view name) const;
  const OperationInfo* operation(std::string_view name) const;
  std::vector<const FieldInfo*> allFields() const;

 private:
  mutable const ClassInfo* baseCache_ = nullptr;
  mutable bool baseResolved_ = false;
};

class Registry {
 public:
  static Registry& instance();
  ClassInfo& add(std::string name, std::type_index type);
  const ClassInfo* find(std::string_view name) const;
  const ClassInfo* find(std::type_index type) const;
  std::vector<std::string> classNames() const;

 private:
  std::vector<std::unique_ptr<ClassInfo>> classes_;
  std::unordered_map<std::string, ClassInfo*> byName_;
  std::unordered_map<std::type_index, ClassInfo*> byType_;
};

namespace detail {
// The signature of what property() and op() are given: a member function, a plain
// function, or a lambda. `Params` are its parameters, the object included, if any.
template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  using Params = std::tuple<A...>;
  static constexpr bool member = false;
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> {
  using Result = R;
  using Params = std::tuple<C&, A...>;
  static constexpr bool member = true;
};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> {
  using Result = R;
  using Params = std::tuple<const C&, A...>;
  static constexpr bool member = true;
};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...) const> {};
// Lambdas: their call operator's parameters, without the closure.
template <class L, class R, class... A>
  requires(!std::is_base_of_v<Component, L>)
struct Signature<R (L::*)(A...) const> {
  using Result = R;
  using Params = std::tuple<A...>;
  static constexpr bool member = false;
};

template <class Tuple, size_t I, class = void>
struct ElementOrVoid {
  using type = void;
};
template <class Tuple, size_t I>
struct ElementOrVoid<Tuple, I, std::enable_if_t<(I < std::tuple_size_v<Tuple>)>> {
  using type = std::tuple_element_t<I, Tuple>;
};

// How a callable meets class T: whether it is handed the object (a member function,
// or a first parameter that is a T reference) and the one optional argument after it.
template <class T, class F>
struct Binding {
  using Sig = Signature<std::decay_t<F>>;
  using Params = typename Sig::Params;
  using Result = typename Sig::Result;
  static constexpr bool takesObject = [] {
    if constexpr (std::tuple_size_v<Params> == 0) {
      return false;
    } else {
      using First = std::tuple_element_t<0, Params>;
      return std::is_lvalue_reference_v<First> && std::is_base_of_v<std::remove_cvref_t<First>, T>;
    }
  }();
  static constexpr size_t arity = std::tuple_size_v<Params> - (takesObject ? 1 : 0);
  static_assert(arity <= 1, "operations and setters take at most one argument besides the object");
  using Arg = std::remove_cvref_t<typename ElementOrVoid<Params, takesObject ? 1 : 0>::type>;
};

// Calls fn on obj (when it takes the object) with args.
template <class T, class F, class O, class... A>
decltype(auto) callBound(const F& fn, O& obj, A&&... args) {
  if constexpr (Binding<T, F>::takesObject)
    return std::invoke(fn, obj, std::forward<A>(args)...);
  else
    return std::invoke(fn, std::forward<A>(args)...);
}

template <class R, class Fn>
std::string callAndStore(Fn&& fn, Json& result) {
  if constexpr (std::is_void_v<R>) {
    fn();
  } else {
    result = FieldCodec<std::remove_cvref_t<R>>::write(fn());
  }
  return {};
}
}  // namespace detail

template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  // A data member, read and written under `name`.
  template <class M>
  ClassBuilder& field(std::string name, M T::*member) {
    FieldInfo f;
    f.name = std::move(name);
    f.typeName = FieldCodec<M>::typeName();
    f.get = [member](const Component& c) { return FieldCodec<M>::write(static_cast<const T&>(c).*member); };
    f.set = [member](Component& c, const Json& j, FieldContext& ctx) {
      return FieldCodec<M>::read(j, static_cast<T&>(c).*member, ctx);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A value read through `get` and, when given, written through `set`: member
  // functions (`&T::percent`, `&T::setPercent`), functions or lambdas taking the
  // object first, or class-level functions that take no object.
  template <class G, class S = std::nullptr_t>
  ClassBuilder& property(std::string name, G get, S set = nullptr) {
    using V = std::remove_cvref_t<decltype(detail::callBound<T>(get, std::declval<const T&>()))>;
    FieldInfo f;
    f.name = std::move(name);
    f.typeName = FieldCodec<V>::typeName();
    f.get = [get](const Component& c) {
      return FieldCodec<V>::write(detail::callBound<T>(get, static_cast<const T&>(c)));
    };
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      f.set = [set](Component& c, const Json& j, FieldContext& ctx) -> std::string {
        size_t before = ctx.deferred ? ctx.deferred->size() : 0;
        V v{};
        std::string err = FieldCodec<V>::read(j, v, ctx);
        if (!err.empty()) return err;
        if (ctx.deferred && ctx.deferred->size() > before) {
          // The value holds references resolved at the end of the load; the read
          // queued fixups into the local copy, so read again and set once they exist.
          ctx.deferred->resize(before);
          FieldContext later = ctx;
          later.deferred = nullptr;
          Ref<Component> self(&c);
          ctx.deferred->push_back([self, j, set, later]() mutable -> std::string {
            Component* target = self.get();
            if (!target) return {};
            V value{};
            std::string e = FieldCodec<V>::read(j, value, later);
            if (e.empty()) detail::callBound<T>(set, static_cast<T&>(*target), value);
            return e;
          });
          return {};
        }
        detail::callBound<T>(set, static_cast<T&>(c), v);
        return {};
      };
    }
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // An operation: a member function, a function or lambda taking the object first,
  // or a class-level function; at most one argument, decoded like a field.
  template <class F>
  ClassBuilder& op(std::string name, F fn) {
    using B = detail::Binding<T, F>;
    using R = typename B::Result;
    OperationInfo o;
    o.name = name;
    o.arity = int(B::arity);
    o.call = [fn, name](Component& c, const Json& arg, Json& result) -> std::string {
      T& self = static_cast<T&>(c);
      if constexpr (B::arity == 0) {
        return detail::callAndStore<R>([&]() -> decltype(auto) { return detail::callBound<T>(fn, self); }, result);
      } else {
        typename B::Arg a{};
        FieldContext ctx;
        ctx.runtime = &c.runtime();
        std::string err = FieldCodec<typename B::Arg>::read(arg, a, ctx);
        if (!err.empty()) return "operation " + name + ": argument: " + err;
        return detail::callAndStore<R>([&]() -> decltype(auto) { return detail::callBound<T>(fn, self, a); },
                                       result);
      }
    };
    info_.operations.push_back(std::move(o));
    return *this;
  }

 private:
  ClassInfo& info_;
};

template <class T>
bool registerComponentClass(const char* name, const char* base) {
  ClassInfo& info = Registry::instance().add(name, typeid(T));
  if (base) info.baseName = base;
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
    info.create = [](GameObject& o) -> Component* { return o.addComponent<T>(); };
  ClassBuilder<T> b(info);
  if constexpr (requires { T::bind(b); }) T::bind(b);
  // Scene files keep the class under "type" and the enabled flag under "enabled".
  for (auto& f : info.fields)
    if (f.name == "type" || f.name == "enabled") {
      std::fprintf(stderr, "%s.%s: field name reserved by scene files\n", name, f.name.c_str());
      assertFailed("no reserved field names", __FILE__, __LINE__, "a field takes a name reserved by scene files");
    }
  return true;
}

#define LIFESPAN_REGISTER_CAT2(a, b) a##b
#define LIFESPAN_REGISTER_CAT(a, b) LIFESPAN_REGISTER_CAT2(a, b)
#define LIFESPAN_COMPONENT(T)                                                  \
  namespace {                                                                  \
  [[maybe_unused]] const bool LIFESPAN_REGISTER_CAT(kRegistered_, __LINE__) = \
      ::lifespan::registerComponentClass<T>(#T, nullptr);                      \
  }
#define LIFESPAN_COMPONENT_BASED(T, Base)                                      \
  namespace {                                                                  \
  [[maybe_unused]] const bool LIFESPAN_REGISTER_CAT(kRegistered_, __LINE__) = \
      ::lifespan::registerComponentClass<T>(#T, #Base);                        \
  }

}  // namespace lifespan
