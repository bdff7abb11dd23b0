/*
 * Turns JSON scene text into live game objects in two stages. First, template instances are
 * expanded into plain definitions, which touches only JSON. Then objects and components are built
 * from those definitions, and references that had to wait are resolved once the whole batch
 * exists. Expanded scene files are kept per runtime under their path, may be prepared on another
 * thread, and are reused while time stamp and size match. Template instancing and cloning go
 * through the same builder, cloning by first serialising the original. A failed batch removes what
 * it made and leaves the first error as its result.
 */
#include "platform/core/scene_file.h"
#include "platform/core/template_library.h"

#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/core/json_guard.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"

namespace lifespan {

namespace {

// The scene object itself has depth 0 and each template reached through another adds 1. A chain of
// 16 templates passes and the 17th is refused, which also ends the recursion of a template that
// contains itself.
constexpr int kMaxTemplateNesting = 16;
// Expansion writes this key into the definition of an instance. The build step tests only that it
// is present, to start a new local root there; the value is just the template's name.
const char* const kInstanceMark = "$instance";

// Kept in the runtime's statics, so each runtime has its own current library. A scene load
// replaces it.
struct ActiveTemplates {
  TemplateLibrary library;
};

struct LoadError {
  std::string text;
  bool set() const { return !text.empty(); }
};

// With an empty path the result already ends in ": ", as in "a.json: ", so fail() must not add
// another separator in that case.
std::string where(const std::string& file, const std::string& objectPath) {
  std::string s = file + ": ";
  if (!objectPath.empty()) s += "object '" + objectPath + "'";
  return s;
}

// Serves one load, instance or copy. Call expand or expandInPlace first, then build for each root,
// then resolveDeferred, and discard if a step failed. Methods report failure by false or null and
// leave the text in error().
class Builder {
 public:
  Builder(Runtime& rt, std::string file, TemplateLibrary lib) : rt_(rt), file_(std::move(file)), lib_(std::move(lib)) {}

  // Replaces template instances by their definitions, recursively.
  bool expand(const Json& def, Json& out, const std::string& path, int depth) {
    if (!checkDefinition(def, path, depth)) return false;
    // The path with this object's name is used for messages about its own keys, while the template
    // body below gets the outer path and adds its own name.
    std::string here = pathBelow(def, path);
    if (auto t = def.find("template"); t != def.end()) {
      if (!t->is_string()) return fail(here, "\"template\" must be a template name");
      auto tmpl = lib_.find(t->get<std::string>());
      if (!tmpl) return fail(here, "unknown template '" + t->get<std::string>() + "'");
      // The template body is laid down first and the instance's keys go on top of it. If the body
      // is itself an instance, the inner template is complete before the outer one changes it.
      if (!expand(tmpl->def, out, path, depth + 1)) return false;
      // Set after the inner expansion, so when one template is based on another the mark ends up
      // with the outer name.
      out[kInstanceMark] = tmpl->name;
      for (auto& [k, v] : def.items()) {
        if (k == "template" || k == "override") continue;
        // Lists are appended and other keys replace the template's value. A template with children
        // [A] and an instance with children [B] give [A, B], while a "position" in the instance
        // hides the template's.
        if (k == "components" || k == "children") {
          if (!v.is_array()) return fail(here, "\"" + k + "\" must be a list");
          Json& dst = out[k];
          // Indexing a missing key creates a null, which must become a list before anything is
          // pushed.
          if (!dst.is_array()) dst = Json::array();
          for (auto& e : v) {
            if (k == "children") {
              Json child;
              // The instance's own children are not inside the template, so they keep the current
              // depth and do not use up the nesting limit.
              if (!expand(e, child, here, depth)) return false;
              dst.push_back(std::move(child));
            } else {
              dst.push_back(e);
            }
          }
        } else {
          out[k] = v;
        }
      }
      // Overrides come last so that they can also reach components and children which the instance
      // has just added.
      if (auto o = def.find("override"); o != def.end()) {
        if (!o->is_object()) return fail(here, "\"override\" must be an object of \"Path/Component.field\": value");
        for (auto& [key, value] : o->items())
          if (!applyOverride(out, key, value, here)) return false;
      }
      return true;
    }
    // The source may be a template in the shared library, so the expansion works on a copy and
    // leaves the library unchanged.
    out = def;
    return expandPlain(out, here, depth);
  }

  // The same for a definition the caller owns and gives up: objects without a template
  // stay where they are, so the plain objects of a scene file are not copied.
  bool expandInPlace(Json& def, const std::string& path, int depth) {
    if (!checkDefinition(def, path, depth)) return false;
    if (def.contains("template")) {
      // A separate result is needed because the definition is still being read while the expansion
      // is written.
      Json out;
      if (!expand(def, out, path, depth)) return false;
      def = std::move(out);
      return true;
    }
    return expandPlain(def, pathBelow(def, path), depth);
  }

  // Runs on every definition that is expanded, children included, so a misspelt key fails the load
  // instead of being ignored. Component entries are not looked into here; buildComponent checks
  // their keys.
  bool checkDefinition(const Json& def, const std::string& path, int depth) {
    if (!def.is_object()) return fail(path, "an object definition must be a JSON object");
    if (depth > kMaxTemplateNesting) return fail(path, "templates nested deeper than " + std::to_string(kMaxTemplateNesting) + " levels (a template that contains itself?)");
    static const char* const kKeys[] = {"name", "tag", "layer", "active", "position", "rotation", "scale",
                                        "components", "children", "lazyChildren", "template", "override", kInstanceMark};
    for (auto& [k, v] : def.items()) {
      bool known = false;
      for (const char* key : kKeys) known = known || k == key;
      if (!known) return fail(path, "unknown key '" + k + "'");
    }
    return true;
  }

  // Used for messages only. A missing or non-string name gives an empty last part, for example
  // "Level/" below "Level"; build() is what rejects a name of the wrong type.
  static std::string pathBelow(const Json& def, const std::string& path) {
    auto n = def.find("name");
    std::string name = n != def.end() && n->is_string() ? n->get<std::string>() : "";
    return path.empty() ? name : path + "/" + name;
  }

  // A definition without a template: only its children can change.
  bool expandPlain(Json& def, const std::string& here, int depth) {
    // An override changes what a template supplied, so on a plain definition it is an error rather
    // than a silent no-op.
    if (def.contains("override")) return fail(here, "\"override\" is only allowed with \"template\"");
    if (auto ch = def.find("children"); ch != def.end()) {
      if (!ch->is_array()) return fail(here, "\"children\" must be a list");
      for (auto& e : *ch)
        if (!expandInPlace(e, here, depth)) return false;
    }
    return true;
  }

  // Splits at the last slash and then at the first dot. "Body/Arm/Light.intensity" gives the path
  // "Body/Arm", the component "Light" and the field "intensity"; "Light.intensity" addresses the
  // instance's root. The tree must already be expanded, since the path is walked through its
  // children.
  bool applyOverride(Json& root, const std::string& key, const Json& value, const std::string& here) {
    size_t slash = key.rfind('/');
    std::string objPath = slash == std::string::npos ? "" : key.substr(0, slash);
    std::string rest = slash == std::string::npos ? key : key.substr(slash + 1);
    size_t dot = rest.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == rest.size())
      return fail(here, "override '" + key + "' must read \"Path/Component.field\"");
    std::string cls = rest.substr(0, dot), fieldName = rest.substr(dot + 1);
    Json* node = &root;
    std::stringstream ss(objPath);
    std::string part;
    while (std::getline(ss, part, '/')) {
      // Leading and doubled slashes produce empty parts, which are skipped.
      if (part.empty()) continue;
      Json* next = nullptr;
      if (node->contains("children") && (*node)["children"].is_array())
        for (auto& c : (*node)["children"])
          if (c.is_object() && c.contains("name") && c["name"] == part) {
            // With several children of the same name the first one wins, and the same holds for
            // components of the same type below.
            next = &c;
            break;
          }
      if (!next) return fail(here, "override '" + key + "': no child '" + part + "' in the template");
      node = next;
    }
    if (node->contains("components") && (*node)["components"].is_array())
      for (auto& c : (*node)["components"])
        if (c.is_object() && c.contains("type") && c["type"] == cls) {
          // Replaces the whole value, or adds the key if the template did not set it. Whether the
          // component has such a field is only found out in buildComponent.
          c[fieldName] = value;
          return true;
        }
    return fail(here, "override '" + key + "': no component '" + cls + "' on that object");
  }

  // Builds the object, then its components, then its children. On failure it returns null and
  // leaves the partly built objects in place, so the caller must call discard. The local root is
  // passed by value: a change made for one subtree does not reach its siblings.
  GameObject* build(const Json& def, Transform* parent, GameObject* localRoot, const std::string& parentPath) {
    std::string name = "GameObject";
    if (auto n = def.find("name"); n != def.end()) {
      if (!n->is_string() || n->get<std::string>().empty()) {
        fail(parentPath, "\"name\" must be a non-empty string");
        return nullptr;
      }
      name = n->get<std::string>();
      // The slash separates names in object paths, so a name that contains one could not be
      // addressed.
      if (name.find('/') != std::string::npos) {
        fail(parentPath, "object name '" + name + "' must not contain '/'");
        return nullptr;
      }
    }
    std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    GameObject& o = rt_.createObject(name, parent);
    // Recorded before any further check can fail, so discard also finds an object that was only
    // half set up.
    created_.push_back(Ref<GameObject>(&o));
    ++count_;
    // An instance becomes the local root for itself and everything below it, until a nested
    // instance takes over.
    if (def.contains(kInstanceMark)) localRoot = &o;
    FieldContext ctx;
    ctx.runtime = &rt_;
    ctx.file = file_;
    ctx.objectPath = path;
    ctx.localRoot = localRoot;
    ctx.templates = &lib_;
    ctx.deferred = &deferred_;

    if (auto t = def.find("tag"); t != def.end()) {
      if (!t->is_string()) return failed(path, "\"tag\" must be a string");
      o.setTag(t->get<std::string>());
    }
    if (auto l = def.find("layer"); l != def.end()) {
      // The range is tested on the 64-bit value before narrowing to int, so a huge number cannot
      // wrap into 0 to 31.
      if (!l->is_number_integer() || l->get<int64_t>() < 0 || l->get<int64_t>() > 31)
        return failed(path, "\"layer\" must be an integer from 0 to 31");
      o.setLayer(l->get<int>());
    }
    if (auto a = def.find("active"); a != def.end()) {
      if (!a->is_boolean()) return failed(path, "\"active\" must be true or false");
      // Applied before the components are created, and needed before the test for lazy children,
      // which reads the active state.
      o.setActive(a->get<bool>());
    }
    Vec3 v;
    std::string err;
    if (auto p = def.find("position"); p != def.end()) {
      // The reader starts from the current local position. Scale does the same below, but rotation
      // starts from zero.
      v = o.transform().localPosition();
      if (!(err = FieldCodec<Vec3>::read(*p, v, ctx)).empty()) return failed(path, "\"position\": " + err);
      o.transform().setLocalPosition(v);
    }
    if (auto r = def.find("rotation"); r != def.end()) {
      v = Vec3(0);
      if (!(err = FieldCodec<Vec3>::read(*r, v, ctx)).empty()) return failed(path, "\"rotation\": " + err);
      o.transform().setLocalEulerAngles(v);
    }
    if (auto s = def.find("scale"); s != def.end()) {
      v = o.transform().localScale();
      if (!(err = FieldCodec<Vec3>::read(*s, v, ctx)).empty()) return failed(path, "\"scale\": " + err);
      o.transform().setLocalScale(v);
    }
    // Components are created while this object's children and later siblings do not exist yet, so
    // references to those have to go through the deferred list.
    if (auto cs = def.find("components"); cs != def.end()) {
      if (!cs->is_array()) return failed(path, "\"components\" must be a list");
      for (auto& cdef : *cs)
        if (!buildComponent(o, cdef, ctx)) return nullptr;
    }
    bool lazy = false;
    if (auto z = def.find("lazyChildren"); z != def.end()) {
      if (!z->is_boolean()) return failed(path, "\"lazyChildren\" must be true or false");
      lazy = z->get<bool>();
    }
    if (auto ch = def.find("children"); ch != def.end()) {
      // An inactive object marked so gets its children on first use (see
      // Runtime::deferChildren); inside such a subtree everything is built at once.
      if (lazy && !o.activeSelf() && !buildEverything_ && !ch->empty()) {
        // Returns with the children unbuilt, so count() does not include them.
        deferChildren(o, *ch, localRoot);
        return &o;
      }
      for (auto& kid : *ch)
        if (!build(kid, &o.transform(), localRoot, path)) return nullptr;
    }
    return &o;
  }

  // With a source set, the pointer addresses the children inside it but shares ownership of the
  // whole, which avoids a copy and is right only if they really lie in that source. Without one
  // they are copied. File and library are captured by value because this builder is gone when the
  // callback runs.
  void deferChildren(GameObject& o, const Json& children, GameObject* localRoot) {
    std::shared_ptr<const Json> kids =
        source_ ? std::shared_ptr<const Json>(source_, &children) : std::make_shared<const Json>(children);
    rt_.deferChildren(o, [file = file_, lib = lib_, kids, root = Ref<GameObject>(localRoot),
                          hadRoot = localRoot != nullptr](GameObject& parent) {
      Builder b(parent.runtime(), file, lib);
      b.source_ = kids;
      b.buildEverything_ = true;
      // A null root alone is ambiguous: it may never have existed, which is fine, or have been
      // destroyed since, which is an error. The flag recorded at load time tells the two apart.
      bool ok = !hadRoot || root;
      if (!ok) b.fail(parent.path(), "the template instance it belongs to is gone");
      const std::string path = parent.path();
      for (size_t i = 0; ok && i < kids->size(); ++i) ok = b.build((*kids)[i], &parent.transform(), root.get(), path);
      // This late build has its own list of deferred references, which the original load no longer
      // resolves.
      if (ok) ok = b.resolveDeferred();
      if (!ok) {
        Log::error(b.error());
        // Removes only what this callback built; the parent is not in the builder's list and
        // stays.
        b.discard();
      }
      return ok;
    });
  }

  // Creates the component first and then applies the keys one by one through the field setters. An
  // unknown or read-only key stops the load. A component that was already created goes away with
  // its object in discard.
  bool buildComponent(GameObject& o, const Json& cdef, FieldContext& ctx) {
    if (!cdef.is_object()) return fail(ctx.objectPath, "a component must be a JSON object with a \"type\"");
    auto t = cdef.find("type");
    if (t == cdef.end() || !t->is_string()) return fail(ctx.objectPath, "a component needs \"type\": \"ClassName\"");
    const std::string& cls = t->get_ref<const std::string&>();
    const ClassInfo* info = Registry::instance().find(cls);
    // Spelled out only when something is reported: a load places thousands of components.
    auto at = [&](std::string_view key = {}) {
      std::string s = "object '" + ctx.objectPath + "', component '" + cls + "'";
      if (!key.empty()) s += ", field '" + std::string(key) + "'";
      return s;
    };
    if (!info) return failAt(at(), "unknown component");
    if (!info->create) return failAt(at(), "an abstract component cannot be placed");
    Component* c = info->create(o);
    // One context serves all components of the object, so it must be pointed at the new one before
    // any setter runs.
    ctx.component = c;
    for (auto& [key, value] : cdef.items()) {
      if (key == "type") continue;
      if (key == "enabled") {
        if (!value.is_boolean()) return failAt(at(key), "expected true or false");
        c->setEnabled(value.get<bool>());
        continue;
      }
      const FieldInfo* f = info->field(key);
      if (!f) return failAt(at(key), "unknown field");
      if (!f->set) return failAt(at(key), "read-only");
      std::string err = f->set(*c, value, ctx);
      if (!err.empty()) return failAt(at(key), err);
      // Deferred references report under the field they came from.
      for (size_t i = labelled_; i < deferred_.size(); ++i) deferredLabels_.push_back(at(key));
      // Keeps one label for each deferred entry at the same index. If 3 were labelled and this
      // setter added 2, entries 3 and 4 get this field's label and the count becomes 5.
      labelled_ = deferred_.size();
    }
    return true;
  }

  // Must run after every object of the batch is built, so that a reference can name an object that
  // comes later in the file. It stops at the first entry that returns an error text.
  bool resolveDeferred() {
    for (size_t i = 0; i < deferred_.size(); ++i) {
      std::string err = deferred_[i]();
      if (!err.empty()) return failAt(i < deferredLabels_.size() ? deferredLabels_[i] : "reference", err);
    }
    deferred_.clear();
    deferredLabels_.clear();
    labelled_ = 0;
    return true;
  }

  // Keeps the first error, which is closest to the cause; failures reported while the calls unwind
  // do not replace it. Returning false lets callers report and leave in one statement.
  bool fail(const std::string& path, const std::string& what) {
    if (error_.empty()) error_ = where(file_, path) + (path.empty() ? "" : ": ") + what;
    return false;
  }
  bool failAt(const std::string& at, const std::string& what) {
    if (error_.empty()) error_ = file_ + ": " + at + ": " + what;
    return false;
  }
  // The same for build(), which reports failure by a null pointer.
  GameObject* failed(const std::string& path, const std::string& what) {
    fail(path, what);
    return nullptr;
  }

  const std::string& error() const { return error_; }
  size_t count() const { return count_; }
  void buildEverything() { buildEverything_ = true; }
  // Keeps the definitions alive for children built later; without one they are copied.
  void keepSource(std::shared_ptr<const void> source) { source_ = std::move(source); }
  // Removes every object this builder made (after an error).
  void discard() {
    // Parents are recorded before their children, so going backwards destroys children first.
    // Entries whose object is already gone give null and are skipped.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it)
      if (GameObject* o = it->get()) rt_.destroyImmediate(o);
    created_.clear();
  }

 private:
  Runtime& rt_;
  std::string file_;
  TemplateLibrary lib_;
  std::vector<std::function<std::string()>> deferred_;
  std::vector<std::string> deferredLabels_;
  // How many entries of the deferred list have a label so far.
  size_t labelled_ = 0;
  std::string error_;
  size_t count_ = 0;
  std::vector<Ref<GameObject>> created_;
  std::shared_ptr<const void> source_;
  bool buildEverything_ = false;
};

// Builds expanded definitions as one batch; on error removes what was built.
std::vector<GameObject*> buildBatch(Runtime& rt, Builder& b, const std::vector<const Json*>& defs, Transform* parent,
                                    bool asInstance) {
  std::vector<GameObject*> built;
  rt.beginBatch();
  bool ok = true;
  for (const Json* d : defs) {
    // The parent's full path goes in, so messages and field contexts name the object by its place
    // in the scene even when building under an existing parent.
    GameObject* o = b.build(*d, parent, nullptr, parent ? parent->gameObject().path() : "");
    if (!o) {
      ok = false;
      break;
    }
    built.push_back(o);
  }
  (void)asInstance;
  // Runs inside the batch and only after all its roots exist, which lets one root refer to
  // another.
  if (ok) ok = b.resolveDeferred();
  if (!ok) b.discard();
  // Reached on success and on failure, so every beginBatch is matched.
  rt.endBatch();
  // The objects were destroyed by discard, so their pointers must not leave this function. An
  // empty definition list also gives an empty result, so callers who may pass one have to look at
  // the builder's error.
  if (!ok) built.clear();
  return built;
}

}  // namespace

// Copies the definition and attaches the library data, so a template held by a component can still
// find the templates nested in it after another scene has been loaded. Returns null for an unknown
// name.
std::shared_ptr<const TemplateDef> TemplateLibrary::find(std::string_view name) const {
  auto it = data_->defs.find(std::string(name));
  if (it == data_->defs.end()) return nullptr;
  auto def = std::make_shared<TemplateDef>();
  def->name = it->first;
  def->def = it->second;
  def->library = data_;
  return def;
}

// The reference follows the runtime: after the next load it shows that scene's library. Copy it to
// keep the current one.
const TemplateLibrary& activeTemplates(Runtime& rt) { return rt.statics<ActiveTemplates>().library; }

namespace {
// A scene file parsed and with its templates expanded: what a reload needs again.
struct PreparedScene {
  std::string sceneName;
  TemplateLibrary library;
  // Children waiting to be built point into these definitions, so the list must not change once
  // the scene is shared.
  std::vector<Json> objects;
};

// Returns null and fills the error, prefixed with the label, if anything is wrong. Creates no
// objects: the builder is used here for expansion alone.
std::shared_ptr<const PreparedScene> prepareScene(Runtime& rt, std::string_view text, const std::string& label,
                                                  std::string& error) {
  auto doc = parseJsonSafely(text, error);
  if (!doc) {
    error = label + ": " + error;
    return nullptr;
  }
  if (!doc->is_object()) {
    error = label + ": a scene file must be a JSON object";
    return nullptr;
  }
  for (auto& [k, v] : doc->items())
    if (k != "scene" && k != "templates" && k != "objects") {
      error = label + ": unknown key '" + k + "' (expected \"scene\", \"templates\", \"objects\")";
      return nullptr;
    }
  auto prepared = std::make_shared<PreparedScene>();
  if (auto s = doc->find("scene"); s != doc->end()) {
    if (!s->is_string()) {
      error = label + ": \"scene\" must be a string";
      return nullptr;
    }
    prepared->sceneName = s->get<std::string>();
  }
  auto data = std::make_shared<TemplateLibraryData>();
  data->file = label;
  if (auto t = doc->find("templates"); t != doc->end()) {
    if (!t->is_object()) {
      error = label + ": \"templates\" must be an object of name: definition";
      return nullptr;
    }
    // Only the outer shape is checked here. The contents of a template are checked when an
    // instance expands it, so a mistake in one that no object uses does not stop the load.
    for (auto& [k, v] : t->items()) {
      if (!v.is_object()) {
        error = label + ": template '" + k + "' must be an object definition";
        return nullptr;
      }
      data->defs[k] = v;
    }
  }
  // All templates are registered before the first object is expanded, so their order in the file
  // does not matter.
  prepared->library = TemplateLibrary(data);
  Builder b(rt, label, prepared->library);
  if (auto objs = doc->find("objects"); objs != doc->end()) {
    if (!objs->is_array()) {
      error = label + ": \"objects\" must be a list";
      return nullptr;
    }
    // The document is ours: its objects move into the prepared scene.
    prepared->objects.reserve(objs->size());
    for (auto& o : *objs) {
      if (!b.expandInPlace(o, "", 0)) {
        error = b.error();
        return nullptr;
      }
      prepared->objects.push_back(std::move(o));
    }
  }
  return prepared;
}

SceneLoadResult buildPrepared(Runtime& rt, const std::shared_ptr<const PreparedScene>& prepared, const std::string& label,
                              bool buildEverything) {
  const PreparedScene& scene = *prepared;
  SceneLoadResult result;
  result.sceneName = scene.sceneName;
  Builder b(rt, label, scene.library);
  // Ties the prepared scene's lifetime to any deferred children, which may outlive both this call
  // and the cache entry.
  b.keepSource(prepared);
  if (buildEverything) b.buildEverything();
  std::vector<const Json*> defs;
  for (auto& e : scene.objects) defs.push_back(&e);
  // Templates must be in place before awake, so a component can instance one there.
  TemplateLibrary previous = rt.statics<ActiveTemplates>().library;
  rt.statics<ActiveTemplates>().library = scene.library;
  result.roots = buildBatch(rt, b, defs, nullptr, false);
  // The error text decides, not the list of roots, because a scene without objects is valid and
  // also yields no roots.
  if (!b.error().empty()) {
    // A failed load leaves the templates of the scene before it in force.
    rt.statics<ActiveTemplates>().library = previous;
    result.error = b.error();
    return result;
  }
  result.objectCount = b.count();
  result.ok = true;
  return result;
}

// Reloading a level reads the same file again; keeping it prepared saves the parse
// and the template expansion, which dominate a load. A changed file is read again.
struct SceneFileCache {
  // The stamp of the file together with its expanded scene. Both time and size must match for the
  // entry to be used.
  struct Entry {
    std::filesystem::file_time_type modified;
    uintmax_t size = 0;
    std::shared_ptr<const PreparedScene> scene;
  };
  std::unordered_map<std::string, Entry> entries;
  // Files being read ahead, by the same key.
  std::unordered_map<std::string, std::future<Entry>> ahead;
};

// An empty optional means the file could not be opened; an empty file gives an empty string.
// Binary mode keeps the bytes as they are on disk.
std::optional<std::string> readWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

// Starts preparing a scene in the background; loadSceneFromFile collects the result. Errors are
// not reported here, because a load that finds no prepared scene reads the file and reports them
// itself.
void readSceneFileAhead(Runtime& rt, const std::filesystem::path& file) {
  SceneFileCache& cache = rt.statics<SceneFileCache>();
  const std::string key = file.string();
  // A cached entry is not refreshed here even if the file has changed since; the load compares the
  // stamp and reads again if needed.
  if (cache.entries.contains(key) || cache.ahead.contains(key)) return;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  return;  // no threads: the load reads the file itself
#endif
  // Parsing and expanding touch no runtime state, only the text and its templates.
  auto read = [&rt, file, key] {
    SceneFileCache::Entry e;
    std::error_code ec1, ec2;
    // The stamp is taken before the text is read. If the file changes in between, the entry
    // carries the older stamp and the load rejects it.
    e.modified = std::filesystem::last_write_time(file, ec1);
    e.size = std::filesystem::file_size(file, ec2);
    if (ec1 || ec2) return e;
    std::optional<std::string> text = readWholeFile(file);
    std::string error;
    if (text) e.scene = prepareScene(rt, *text, key, error);
    return e;
  };
  try {
    // The right side is evaluated first, so if no thread can be started no entry is added, and the
    // load will not wait on an empty future.
    cache.ahead[key] = std::async(std::launch::async, std::move(read));
  } catch (const std::system_error&) {
    // No thread to be had: the load reads the file itself.
  }
}

// Uses no cache; the label stands in for a file name in messages.
SceneLoadResult loadSceneFromText(Runtime& rt, std::string_view text, const std::string& label, bool buildEverything) {
  std::string error;
  auto prepared = prepareScene(rt, text, label, error);
  if (!prepared) {
    SceneLoadResult r;
    r.error = error;
    return r;
  }
  return buildPrepared(rt, prepared, label, buildEverything);
}

SceneLoadResult loadSceneFromFile(Runtime& rt, const std::filesystem::path& file, bool buildEverything) {
  std::error_code ec1, ec2;
  auto modified = std::filesystem::last_write_time(file, ec1);
  auto size = std::filesystem::file_size(file, ec2);
  SceneFileCache& files = rt.statics<SceneFileCache>();
  auto& cache = files.entries;
  const std::string key = file.string();
  // Waits for the background read if it is still running. The future is removed in either case
  // since its result can be taken only once, and a failed read leaves the cache as it was.
  if (auto a = files.ahead.find(key); a != files.ahead.end()) {
    SceneFileCache::Entry e = a->second.get();
    files.ahead.erase(a);
    if (e.scene) cache[key] = std::move(e);
  }
  // If time or size could not be read there is nothing to compare, so the cache is bypassed. With
  // a stored size of 100 and a current size of 120 the file is also read again.
  if (!ec1 && !ec2)
    if (auto it = cache.find(key); it != cache.end() && it->second.modified == modified && it->second.size == size)
      return buildPrepared(rt, it->second.scene, key, buildEverything);
  std::optional<std::string> text = readWholeFile(file);
  if (!text) {
    SceneLoadResult r;
    r.error = key + ": cannot open the scene file";
    return r;
  }
  std::string error;
  auto prepared = prepareScene(rt, *text, key, error);
  if (!prepared) {
    SceneLoadResult r;
    r.error = error;
    return r;
  }
  // Stored before the build, so the parse is kept even if building fails. The stamp dates from
  // before the read, as in the background reader.
  if (!ec1 && !ec2) cache[key] = {modified, size, prepared};
  return buildPrepared(rt, prepared, key, buildEverything);
}

GameObject* instantiateTemplate(Runtime& rt, const ObjectTemplate& tmpl, Transform* parent) {
  if (!tmpl) {
    Log::error("The object you want to instantiate is null.");
    return nullptr;
  }
  const TemplateDef& def = *tmpl.def();
  // Nested templates are looked up in the library this template came from, which need not be that
  // of the current scene.
  TemplateLibrary lib(def.library);
  Builder b(rt, def.library->file + " (template '" + def.name + "')", lib);
  // Wrapping the name as {"template": name} sends it through the ordinary expansion, which adds
  // the instance mark and applies the nesting limit.
  Json wrapper = {{"template", def.name}};
  Json expanded;
  if (!b.expand(wrapper, expanded, "", 0)) {
    Log::error(b.error());
    return nullptr;
  }
  // The expanded definition is local and no source is set, so children deferred here get their own
  // copy of it.
  auto built = buildBatch(rt, b, {&expanded}, parent, true);
  if (built.empty()) {
    Log::error(b.error());
    return nullptr;
  }
  return built.front();
}

// Writes an object in the format that build() reads. Tag, layer and active state are left out at
// their defaults, while the transform is always written. Children still deferred do not appear, so
// build them first if the result must be complete.
Json serializeObject(const GameObject& o) {
  Json def;
  def["name"] = o.name();
  if (o.tag() != "Untagged") def["tag"] = o.tag();
  if (o.layer() != 0) def["layer"] = o.layer();
  if (!o.activeSelf()) def["active"] = false;
  const Transform& t = o.transform();
  def["position"] = FieldCodec<Vec3>::write(t.localPosition());
  def["rotation"] = FieldCodec<Vec3>::write(t.localEulerAngles());
  def["scale"] = FieldCodec<Vec3>::write(t.localScale());
  Json comps = Json::array();
  for (auto& c : o.components()) {
    const ClassInfo* info = c->classInfo();
    // Without class information there is no type name to write, and components already destroyed
    // must not come back in a copy.
    if (!info || c->destroyed()) continue;
    Json cj;
    cj["type"] = info->name;
    if (!c->enabled()) cj["enabled"] = false;
    // Fields without a setter are left out, because buildComponent refuses them as read-only.
    for (const FieldInfo* f : info->allFields())
      if (f->set) cj[f->name] = f->get(*c);
    comps.push_back(std::move(cj));
  }
  if (!comps.empty()) def["components"] = std::move(comps);
  Json kids = Json::array();
  const Transform& tr = o.transform();
  for (int i = 0; i < tr.childCount(); ++i)
    if (!tr.child(i)->gameObject().destroyed()) kids.push_back(serializeObject(tr.child(i)->gameObject()));
  if (!kids.empty()) def["children"] = std::move(kids);
  return def;
}

namespace {
// Points references into the original subtree at the copy instead.
void relativise(Json& j, const std::string& rootPath) {
  if (j.is_object()) {
    if (auto r = j.find("ref"); r != j.end() && r->is_string()) {
      const std::string p = r->get<std::string>();
      // With the root "Level/Enemy", that path becomes "." and "Level/Enemy/Gun" becomes "./Gun".
      // The slash in the second test keeps "Level/Enemy2", a different object, unchanged.
      if (p == rootPath) *r = ".";
      else if (p.starts_with(rootPath + "/")) *r = "./" + p.substr(rootPath.size() + 1);
    }
    for (auto& [k, v] : j.items()) relativise(v, rootPath);
  } else if (j.is_array()) {
    for (auto& v : j) relativise(v, rootPath);
  }
}
}  // namespace

namespace {
void buildAllDeferred(Runtime& rt, GameObject& o) {
  // Done before the loop, so the children just built are visited as well.
  if (o.childrenDeferred()) rt.buildDeferredChildren(o);
  const Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i) buildAllDeferred(rt, t.child(i)->gameObject());
}
}  // namespace

// Serialises the original and builds the result as a new object under the given parent. The
// original is not left untouched: its waiting children are built in place. Returns null and logs
// if the build fails.
GameObject* cloneObject(Runtime& rt, const GameObject& original, Transform* parent) {
  // A copy holds the whole subtree, so children still waiting are built first.
  buildAllDeferred(rt, const_cast<GameObject&>(original));
  Json def = serializeObject(original);
  relativise(def, original.path());
  // Makes the copy its own local root, which the references rewritten to "." and "./" depend on.
  def[kInstanceMark] = original.name();
  Builder b(rt, "copy of '" + original.path() + "'", activeTemplates(rt));
  auto built = buildBatch(rt, b, {&def}, parent, true);
  if (built.empty()) {
    Log::error(b.error());
    return nullptr;
  }
  return built.front();
}

// On failure the list is not usable: it is untouched if the file or its outer shape is bad, but
// holds the entries read so far if a later entry is bad.
bool readSceneList(const std::filesystem::path& file, std::vector<SceneEntry>& out, std::string& error) {
  std::optional<std::string> text = readWholeFile(file);
  if (!text) {
    error = file.string() + ": cannot open the scene list";
    return false;
  }
  auto doc = parseJsonSafely(*text, error);
  if (!doc) {
    error = file.string() + ": " + error;
    return false;
  }
  if (!doc->is_object() || !doc->contains("scenes") || !(*doc)["scenes"].is_array()) {
    error = file.string() + ": expected {\"scenes\": [{\"name\": ..., \"file\": ...}]}";
    return false;
  }
  out.clear();
  for (auto& s : (*doc)["scenes"]) {
    if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || !s.contains("file") ||
        !s["file"].is_string()) {
      error = file.string() + ": each scene needs a \"name\" and a \"file\"";
      return false;
    }
    // File names are relative to the folder of the list: "a.json" in "data/scenes.json" becomes
    // "data/a.json". An absolute path replaces the folder.
    out.push_back({s["name"].get<std::string>(), file.parent_path() / s["file"].get<std::string>()});
  }
  return true;
}

// Sets one field on a live component through the same setter a load uses, and returns an empty
// text on success. No deferred list or local root is supplied, since there is no batch whose later
// steps could finish a reference.
std::string writeField(Component& c, const FieldInfo& f, const Json& value) {
  if (!f.set) return "field '" + f.name + "' of '" + std::string(c.className()) + "' is read-only";
  Runtime& rt = c.runtime();
  FieldContext ctx;
  ctx.runtime = &rt;
  ctx.templates = &activeTemplates(rt);
  ctx.objectPath = c.gameObject().path();
  if (std::string err = f.set(c, value, ctx); !err.empty()) return "field '" + f.name + "': " + err;
  return {};
}

}  // namespace lifespan
