#pragma once
// Dresses the level in a theme picked by the stored level number: road and background
// materials and a fog matching the background; a soul overrides both.
#include <vector>

#include "game/scene_singleton.h"

namespace lifespan {

class Material;
class MeshRenderer;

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

  void ApplyTheme();
  // The theme the stored level number picks (the last one applied).
  int themeIndex() const { return themeIndex_; }

  static void bind(ClassBuilder<ThemeManager>& b);

 private:
  int themeIndex_ = -1;
};

}  // namespace lifespan
