/*
 * Binds the fields of recipes and sets by name; PropScatter copies the recipe fields into a
 * PropChoice for the layout.
 */
#include "scenery/prop_set.h"

#include "platform/core/registry.h"
#include "platform/graphics/material.h"

namespace lifespan {

void PropRecipe::bind(ClassBuilder<PropRecipe>& b) {
  b.field("band", &PropRecipe::band)
      .field("weight", &PropRecipe::weight)
      .field("minScale", &PropRecipe::minScale)
      .field("maxScale", &PropRecipe::maxScale)
      .field("radius", &PropRecipe::radius)
      .field("turn", &PropRecipe::turn)
      .field("shade", &PropRecipe::shade);
}

LIFESPAN_COMPONENT(PropRecipe)

void PropSet::bind(ClassBuilder<PropSet>& b) {
  // density divides each band's spacing, so 2 brings the Verge's 3.6 units down to 1.8; zero or
  // less places no props.
  b.field("props", &PropSet::props)
      .field("ground", &PropSet::ground)
      .field("kerb", &PropSet::kerb)
      .field("kerbAlt", &PropSet::kerbAlt)
      .field("lane", &PropSet::lane)
      .field("density", &PropSet::density);
}

LIFESPAN_COMPONENT(PropSet)

}  // namespace lifespan
