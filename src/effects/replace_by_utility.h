#pragma once
// Scene editing: swaps objects for copies of a model, keeping each one's name, active
// state, parent, place among its siblings, local position and rotation, and (unless
// scaleOverride) its local scale. The replaced objects are destroyed at once.
#include <filesystem>
#include <string>
#include <vector>

namespace lifespan {

class GameObject;
class Runtime;

class ReplaceByUtility {
 public:
  // The copy, or null when either object is missing. changeMaterial has no effect.
  static GameObject* ReplaceBy(GameObject* toReplace, GameObject* model, bool scaleOverride, bool changeMaterial);
  // Replaces each object of the list in order; appends the copies to `result` when given.
  static void ReplaceBy(const std::vector<GameObject*>* toReplace, GameObject* model,
                        std::vector<GameObject*>* result, bool scaleOverride, bool changeMaterial);
};

struct ReplaceInFileRequest {
  std::filesystem::path file;
  std::string model;                // path of the model object in the file
  std::vector<std::string> objects;  // paths of the objects to replace
  bool scaleOverride = false;
  std::filesystem::path out;  // empty: the file itself
};

// Loads the scene file into `rt` (no frame runs), replaces the objects and writes the
// scene back atomically, templates kept and every object written out in full. False
// with the reason when the file does not load, a path names nothing or the write fails.
bool replaceInSceneFile(Runtime& rt, const ReplaceInFileRequest& request, int& replaced, std::string& error);

}  // namespace lifespan
