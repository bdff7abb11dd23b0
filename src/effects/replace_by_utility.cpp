/*
 * Swaps objects for copies of a model by two routes: on live objects in a runtime, or on the JSON
 * of a scene file. The file route parses the text, proves that it loads, then edits the parsed
 * document in memory. Writing comes after every path has been found and replaced, so an earlier
 * failure leaves the file as it was.
 */
#include "effects/replace_by_utility.h"

#include <fstream>
#include <sstream>

#include "platform/core/json_guard.h"
#include "platform/core/runtime.h"
#include "platform/core/scene_file.h"
#include "platform/store/text_files.h"

namespace lifespan {

// Everything needed from the old object is read through `old` before destroyImmediate, which has
// to stay last. A null return means that nothing was replaced.
GameObject* ReplaceByUtility::ReplaceBy(GameObject* toReplace, GameObject* model, bool scaleOverride, bool) {
  if (!toReplace || !model || toReplace->destroyed() || model->destroyed()) return nullptr;
  Runtime& rt = toReplace->runtime();
  Transform& old = toReplace->transform();
  GameObject* copy = rt.instantiate(*model, old.parent());
  if (!copy) return nullptr;
  copy->setName(toReplace->name());
  copy->setActive(toReplace->activeSelf());
  Transform& t = copy->transform();
  t.setSiblingIndex(old.siblingIndex());
  t.setLocalPosition(old.localPosition());
  t.setLocalRotation(old.localRotation());
  t.setLocalScale(scaleOverride ? model->transform().localScale() : old.localScale());
  rt.destroyImmediate(toReplace);
  return copy;
}

// A pair that yields no copy is skipped, so `result` can gain fewer entries than the list has and
// its positions need not match the list's.
void ReplaceByUtility::ReplaceBy(const std::vector<GameObject*>* toReplace, GameObject* model,
                                 std::vector<GameObject*>* result, bool scaleOverride, bool changeMaterial) {
  if (!toReplace || toReplace->empty() || !model) return;
  for (GameObject* o : *toReplace) {
    GameObject* copy = ReplaceBy(o, model, scaleOverride, changeMaterial);
    if (copy && result) result->push_back(copy);
  }
}

namespace {

// The name an object definition of a scene file gives its object.
std::string definedName(const Json& def, const Json& templates) {
  // The object's own name wins over its template's; with neither, the name is empty.
  if (auto n = def.find("name"); n != def.end() && n->is_string()) return n->get<std::string>();
  if (auto t = def.find("template"); t != def.end() && t->is_string() && templates.is_object()) {
    auto d = templates.find(t->get<std::string>());
    // The empty Json passed down ends the search after one level: a template that itself refers to
    // a template is not followed further.
    if (d != templates.end() && d->is_object()) return definedName(*d, Json());
  }
  return {};
}

// The list holding the object at `path` and its index there; null when absent.
Json* findDefinition(Json& objects, const Json& templates, std::string_view path, size_t& index) {
  // Walks one path segment per pass. For "Room/Door", the first pass finds "Room" and moves to its
  // children; the second has no slash left, finds "Door" and returns the children list with Door's
  // index. Among siblings of the same name the first one wins.
  Json* list = &objects;
  while (true) {
    const size_t slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    Json* found = nullptr;
    if (!list->is_array()) return nullptr;
    for (size_t i = 0; i < list->size(); ++i)
      if ((*list)[i].is_object() && definedName((*list)[i], templates) == head) {
        found = &(*list)[i];
        index = i;
        break;
      }
    if (!found) return nullptr;
    if (slash == std::string_view::npos) return list;
    path.remove_prefix(slash + 1);
    // Gives the next pass an array to search. An array added here is empty, so the lookup then
    // fails and the caller returns before writing.
    if (!found->contains("children")) (*found)["children"] = Json::array();
    list = &(*found)["children"];
  }
}

}  // namespace

bool replaceInSceneFile(Runtime& rt, const ReplaceInFileRequest& r, int& replaced, std::string& error) {
  replaced = 0;
  std::ifstream in(r.file, std::ios::binary);
  if (!in) {
    error = r.file.string() + ": cannot be read";
    return false;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  std::optional<Json> doc = parseJsonSafely(buf.str(), error);
  if (!doc || !doc->is_object() || !doc->contains("objects")) {
    error = r.file.string() + ": " + (error.empty() ? "not a scene file" : error);
    return false;
  }
  // The whole scene must load before anything is changed, so a broken file is not
  // made worse.
  if (SceneLoadResult loaded = loadSceneFromText(rt, buf.str(), r.file.string(), true); !loaded.ok) {
    error = loaded.error;
    return false;
  }
  const Json templates = doc->value("templates", Json::object());
  // A reference into the document, so the replacements below change what is dumped at the end.
  Json& objects = (*doc)["objects"];
  size_t modelIndex = 0;
  Json* modelList = findDefinition(objects, templates, r.model, modelIndex);
  if (!modelList) {
    error = r.file.string() + ": no model object at path '" + r.model + "'";
    return false;
  }
  // Copied out because the loop overwrites list entries, and the model's own entry may be among
  // them.
  const Json model = (*modelList)[modelIndex];
  for (const std::string& path : r.objects) {
    size_t i = 0;
    // Looked up in the document as edited so far: a path below an object replaced earlier is
    // searched among the children that came from the model.
    Json* list = findDefinition(objects, templates, path, i);
    if (!list) {
      error = r.file.string() + ": no object at path '" + path + "'";
      return false;
    }
    const Json old = (*list)[i];
    Json copy = model;
    // The resolved name is written out, since the old object may have had it from its template,
    // which the copy does not take over.
    copy["name"] = definedName(old, templates);
    copy["active"] = old.value("active", true);
    // Local pose of the replaced object; defaults where it had none.
    for (const char* key : {"position", "rotation"}) {
      // Erasing matters when the old object has no such key: otherwise the model's own position or
      // rotation would carry over.
      if (old.contains(key)) copy[key] = old[key];
      else copy.erase(key);
    }
    if (!r.scaleOverride) {
      if (old.contains("scale")) copy["scale"] = old["scale"];
      else copy.erase("scale");
    }
    (*list)[i] = std::move(copy);
    // Counts changes made in memory, so it can be above zero when a later path or the write fails.
    ++replaced;
  }
  // Indented like the generated scene files, so the change reads well in a diff.
  const std::string text = doc->dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
  const std::filesystem::path out = r.out.empty() ? r.file : r.out;
  // A bare file name such as "level.json" has an empty parent path, which stands for the current
  // directory.
  DirectoryTextFiles files(out.parent_path().empty() ? "." : out.parent_path());
  if (!files.writeAtomic(out.filename().string(), text)) {
    error = out.string() + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace lifespan
