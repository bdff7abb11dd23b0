// The shape-cast probe against a row of boxes along +x: Glass (a trigger) faces the
// origin at x 1.4, Near at 2.5, Mid (layer 8) at 5.5, Far at 8.5.
#include "support/driver_script.h"

namespace lifespan::testing {
namespace {

using Json = nlohmann::json;

class ProbeTest : public DriverScriptTest {
 protected:
  void SetUp() override {
    load("devtools/probe_row.json");
    ask(R"({"do":"frames","n":2})");
  }
  static std::string probe(const std::string& name, const std::string& rest) {
    return R"({"path":"Probes/)" + name + R"(","component":"FRayCaster",)" + rest + "}";
  }
  // Sweeps and returns the hits of the sweep.
  Json hits(const std::string& name) {
    EXPECT_EQ(ask(probe(name, R"("do":"invoke","method":"User_UpdateCast")")), R"({"ok":true})");
    return askJson(probe(name, R"("do":"invoke","method":"User_GetLastHits")"))["result"];
  }
  Json get(const std::string& name, const std::string& field) {
    return askJson(probe(name, R"("do":"get","field":")" + field + "\""))["value"];
  }
  // "Name@distance" for each hit record, "-" for an empty one.
  static std::string describe(const Json& records) {
    std::string out;
    for (const Json& h : records) {
      char d[32];
      if (h.is_object()) std::snprintf(d, sizeof d, "@%.2f", h["distance"].get<double>());
      out += (out.empty() ? "" : " ") + (h.is_object() ? h["collider"].get<std::string>() + d : std::string("-"));
    }
    return out;
  }
};

TEST_F(ProbeTest, FirstHitAndAllHitsWithTheMaskAndTheTriggerSetting) {
  struct Case {
    const char* probe;
    const char* hits;
  } cases[] = {
      {"Ray", "Near@2.50"},                                  // first hit; triggers ignored by default
      {"RayAll", "Glass@1.40 Near@2.50 Mid@5.50 Far@8.50"},  // all hits, triggers on request
      {"Masked", "Mid@5.50"},                                // layer 8 only
      {"Box", "Near@2.40"},
      {"Capsule", "Near@2.40 Mid@5.40"},                     // MaxContacts 2 keeps the nearest two
      {"Away", "-"},                                         // nothing hit: one empty record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    EXPECT_EQ(describe(hits(c.probe)), c.hits);
    const bool any = std::string(c.hits) != "-";
    EXPECT_EQ(askJson(probe(c.probe, R"("do":"invoke","method":"User_WasHitting")"))["result"], any);
  }
  // The all-hits array has exactly MaxContacts records; those past the hits are empty.
  EXPECT_EQ(describe(get("RayAll", "AllHits")), "Glass@1.40 Near@2.50 Mid@5.50 Far@8.50 - - - -");
  EXPECT_EQ(get("RayAll", "AllHitsCount"), 4);
  EXPECT_EQ(describe(Json::array({get("Ray", "Hit")})), "Near@2.50");
}

TEST_F(ProbeTest, AScaledSpaceStretchesTheSweep) {
  // 1.5 m scaled by 2 reaches Near at 2.5 m, with a radius of 0.2 instead of 0.1.
  EXPECT_NEAR(get("Scaled", "castDistance").get<double>(), 3.0, 1e-5);
  EXPECT_EQ(get("Scaled", "scaler"), 2.0);
  EXPECT_EQ(get("Scaled", "castScale"), Json::array({2.0, 2.0, 0.2}));
  EXPECT_EQ(describe(hits("Scaled")), "Near@2.30");
  // Without spaces: from PositionOffset in world space, for MaxDistance.
  EXPECT_EQ(get("Ray", "castOrigin"), Json::array({0.0, 0.0, 0.0}));
  EXPECT_EQ(get("Ray", "castDistance"), 20.0);
}

TEST_F(ProbeTest, MaxContactsIsClampedAndAZeroRotationOffsetUsesTheQuaternion) {
  EXPECT_EQ(get("Clamped", "MaxContacts"), 1) << "0 in the scene file";
  for (auto [set, stored] : {std::pair{5000, 1000}, {-3, 1}, {1000, 1000}, {7, 7}})
    EXPECT_EQ(askJson(probe("Clamped", R"("do":"set","field":"MaxContacts","value":)" + std::to_string(set)))["value"],
              stored);

  // A quarter turn about y as the quaternion: +x becomes -z.
  ask(probe("Ray", R"("do":"set","field":"rotationOffset","value":[0,0.7071068,0,0.7071068])"));
  Json d = get("Ray", "castDirection");
  EXPECT_NEAR(d[2].get<double>(), -1.0, 1e-5);
  // A tiny Euler offset switches to the Euler form: nearly +x again.
  ask(probe("Ray", R"("do":"set","field":"RotationOffset","value":[0,0.001,0])"));
  d = get("Ray", "castDirection");
  EXPECT_NEAR(d[0].get<double>(), 1.0, 1e-5);

  ask(probe("Ray", R"("do":"invoke","method":"Reset")"));
  EXPECT_EQ(get("Ray", "PosScaleSpace"), Json({{"ref", "Probes/Ray"}}));
  EXPECT_EQ(get("Ray", "RotationSpace"), Json({{"ref", "Probes/Ray"}}));
}

}  // namespace
}  // namespace lifespan::testing
