/*
 * Checks how materials, renderers, cameras and lights take their settings from a scene file, and
 * how materials behave when changed while running. The fixture loads one scene, and the tests look
 * its objects up by path. Renderers point at a material instead of holding their own, so a colour
 * set on the material shows through the renderer that uses it. The last test feeds faulty colour
 * lists to the loader and reads the error it returns.
 */
#include "platform/graphics/material.h"

#include <gtest/gtest.h>

#include "platform/graphics/mesh_renderer.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

class MaterialTest : public testing::RuntimeTest {
 protected:
  void SetUp() override {
    // If the scene does not load, the fatal failure in SetUp keeps the test body from running, so
    // the lookups below can rely on its objects.
    auto r = loadSceneFromFile(rt, testing::fixture("graphics/materials.json"));
    ASSERT_TRUE(r.ok) << r.error;
  }
  Material& material(const char* name) {
    return *rt.find(std::string("Materials/") + name)->getComponent<Material>();
  }
  MeshRenderer& renderer(const char* path) { return *rt.find(path)->getComponent<MeshRenderer>(); }
};

// Turns channels of 0 to 255 into the 0 to 1 range of Color; alpha is opaque unless given. An
// alpha of 0x80 becomes 128 / 255, about 0.5.
Color hex(int r, int g, int b, int a = 255) {
  return {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f};
}

TEST_F(MaterialTest, NamedColoursComeFromTheScene) {
  Material& sky = material("Sky");
  struct Case {
    const char* name;
    bool present;
    Color value;
  } cases[] = {
      {"_DepthColor2", true, hex(0x3a, 0x6e, 0xa5)},
      {"_DepthColor1", true, hex(0xa8, 0xd8, 0xff)},
      {"_Color", true, Color::white()},
      {"_EmissionColor", true, Color::black()},
      {"_DepthColor3", false, Color::black()},
  };
  for (const Case& c : cases) {
    // Black alone does not mean missing: _EmissionColor is present and black, while _DepthColor3
    // is absent and merely reads as black. HasProperty tells the two apart.
    EXPECT_EQ(sky.HasProperty(c.name), c.present) << c.name;
    EXPECT_EQ(sky.GetColor(c.name), c.value) << c.name;
  }
  EXPECT_TRUE(Log::contains(LogLevel::Warning, "Material 'Materials/Sky' has no colour '_DepthColor3'"));
  EXPECT_EQ(sky.shader, "Gradient");
  EXPECT_EQ(material("Soul").color, hex(255, 255, 255, 0x80));
  EXPECT_TRUE(material("Soul").transparent);
}

TEST_F(MaterialTest, SetColorChangesOrAddsAndIsSharedByEveryRendererUsingIt) {
  Material& sky = material("Sky");
  sky.SetColor("_DepthColor2", Color::black());
  sky.SetColor("_Glow", hex(1, 2, 3));
  sky.SetColor("_Color", hex(9, 9, 9));
  sky.SetColor("", hex(1, 1, 1));
  // The three are _DepthColor1, _DepthColor2 and the new _Glow. _Color is not among them, because
  // setting it changes the material's own color field, checked below.
  EXPECT_EQ(sky.colors.size(), 3u) << "one changed, one added, the nameless one refused";
  EXPECT_EQ(renderer("Background").material->GetColor("_DepthColor2"), Color::black());
  EXPECT_EQ(renderer("Background").material->GetColor("_Glow"), hex(1, 2, 3));
  EXPECT_EQ(sky.color, hex(9, 9, 9));

  // The renderer of a copy points at the same material, and the copy of a material
  // keeps its named colours.
  GameObject* bg = rt.instantiate(renderer("Background").gameObject());
  EXPECT_EQ(bg->getComponent<MeshRenderer>()->sharedMaterial(), &sky);
  GameObject* skyCopy = rt.instantiate(sky.gameObject());
  EXPECT_EQ(skyCopy->getComponent<Material>()->colors, sky.colors);
}

TEST_F(MaterialTest, RenderersCamerasAndLightsReadTheirSceneSettings) {
  MeshRenderer& level = renderer("Level");
  EXPECT_EQ(level.mesh, PrimitiveMesh::Road);
  EXPECT_EQ(level.sharedMaterial(), &material("Road")) << "sharedMaterial names the same slot";
  EXPECT_FALSE(level.castShadows);
  level.setSharedMaterial(&material("Soul"));
  // A write through the setter has to show in the material member, since both stand for one slot.
  EXPECT_EQ(level.material.get(), &material("Soul"));

  Camera& cam = *rt.find("Camera")->getComponent<Camera>();
  EXPECT_EQ(cam.clearFlags, CameraClearFlags::SolidColor);
  EXPECT_EQ(cam.fieldOfView, 60);
  EXPECT_EQ(cam.nearClipPlane, 0.3f);
  EXPECT_EQ(cam.farClipPlane, 1000);
  Light& sun = *rt.find("Sun")->getComponent<Light>();
  EXPECT_EQ(sun.type, LightType::Directional);
  EXPECT_EQ(sun.intensity, 1.2f);
}

TEST_F(MaterialTest, BadNamedColoursAreRefusedAtLoad) {
  struct Case {
    const char* entry;
    const char* error;
  } cases[] = {
      {R"({"value":"#ffffff"})", "item 0: a named colour needs a non-empty \"name\""},
      {R"({"name":"","value":"#ffffff"})", "item 0: a named colour needs a non-empty \"name\""},
      {R"({"name":"_A"})", "item 0: a named colour needs a \"value\""},
      {R"({"name":"_A","value":"blue"})", "item 0: \"value\": expected a colour like"},
      {R"({"name":"_A","value":"#fff","alpha":1})", "item 0: unknown member 'alpha'"},
  };
  for (const Case& c : cases) {
    // The entry is the only element of the colors array, which is why the expected messages speak
    // of item 0. The closing brackets end the array, the component, the object and the scene.
    std::string text = std::string(R"({"objects":[{"name":"M","components":[{"type":"Material","colors":[)") +
                       c.entry + "]}]}]}";
    SceneLoadResult r = loadSceneFromText(rt, text, "bad.json");
    EXPECT_FALSE(r.ok) << c.entry;
    // Searched for instead of compared whole, so the message may go on after the expected part, as
    // it does after "expected a colour like".
    EXPECT_NE(r.error.find("object 'M', component 'Material', field 'colors': " + std::string(c.error)),
              std::string::npos)
        << r.error;
  }
}

}  // namespace
}  // namespace lifespan
