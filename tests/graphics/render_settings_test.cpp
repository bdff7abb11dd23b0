/*
 * Checks that the render settings are one shared state, which static setters change and a scene
 * load sets anew. The first test changes the fog and reads it back twice, directly and as JSON
 * through the driver. The second switches between scenes with and without settings to show that
 * nothing is carried over.
 */
#include <gtest/gtest.h>

#include "app/driver.h"
#include "platform/core/registry.h"
#include "platform/graphics/mesh_renderer.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

using RenderSettingsTest = testing::RuntimeTest;

TEST_F(RenderSettingsTest, TheThemeSettersChangeWhatTheDriverReads) {
  // With true the scene is in place when the call returns; the checks follow without a frame in
  // between.
  ASSERT_TRUE(rt.loadSceneFile(testing::fixture("graphics/materials.json"), true));
  EXPECT_EQ(RenderSettings::fogMode(), FogMode::Linear) << "the scene's settings, applied at creation";
  EXPECT_EQ(RenderSettings::fogEndDistance(), 120);

  const Color blue{0.2f, 0.4f, 0.6f, 1};
  RenderSettings::setFog(true);
  RenderSettings::setFogColor(blue);
  RenderSettings::setFogMode(FogMode::ExponentialSquared);
  RenderSettings::setFogDensity(0.01f);
  const RenderSettingsState& s = RenderSettings::state();
  EXPECT_TRUE(s.fog);
  EXPECT_EQ(s.fogColor, blue);
  EXPECT_EQ(s.fogMode, FogMode::ExponentialSquared);
  EXPECT_EQ(s.fogDensity, 0.01f);

  Driver d(rt, 1.0f / 60);
  // The component has to answer with the values now in force, not those of its scene: fogMode was
  // Linear at load. Enums are answered by name and colours as an array of four channels.
  Json answer = Json::parse(
      d.answer(R"({"do":"get","path":"Environment","component":"RenderSettingsData","field":"current"})"));
  ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  EXPECT_EQ(answer["value"]["fog"], true);
  EXPECT_EQ(answer["value"]["fogMode"], "ExponentialSquared");
  EXPECT_EQ(answer["value"]["fogDensity"], 0.01);
  EXPECT_EQ(answer["value"]["fogColor"], Json::parse("[0.2,0.4,0.6,1.0]"));
}

TEST_F(RenderSettingsTest, EachSceneStartsFromItsOwnSettings) {
  ASSERT_TRUE(rt.loadSceneFile(testing::fixture("graphics/materials.json"), true));
  RenderSettings::setFogMode(FogMode::Exponential);
  RenderSettings::setFogDensity(0.5f);

  ASSERT_TRUE(rt.loadSceneFile(testing::fixture("driver/plain.json"), true));
  EXPECT_EQ(RenderSettings::state(), RenderSettingsState{}) << "a scene without settings gets the defaults";

  RenderSettings::setFogDensity(0.7f);
  ASSERT_TRUE(rt.loadSceneFile(testing::fixture("graphics/materials.json"), true));
  // Starts from the defaults and fills in what the scene gives. The density is left alone, so the
  // 0.7 set before the load must be gone.
  RenderSettingsState expected;
  expected.fog = true;
  expected.fogMode = FogMode::Linear;
  expected.fogStartDistance = 20;
  expected.fogEndDistance = 120;
  expected.fogColor = {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1};
  expected.ambientLight = {64 / 255.0f, 64 / 255.0f, 64 / 255.0f, 1};
  EXPECT_EQ(RenderSettings::state(), expected);
}

}  // namespace
}  // namespace lifespan
