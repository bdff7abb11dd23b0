/*
 * Holds the table of component classes and turns JSON values into typed fields and object
 * references. Classes are found by name or C++ type, and a class reaches its base through the
 * registry by name, so member lookups climb that chain. The readers report problems as text, with
 * an empty string meaning success, and write their target only once the value has been accepted.
 * References to scene objects are resolved against a runtime, or below a local root when the path
 * is relative.
 */
#include "platform/core/registry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/core/runtime.h"
#include "platform/core/scene_file.h"
#include "platform/core/template_library.h"

namespace lifespan {

// Lets the addComponent template reach the registry without including it; an unregistered type
// gives null.
const ClassInfo* classInfoFor(std::type_index type) { return Registry::instance().find(type); }

const std::string& ObjectTemplate::name() const {
  // A static string keeps the returned reference valid when no template is set.
  static const std::string empty;
  return def_ ? def_->name : empty;
}

// ---- ClassInfo

const ClassInfo* ClassInfo::base() const {
  // The base is looked up on first use and the answer is kept, even when it is null. A base class
  // must therefore be registered before anything asks for it through a derived class.
  if (!baseResolved_) {
    baseCache_ = baseName.empty() ? nullptr : Registry::instance().find(baseName);
    baseResolved_ = true;
  }
  return baseCache_;
}

bool ClassInfo::isA(const ClassInfo* other) const {
  // The limit of 64 steps ends the walk if base names form a loop.
  int guard = 0;
  for (const ClassInfo* c = this; c && guard < 64; c = c->base(), ++guard)
    if (c == other) return true;
  return false;
}

// Searches this class before its bases, so a field declared again in a derived class is the one
// returned.
const FieldInfo* ClassInfo::field(std::string_view n) const {
  int guard = 0;
  for (const ClassInfo* c = this; c && guard < 64; c = c->base(), ++guard)
    for (auto& f : c->fields)
      if (f.name == n) return &f;
  return nullptr;
}

const OperationInfo* ClassInfo::operation(std::string_view n) const {
  int guard = 0;
  for (const ClassInfo* c = this; c && guard < 64; c = c->base(), ++guard)
    for (auto& o : c->operations)
      if (o.name == n) return &o;
  return nullptr;
}

std::vector<const FieldInfo*> ClassInfo::allFields() const {
  std::vector<const ClassInfo*> chain;
  // The chain runs from derived to base, which is why the loop below goes through it backwards.
  for (const ClassInfo* c = this; c && chain.size() < 64; c = c->base()) chain.push_back(c);
  std::vector<const FieldInfo*> out;
  // Base fields first, as a derived class's declared order follows its base's.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (auto& f : (*it)->fields) {
      bool shadowed = std::any_of(out.begin(), out.end(), [&](const FieldInfo* o) { return o->name == f.name; });
      if (!shadowed) out.push_back(&f);
    }
  return out;
}

// ---- Registry

Registry& Registry::instance() {
  static Registry r;
  return r;
}

ClassInfo& Registry::add(std::string name, std::type_index type) {
  if (auto it = byName_.find(name); it != byName_.end()) {
    std::fprintf(stderr, "component class %s registered twice\n", name.c_str());
    assertFailed("unique class names", __FILE__, __LINE__, "a component class was registered twice");
  }
  // Each ClassInfo has its own allocation, so the pointers in both maps and the returned reference
  // stay valid when classes_ grows.
  auto info = std::make_unique<ClassInfo>();
  info->name = name;
  info->type = type;
  ClassInfo& ref = *info;
  classes_.push_back(std::move(info));
  byName_[name] = &ref;
  byType_[type] = &ref;
  return ref;
}

const ClassInfo* Registry::find(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second;
}

const ClassInfo* Registry::find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

std::vector<std::string> Registry::classNames() const {
  std::vector<std::string> out;
  for (auto& c : classes_) out.push_back(c->name);
  // Sorting makes the result independent of the order in which classes were registered.
  std::sort(out.begin(), out.end());
  return out;
}

// ---- value codecs

static bool finiteFloat(const Json& j) {
  double d = j.get<double>();
  // Tested as a double before narrowing: 1e39 is finite as a double but does not fit a float.
  return std::isfinite(d) && std::abs(d) <= double(std::numeric_limits<float>::max());
}

// Reads n numbers from a list of exactly that length, or from an object whose one-letter members
// are taken from names. It may have filled part of out before it reports an error, so callers pass
// a scratch array and copy it back only on success.
static std::string readFloats(const Json& j, float* out, size_t n, const char* names) {
  if (j.is_array()) {
    if (j.size() != n) return "expected " + std::to_string(n) + " numbers";
    for (size_t i = 0; i < n; ++i) {
      if (!j[i].is_number()) return "expected " + std::to_string(n) + " numbers";
      if (!finiteFloat(j[i])) return "number out of range";
      out[i] = j[i].get<float>();
    }
    return {};
  }
  if (j.is_object()) {
    for (size_t i = 0; i < n; ++i) {
      std::string key(1, names[i]);
      auto it = j.find(key);
      if (it == j.end()) continue;  // missing axes stay as they were
      if (!it->is_number()) return "member '" + key + "' must be a number";
      if (!finiteFloat(*it)) return "member '" + key + "' is out of range";
      out[i] = it->get<float>();
    }
    // Rejects members outside the expected letters, so a misspelt axis is an error rather than
    // being silently ignored.
    for (auto& [k, v] : j.items())
      if (k.size() != 1 || std::string_view(names, n).find(k[0]) == std::string_view::npos)
        return "unknown member '" + k + "'";
    return {};
  }
  return "expected a list of " + std::to_string(n) + " numbers";
}

std::string FieldCodec<Vec2>::read(const Json& j, Vec2& v, FieldContext&) {
  // Starting from the current value is what lets an object set one axis: {"y": 2} applied to (5,
  // 7) gives (5, 2).
  float f[2] = {v.x, v.y};
  std::string err = readFloats(j, f, 2, "xy");
  if (err.empty()) v = {f[0], f[1]};
  return err;
}

std::string FieldCodec<Vec3>::read(const Json& j, Vec3& v, FieldContext&) {
  float f[3] = {v.x, v.y, v.z};
  std::string err = readFloats(j, f, 3, "xyz");
  if (err.empty()) v = {f[0], f[1], f[2]};
  return err;
}

std::string FieldCodec<Quat>::read(const Json& j, Quat& q, FieldContext&) {
  float f[4] = {q.x, q.y, q.z, q.w};
  std::string err = readFloats(j, f, 4, "xyzw");
  if (!err.empty()) return err;
  // The JSON order is x, y, z, w, while the constructor takes w first.
  const Quat r(f[3], f[0], f[1], f[2]);
  const float len = glm::length(r);
  // Writing the test as !(len > ...) also catches NaN. Components that are each in range can still
  // overflow when squared, which the finite check catches.
  if (!(len > 1e-6f) || !std::isfinite(len)) return "a rotation needs a non-zero, finite quaternion";
  q = r / len;
  return {};
}

static int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string FieldCodec<Color>::read(const Json& j, Color& c, FieldContext&) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return "expected a colour like \"#rrggbb\" or \"#rrggbbaa\"";
    // Alpha starts at 1, so the forms without it give an opaque colour.
    float ch[4] = {1, 1, 1, 1};
    // Seven characters give three passes and nine give four. "#ff8000" becomes 1, 128/255 (about
    // 0.502) and 0.
    for (size_t i = 0; i * 2 + 1 < s.size(); ++i) {
      int hi = hexDigit(s[1 + i * 2]), lo = hexDigit(s[2 + i * 2]);
      if (hi < 0 || lo < 0) return "expected a colour like \"#rrggbb\" or \"#rrggbbaa\"";
      ch[i] = float(hi * 16 + lo) / 255.0f;
    }
    c = {ch[0], ch[1], ch[2], ch[3]};
    return {};
  }
  if (j.is_array()) {
    if (j.size() != 3 && j.size() != 4) return "expected 3 or 4 numbers";
    float ch[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < j.size(); ++i) {
      if (!j[i].is_number()) return "expected 3 or 4 numbers";
      ch[i] = j[i].get<float>();
    }
    c = {ch[0], ch[1], ch[2], ch[3]};
    return {};
  }
  if (j.is_object()) {
    // The object form starts from the current colour, so missing members, alpha included, keep
    // their values.
    float ch[4] = {c.r, c.g, c.b, c.a};
    std::string err = readFloats(j, ch, 4, "rgba");
    if (err.empty()) c = {ch[0], ch[1], ch[2], ch[3]};
    return err;
  }
  return "expected a colour";
}

std::string FieldCodec<ObjectTemplate>::read(const Json& j, ObjectTemplate& t, FieldContext& ctx) {
  // Null clears the field, whereas an unknown name is an error and leaves the old template in
  // place.
  if (j.is_null()) {
    t = ObjectTemplate();
    return {};
  }
  if (!j.is_string()) return "expected a template name";
  if (!ctx.templates) return "no templates are defined here";
  auto def = ctx.templates->find(j.get<std::string>());
  if (!def) return "unknown template '" + j.get<std::string>() + "'";
  t = ObjectTemplate(def);
  return {};
}

// ---- references

Json objectReferenceJson(const GameObject* o) {
  if (!o) return nullptr;
  // Writes the form that resolveObjectReference reads through its "ref" member.
  return Json{{"ref", o->path()}};
}

std::string resolveObjectReference(const Json& j, const FieldContext& ctx, GameObject*& out) {
  // Cleared first, so out is null after any error. Null JSON is a valid empty reference: no error,
  // and out stays null.
  out = nullptr;
  if (j.is_null()) return {};
  Runtime* rt = ctx.runtime ? ctx.runtime : Runtime::currentOrNull();
  if (!rt) return "no runtime";
  std::string path;
  if (j.is_string()) {
    path = j.get<std::string>();
  } else if (j.is_object()) {
    // A slot takes precedence over a path. The JSON carries only index and generation; the serial
    // comes from the runtime in use.
    if (auto s = j.find("slot"); s != j.end()) {
      if (!s->is_array() || s->size() != 2 || !(*s)[0].is_number_unsigned() || !(*s)[1].is_number_unsigned())
        return "\"slot\" must be [index, generation]";
      SlotId id{(*s)[0].get<uint32_t>(), (*s)[1].get<uint32_t>(), rt->serial()};
      // A slot can also belong to a component, which the cast turns into null and so into the
      // error below.
      out = dynamic_cast<GameObject*>(rt->resolve(id));
      return out ? std::string() : "the referenced object no longer exists";
    }
    auto r = j.find("ref");
    if (r == j.end() || !r->is_string()) return "a reference needs \"ref\": \"Path/To/Object\"";
    path = r->get<std::string>();
  } else {
    return "expected an object path or null";
  }
  if (path == "." || path.starts_with("./")) {
    if (!ctx.localRoot) return "a relative reference '" + path + "' is only allowed inside a template";
    // "./A/B" searches for "A/B" below the local root; "." passes an empty path, for which find
    // returns the root itself.
    Transform* t = ctx.localRoot->transform().find(path == "." ? std::string_view() : std::string_view(path).substr(2));
    if (!t) return "no object '" + path + "' below '" + ctx.localRoot->path() + "'";
    out = &t->gameObject();
    return {};
  }
  out = rt->find(path);
  if (!out) return "no object at path '" + path + "'";
  return {};
}

// Asks the runtime for an unbuilt object on an absolute path, so that the caller can postpone the
// reference with resolveOnceBuilt. Null, slot and relative references give null, as does a context
// without a runtime, since the current runtime is not used as a substitute here.
GameObject* unbuiltReferenceTarget(const Json& j, const FieldContext& ctx) {
  if (!ctx.runtime) return nullptr;
  const Json* path = &j;
  if (j.is_object()) {
    auto r = j.find("ref");
    if (r == j.end()) return nullptr;
    path = &*r;
  }
  if (!path->is_string()) return nullptr;
  const std::string& p = path->get_ref<const std::string&>();
  if (p == "." || p.starts_with("./")) return nullptr;
  return ctx.runtime->unbuiltOnPath(p);
}

void resolveOnceBuilt(GameObject& unbuilt, std::function<std::string()> fixup) {
  unbuilt.runtime().afterChildrenBuilt(unbuilt, std::move(fixup));
}

// Returns the first live component, in component order, that fits the class and that accepts
// approves. An empty class name allows any class.
Component* findComponentForRef(GameObject& o, std::string_view className,
                               const std::function<bool(Component*)>& accepts) {
  const ClassInfo* want = className.empty() ? nullptr : Registry::instance().find(className);
  // An unknown class name must stop here, because a null want means "any class" in the loop.
  if (!className.empty() && !want) return nullptr;
  for (auto& c : o.components()) {
    if (c->destroyed()) continue;
    if (want && !(c->classInfo() && c->classInfo()->isA(want))) continue;
    if (accepts(c.get())) return c.get();
  }
  return nullptr;
}

}  // namespace lifespan
