#pragma once
// Dresses the active level's surroundings: the ground (a GroundPlane), kerbs along both road edges,
// dashed lane lines, a soft shadow under each wall and the props of a theme's set,
// all as copies in the MeshInstances of its object, so the whole scenery costs a
// handful of draws. Rebuilt whenever a theme is applied; the layout depends only on
// the road, its walls, the set and the seed, never on the engine's random source.
#include <vector>

#include "platform/core/registry_fwd.h"
#include "scenery/prop_layout.h"

namespace lifespan {

class GroundPlane;
class MeshInstances;
class Material;
class PropSet;
class RoadMesh;

class PropScatter : public Component {
 public:
  int seed = 1;
  Ref<Material> shadow;  // under each wall; a "Blob" material fades it out at the rim
  float kerbWidth = 0.5f;
  float kerbLength = 2.5f;  // a dash every other kerb stripe
  int lanes = 3;             // dashed lines run between them
  float groundDrop = 0.3f;   // the ground lies this far under the lowest road point

  // Replaces the scenery with `set`'s along `road`, avoiding the walls (objects
  // tagged "Wall") of the level that holds the road. `level` varies the layout per
  // level. A missing road or set leaves no scenery.
  void Scatter(PropSet* set, RoadMesh* road, int level);
  void Clear();

  // The props placed by the last Scatter, and the set they came from.
  const std::vector<PlacedProp>& placed() const { return placed_; }
  PropSet* currentSet() const { return set_.get(); }
  int propCount() const { return int(placed_.size()); }
  int instanceCount() const;

  static void bind(ClassBuilder<PropScatter>& b);

 private:
  MeshInstances& output();
  GroundPlane& groundPlane();

  std::vector<PlacedProp> placed_;
  Ref<PropSet> set_;
};

}  // namespace lifespan
