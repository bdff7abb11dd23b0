#pragma once
// What a theme puts beside its road. A prop recipe is an inactive scene object whose
// children's meshes are the prop's parts, laid out with the prop standing on its
// object's origin; the scatter stamps copies of those parts. A prop set lists the
// recipes of a theme with the ground and road-edge materials that go with them.
//
//   {"name": "Pine", "active": false, "components": [{"type": "PropRecipe", "band": "Field",
//     "weight": 2, "radius": 0.9}], "children": [ ...MeshRenderer parts... ]}
//   {"type": "PropSet", "props": ["Scenery/Winter/Pine"], "ground": "Materials/Snow",
//     "kerb": "Materials/KerbRed", "kerbAlt": "Materials/KerbWhite", "lane": "Materials/Lane"}
#include <vector>

#include "platform/core/registry_fwd.h"

namespace lifespan {

class Material;

// How far from the road a prop stands: just past the kerb, in the fields beside the
// road, far off on the horizon, or in the sky.
enum class PropBand : int32_t { Verge = 0, Field = 1, Far = 2, Sky = 3 };
LIFESPAN_ENUM(PropBand, {"Verge", 0}, {"Field", 1}, {"Far", 2}, {"Sky", 3});

class PropRecipe : public Component {
 public:
  PropBand band = PropBand::Field;
  float weight = 1;  // how often it is picked among the recipes of its band
  float minScale = 0.8f, maxScale = 1.2f;
  float radius = 0.5f;  // of the prop's footprint at scale 1, in world units
  bool turn = true;     // turned about its upright axis at random, else along the road
  float shade = 0.1f;   // brightness varies by up to this fraction either way

  static void bind(ClassBuilder<PropRecipe>& b);
};

class PropSet : public Component {
 public:
  std::vector<Ref<PropRecipe>> props;
  Ref<Material> ground;            // the plane under the road; none leaves the sky below
  Ref<Material> kerb, kerbAlt;     // alternating blocks along both road edges
  Ref<Material> lane;              // the dashed lines between the lanes
  float density = 1;               // props per stretch of road, relative

  static void bind(ClassBuilder<PropSet>& b);
};

}  // namespace lifespan
