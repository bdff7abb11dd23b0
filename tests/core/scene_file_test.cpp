/*
 * Loads scenes from fixture files and inline text, then checks the objects built or the error
 * returned. TestHolder binds one field of each kind under test, so a scene can set plain values,
 * enums, colours, references and templates on it. Valid scenes are checked through the resulting
 * component; refused ones by a fragment of the message. One runtime serves a whole table of cases,
 * so a case must leave no objects behind for the next.
 */
#include <gtest/gtest.h>

#include "platform/core/registry.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

enum class TestKind : int32_t { ALPHA = 0, BETA = 1 };
// Maps member names to numbers so that a scene can write "BETA" for 1.
LIFESPAN_ENUM(TestKind, {"ALPHA", 0}, {"BETA", 1});

class TestHolder : public Component {
 public:
  std::string label;
  int count = 0;
  TestKind kind = TestKind::ALPHA;
  Color tint;
  // The y of 1 is a deliberate default: when a scene names x alone, the result (4, 1, 0) shows
  // that the unnamed axes kept their values.
  Vec3 offset{0, 1, 0};
  std::vector<Ref<GameObject>> targets;
  Ref<GameObject> self;
  Ref<TestHolder> part;
  ObjectTemplate spawn;
  // Starts at -1 so that an awake that never ran can be told from one that found no live targets.
  int awakeTargets = -1;

  // The strings are the keys a scene file may use for this component; an unbound key such as
  // "colour" is refused as an unknown field.
  static void bind(ClassBuilder<TestHolder>& b) {
    b.field("label", &TestHolder::label)
        .field("count", &TestHolder::count)
        .field("kind", &TestHolder::kind)
        .field("tint", &TestHolder::tint)
        .field("offset", &TestHolder::offset)
        .field("targets", &TestHolder::targets)
        .field("self", &TestHolder::self)
        .field("part", &TestHolder::part)
        .field("spawn", &TestHolder::spawn);
  }

 protected:
  // References are wired before any creation step runs.
  void awake() override { awakeTargets = int(std::count_if(targets.begin(), targets.end(), [](auto& r) { return bool(r); })); }
};
LIFESPAN_COMPONENT(TestHolder)

class SceneFileTest : public testing::RuntimeTest {};

TEST_F(SceneFileTest, BuildsObjectsFieldsReferencesAndTemplateInstances) {
  auto r = loadSceneFromFile(rt, testing::fixture("scenes/wired.json"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.sceneName, "Wired");
  GameObject* level = rt.find("Level");
  ASSERT_NE(level, nullptr);
  auto* h = level->getComponent<TestHolder>();
  EXPECT_EQ(h->label, "level");
  EXPECT_EQ(h->kind, TestKind::BETA);
  // Alpha is stored as a fraction of 255, so 128 becomes about 0.502.
  EXPECT_NEAR(h->tint.a, 128 / 255.0f, 1e-6f);
  EXPECT_EQ(h->offset, Vec3(4, 1, 0)) << "an object form sets only the axes it names";
  ASSERT_EQ(h->targets.size(), 2u);
  EXPECT_EQ(h->targets[0].get(), rt.find("Level/A"));
  // Counted inside awake, so 2 means both references already pointed at live objects when the
  // first hook ran.
  EXPECT_EQ(h->awakeTargets, 2);
  EXPECT_FALSE(rt.find("Level/A")->activeSelf());
  EXPECT_EQ(rt.find("Other")->layer(), 5);
  EXPECT_NEAR(level->transform().eulerAngles().y, 90, 1e-3f);

  GameObject* coin = rt.find("Coin");
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->tag(), "Pickable");
  auto* ch = coin->getComponent<TestHolder>();
  EXPECT_EQ(ch->count, 5);
  EXPECT_EQ(ch->self.get(), coin);
  ASSERT_TRUE(ch->part);
  EXPECT_EQ(ch->part->label, "big");
  EXPECT_EQ(&ch->part->gameObject(), rt.find("Coin/Gem"));

  // The template field instances a fresh copy whose relative references point into it.
  GameObject* spawned = instantiateTemplate(rt, h->spawn, &level->transform());
  // The copy's self and part must point at the copy and its own Gem, not at objects elsewhere in
  // the scene. Its path starts with Level because that transform was passed as the parent.
  ASSERT_NE(spawned, nullptr);
  auto* sh = spawned->getComponent<TestHolder>();
  EXPECT_EQ(sh->count, 1);
  EXPECT_EQ(sh->self.get(), spawned);
  // If Gem is missing, the expected side becomes nullptr and the comparison fails instead of
  // dereferencing null.
  EXPECT_EQ(&sh->part->gameObject(), spawned->transform().find("Gem") ? &spawned->transform().find("Gem")->gameObject() : nullptr);
  EXPECT_EQ(spawned->path(), "Level/Pickup");
}

TEST_F(SceneFileTest, MalformedFilesAreRefusedWithOneClearErrorAndLeaveNothing) {
  struct Case {
    const char* file;
    const char* expected;  // the error must contain this
  } cases[] = {
      {"bad_json.json", "invalid JSON at byte"},
      {"bad_field_type.json", "object 'Root/Child', component 'TestHolder', field 'count': expected an integer"},
      {"unknown_component.json", "object 'Root', component 'NoSuchComponent': unknown component"},
      {"unknown_field.json", "component 'TestHolder', field 'colour': unknown field"},
      {"dangling_reference.json", "field 'targets': item 1: no object at path 'Missing/Thing'"},
      {"self_template.json", "templates nested deeper than"},
      {"missing.json", "cannot open the scene file"},
  };
  // A refusal must carry the file's path, the specific reason and no line break, so it fits one
  // log line. The empty root list also means that the next file starts from a clean runtime.
  for (auto& c : cases) {
    auto path = testing::fixture(std::string("scenes/") + c.file);
    auto r = loadSceneFromFile(rt, path);
    EXPECT_FALSE(r.ok) << c.file;
    EXPECT_NE(r.error.find(path.string()), std::string::npos) << "names the file: " << r.error;
    EXPECT_NE(r.error.find(c.expected), std::string::npos) << c.file << ": " << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line: " << r.error;
    EXPECT_TRUE(rt.roots().empty()) << c.file << " left objects behind";
  }
}

TEST_F(SceneFileTest, DeepNestingIsRefusedBeforeParsing) {
  // The label field takes a string, so this array would be refused later in any case. Checking for
  // the nesting message shows that the depth check stopped it first.
  std::string deep = R"({"objects":[{"name":"A","components":[{"type":"TestHolder","label":)" +
                     std::string(100000, '[') + std::string(100000, ']') + "}]}]}";
  auto r = loadSceneFromText(rt, deep, "deep");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("nested deeper than"), std::string::npos) << r.error;
}

// The count 4294967296 is 2 to the power of 32, which a plain cut to 32 bits would turn into 0; it
// must be refused instead. An empty expected text marks a case that must load.
TEST_F(SceneFileTest, WrongValueShapesAreRefused) {
  struct Case {
    const char* component;
    const char* expected;
  } cases[] = {
      {R"({"type":"TestHolder","kind":"GAMMA"})", "unknown member 'GAMMA'"},
      {R"({"type":"TestHolder","kind":7})", ""},  // any number is accepted for an enum
      {R"({"type":"TestHolder","tint":"#12"})", "expected a colour"},
      {R"({"type":"TestHolder","offset":[1,2]})", "expected 3 numbers"},
      {R"({"type":"TestHolder","count":4294967296})", "integer out of range"},
      {R"({"type":"TestHolder","spawn":"Nope"})", "unknown template 'Nope'"},
      {R"({"type":"TestHolder","part":{"ref":"Root","component":"KeepAlive"}})", "has no matching component 'KeepAlive'"},
      {R"({"type":"TestHolder","self":"./X"})", "only allowed inside a template"},
      {R"({"type":"TestHolder","enabled":"yes"})", "field 'enabled': expected true or false"},
  };
  for (auto& c : cases) {
    // The fragment becomes the sole component of Root, so the "Root" reference finds an existing
    // object and fails on the component name alone.
    std::string text = std::string(R"({"objects":[{"name":"Root","components":[)") + c.component + "]}]}";
    auto r = loadSceneFromText(rt, text, "inline");
    if (*c.expected == 0) {
      EXPECT_TRUE(r.ok) << c.component << ": " << r.error;
      // Loops over a copy of the root list, because destroying an object removes it from the list
      // being read. The accepted scene has to be cleared by hand before the next case.
      for (GameObject* o : std::vector<GameObject*>(rt.roots())) rt.destroyImmediate(o);
    } else {
      EXPECT_FALSE(r.ok) << c.component;
      EXPECT_NE(r.error.find(c.expected), std::string::npos) << c.component << ": " << r.error;
    }
  }
}

}  // namespace
}  // namespace lifespan
