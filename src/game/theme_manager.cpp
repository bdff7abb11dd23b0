/*
 * Picks a theme index and applies it to the music, the roadside props, the road and background
 * materials and, if enabled, the fog. ApplyTheme() stores the index in themeIndex_ before calling
 * playMusic(), which reads it from there. The player's current age can replace the theme: at
 * Ages::Souls the soul's own music, props and materials are used. Lists are read through at(), so
 * an index without an entry comes back as null.
 */
#include "game/theme_manager.h"

#include "game/game_controlleur.h"
#include "game/level_manager.h"
#include "game/model_selector.h"
#include "game/player_controlleur.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/graphics/material.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/path/path_placement.h"
#include "scenery/prop_scatter.h"

namespace lifespan {

namespace {
// Negative and too large indices both give null, so a caller needs one check for a missing entry
// and an empty reference alike.
template <class T>
T* at(const std::vector<Ref<T>>& list, int i) {
  return i >= 0 && i < int(list.size()) ? list[size_t(i)].get() : nullptr;
}

void dress(MeshRenderer* renderer, Material* material) {
  if (renderer) renderer->material = Ref<Material>(material);
}
}  // namespace

void ThemeManager::ApplyTheme() {
  LevelManager* levels = LevelManager::Instance();
  int k;
  // A forced index is taken as it is, without wrapping; one outside the material lists ends at the
  // error further down.
  if (forceTheme) {
    k = forceThemeIndex;
  } else {
    // An empty theme list would divide by zero; it leaves the level as authored.
    int count = int(roadMaterial.size());
    k = count > 0 ? levels->CurrentLevelIndex % count : 0;
    // The remainder takes the sign of the level number: with 3 themes, level 7 gives 1, but level
    // -1 gives -1, which becomes 2 here.
    if (k < 0) k += count;
    Log::info("&&& themeIndex: " + std::to_string(k));
  }
  themeIndex_ = k;

  Ages age = Ages::Baby;
  if (PlayerControlleur* player = GameControlleur::Instance()->playerControlleur.get())
    if (ModelSelector* m = player->getComponent<ModelSelector>()) age = m->currentPlayerAge;
  // This index selects the road mesh, while the theme came from CurrentLevelIndex; the two are not
  // interchangeable.
  int level = levels->GetLevelIndex();
  playMusic(age == Ages::Souls);

  if (PropScatter* props = scenery.get()) {
    MeshRenderer* roadRenderer = at(roadMesh, level);
    RoadMesh* road = roadRenderer ? roadRenderer->getComponent<RoadMesh>() : nullptr;
    props->Scatter(age == Ages::Souls ? scenerySoul.get() : at(sceneryProps, k), road, level);
  }

  // The soul returns before the fog block, so the fog settings stay as they were.
  if (age == Ages::Souls) {
    for (auto& r : backgroundMesh) dress(r.get(), backgroundSoul.get());
    dress(at(roadMesh, level), roadSoul.get());
    return;
  }
  Material* background = at(backgroundMaterial, k);
  Material* road = at(roadMaterial, k);
  // Both materials are checked before either is applied, so the surfaces never get half a theme.
  // Music and props have already changed by this point.
  if (!background || !road) {
    Log::error("ThemeManager: no theme " + std::to_string(k) + " in the material lists");
    return;
  }
  for (auto& r : backgroundMesh) dress(r.get(), background);
  dress(at(roadMesh, level), road);
  if (useFog) {
    RenderSettings::setFog(true);
    RenderSettings::setFogColor(background->GetColor("_DepthColor2"));
    RenderSettings::setFogMode(FogMode::ExponentialSquared);
    RenderSettings::setFogDensity(0.01f);
  }
}

void ThemeManager::playMusic(bool soul) const {
  // A scene without music lists leaves whatever plays alone.
  if (themeMusic.empty() && soulMusic.empty()) return;
  const std::string* loop = soul ? &soulMusic : nullptr;
  if (!soul && !themeMusic.empty()) {
    const int n = int(themeMusic.size());
    // With 4 loops, a forced -1 gives (-1 + 4) % 4 = 3 and a forced 6 gives 2.
    loop = &themeMusic[size_t((themeIndex_ % n + n) % n)];  // a forced index may be anything
  }
  if (loop) runtime().system<Audio>().playMusic(*loop);
}

void ThemeManager::bind(ClassBuilder<ThemeManager>& b) {
  b.field("roadSoul", &ThemeManager::roadSoul)
      .field("backgroundSoul", &ThemeManager::backgroundSoul)
      .field("roadMaterial", &ThemeManager::roadMaterial)
      .field("backgroundMaterial", &ThemeManager::backgroundMaterial)
      .field("backgroundMesh", &ThemeManager::backgroundMesh)
      .field("roadMesh", &ThemeManager::roadMesh)
      .field("useFog", &ThemeManager::useFog)
      .field("forceTheme", &ThemeManager::forceTheme)
      .field("forceThemeIndex", &ThemeManager::forceThemeIndex)
      .field("themeMusic", &ThemeManager::themeMusic)
      .field("soulMusic", &ThemeManager::soulMusic)
      .field("sceneryProps", &ThemeManager::sceneryProps)
      .field("scenerySoul", &ThemeManager::scenerySoul)
      .field("scenery", &ThemeManager::scenery)
      .property("themeIndex", &ThemeManager::themeIndex)
      .op("ApplyTheme", &ThemeManager::ApplyTheme);
}

LIFESPAN_COMPONENT(ThemeManager)

}  // namespace lifespan
