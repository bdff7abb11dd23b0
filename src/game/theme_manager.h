#pragma once
// Dresses the level in a theme picked by the stored level number: road and background
// materials and a fog matching the background; a soul overrides both.
#include <string>
#include <vector>

#include "game/scene_singleton.h"

namespace lifespan {

class Material;
class MeshRenderer;
class PropScatter;
class PropSet;

class ThemeManager : public SceneSingleton<ThemeManager> {
 public:
  Ref<Material> roadSoul;
  Ref<Material> backgroundSoul;
  std::vector<Ref<Material>> roadMaterial;
  std::vector<Ref<Material>> backgroundMaterial;
  std::vector<Ref<MeshRenderer>> backgroundMesh;
  std::vector<Ref<MeshRenderer>> roadMesh;
  bool useFog = false;
  bool forceTheme = false;
  int forceThemeIndex = 0;
  // The music loop of each theme, and the soul's (clip names; empty plays none).
  std::vector<std::string> themeMusic;
  std::string soulMusic;
  // The props beside the road: the set of each theme (same order as roadMaterial),
  // the soul's, and the scatter that lays them out along the active level's road.
  std::vector<Ref<PropSet>> sceneryProps;
  Ref<PropSet> scenerySoul;
  Ref<PropScatter> scenery;

  void ApplyTheme();
  // The theme the stored level number picks (the last one applied).
  int themeIndex() const { return themeIndex_; }

  static void bind(ClassBuilder<ThemeManager>& b);

 private:
  void playMusic(bool soul) const;

  int themeIndex_ = -1;
};

}  // namespace lifespan
