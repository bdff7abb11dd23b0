// The small scene behaviours driven as a QA script would: the grid repeater, the
// contact relays and the letter keyboard, on a small fixture scene.
#include "platform/ui/image.h"
#include "support/driver_script.h"

namespace lifespan::testing {
namespace {

// The fixture is loaded anew for each test, so copies, counts and colours left by one test do not
// reach the next.
class BehavioursTest : public DriverScriptTest {
 protected:
  void SetUp() override { load("effects/behaviours.json"); }
};

// Builds the request that reads how many particles an object under Counters holds. The trigger
// test uses that number as a tally of reported contacts.
std::string count(const char* counter) {
  return std::string(R"({"do":"get","path":"Counters/)") + counter +
         R"(","component":"ParticleSystem","field":"particleCount"})";
}

TEST_F(BehavioursTest, TheRepeaterFillsItsGridOnlyWithSoundCounts) {
  // Each pair is a request and a fragment its answer has to contain, not the whole answer. The two
  // unusable repeaters still answer ok, since their refusal shows only in the log, in the order of
  // the calls. The huge count of 1e30 has to be refused before any copy is made.
  script({
      {R"({"do":"invoke","path":"Grid","component":"SceneObjectRepeater","method":"CloneTarget"})", R"("ok":true)"},
      {R"({"do":"object","path":"Grid"})", R"("children":["Brick","Brick","Brick","Brick","Brick","Brick"])"},
      {R"({"do":"invoke","path":"HalfGrid","component":"SceneObjectRepeater","method":"CloneTarget"})", R"("ok":true)"},
      {R"({"do":"object","path":"HalfGrid"})", R"("children":[])"},
      {R"({"do":"invoke","path":"NoTarget","component":"SceneObjectRepeater","method":"CloneTarget"})", R"("ok":true)"},
      {R"({"do":"logs"})", R"([{"level":"error","text":"Clone count must be at least 1 in X,Y,Z"},{"level":"error","text":"Must Specify Target"}])"},
      {R"({"do":"set","path":"HalfGrid","component":"SceneObjectRepeater","field":"CloneCount","value":[1e30,1e30,1]})", R"("ok":true)"},
      {R"({"do":"invoke","path":"HalfGrid","component":"SceneObjectRepeater","method":"CloneTarget"})", R"("ok":true)"},
      {R"({"do":"logs"})", R"(copies asked for, none made)"},
  });
  // In making order: z, then x, then y.
  GameObject* grid = rt.find("Grid");
  // A fatal check, because the loop below indexes six children.
  ASSERT_EQ(grid->transform().childCount(), 6);
  const Vec3 expected[] = {{0, 0, 0}, {0, 2, 0}, {0, 4, 0}, {1, 0, 0}, {1, 2, 0}, {1, 4, 0}};
  // One z layer holds two x columns of three y cells, so y changes fastest: child 4 is column 1,
  // row 1, at (1,2,0). The spacing is 1 in x and 2 in y.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(grid->transform().child(i)->localPosition(), expected[i]) << i;
}

TEST_F(BehavioursTest, TriggerRelaysFilterByTagAndTheTwoDimensionalOneReportsStays) {
  script({
      {R"({"do":"frames","n":10})", R"("ok":true)"},
      {count("Walls"), R"("value":1)"},
      {count("Pickables"), R"("value":0)"},
      {count("Anything"), R"("value":2)"},
      {count("Enter2D"), R"("value":1)"},
  });
  // Several physics steps have passed while the body stays inside.
  EXPECT_NE(ask(count("Stay2D")).find(R"("value":)"), std::string::npos);
  // The number of stays depends on how many physics steps fit in the frames, so only zero is ruled
  // out. The check above makes sure that a value came back at all, as an error answer would pass
  // this one too. The closing brace ends the number, so the pattern matches a plain 0.
  EXPECT_EQ(ask(count("Stay2D")).find(R"("value":0})"), std::string::npos) << "no stay reported";
}

TEST_F(BehavioursTest, KeysFlashByLetterAndASecondPressRestartsFromTransparent) {
  const std::string colourA = R"({"do":"get","path":"Canvas/KeyA","component":"Image","field":"color"})";
  const std::string colourB = R"({"do":"get","path":"Canvas/KeyB","component":"Image","field":"color"})";
  // The first frame has to run before anything is read, since Start records the opacity and clears
  // the colour. A press sets green for a right letter and red for a wrong one with alpha at 0, and
  // the frames after it raise the alpha. Letters are matched in upper case: "a" reaches KeyA, and
  // the unknown "z" is logged as Z.
  script({
      {R"({"do":"frames","n":1})", R"("ok":true)"},
      // Start took the opacity and made the key transparent black.
      {R"({"do":"get","path":"Canvas/KeyA","component":"LetterUI","field":"alphaNormal"})", R"("value":0.8)"},
      {colourA, R"("value":[0.0,0.0,0.0,0.0])"},
      {R"({"do":"get","path":"Keyboard","component":"ManageKeyboard","field":"dicoLetter"})", R"("value":["A","B"])"},
      {R"({"do":"invoke","path":"Keyboard","component":"ManageKeyboard","method":"letterPress","arg":{"letter":"a","rightLetter":true}})", R"("ok":true)"},
      {colourA, R"("value":[0.0,1.0,0.0,0.0])"},
      {R"({"do":"invoke","path":"Keyboard","component":"ManageKeyboard","method":"letterPress","arg":{"letter":"B","rightLetter":false}})", R"("ok":true)"},
      {colourB, R"("value":[1.0,0.0,0.0,0.0])"},
      {R"({"do":"invoke","path":"Keyboard","component":"ManageKeyboard","method":"letterPress","arg":{"letter":"z","rightLetter":true}})", R"("ok":true)"},
      {R"({"do":"logs"})", R"({"level":"error","text":"Letter doesn't exsit :: Z"})"},
      {R"({"do":"frames","n":6})", R"("ok":true)"},
  });
  Image* a = rt.find("Canvas/KeyA")->getComponent<Image>();
  // Kept as a copy, because the image's own alpha changes with the second press.
  const float flashed = a->color.a;
  EXPECT_GT(flashed, 0.3f);
  EXPECT_GT(rt.find("Canvas/KeyA")->transform().localScale().x, 1.0f) << "the key bounces";
  EXPECT_EQ(rt.find("Canvas/KeyB")->transform().localScale().x, 1.0f) << "NoScale keeps its size";
  script({{R"({"do":"invoke","path":"Canvas/KeyA","component":"LetterUI","method":"Press","arg":true})", R"("ok":true)"},
          {colourA, R"("value":[0.0,1.0,0.0,0.0])"},
          {R"({"do":"frames","n":1})", R"("ok":true)"}});
  // One frame after the restart is compared with six frames after the first press; a flash that
  // merely carried on would not have dropped to under half.
  EXPECT_LT(a->color.a, flashed / 2) << "the flash starts again from transparent";
  script({{R"({"do":"frames","n":30})", R"("ok":true)"}, {colourA, R"("value":[0.0,1.0,0.0,0.0])"}});
  EXPECT_EQ(rt.find("Canvas/KeyA")->transform().localScale().x, 1.0f);
}

}  // namespace
}  // namespace lifespan::testing

namespace lifespan::testing {
namespace {

class KeyboardSceneTest : public DriverScriptTest {
 protected:
  // Loads the keyboard scene from the assets directory instead of a fixture. A fatal failure here
  // keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(rt.loadSceneFile(std::filesystem::path(LIFESPAN_ASSETS_DIR) / "scenes/keyboard.json", true));
  }
};

TEST_F(KeyboardSceneTest, TypedLettersFlashTheirKeysAndMoveThroughTheWord) {
  const std::string word = R"({"do":"get","path":"Canvas/Word","component":"Text","field":"text"})";
  script({
      {R"({"do":"frames","n":1})", R"("ok":true)"},
      {word, R"("value":"LIFESPAN")"},
      {R"({"do":"object","path":"Floor"})", R"("children":["Tile","Tile")"},
      // A real key and a tap on the on-screen key type alike.
      {R"({"do":"frames","n":1,"key":"L"})", R"("ok":true)"},
      {R"({"do":"get","path":"Canvas/Keyboard/KeyL/Flash","component":"Image","field":"color"})", R"("value":[0.0,1.0,0.0,)"},
      {R"({"do":"click","path":"Canvas/Keyboard/KeyQ"})", R"("clicked":true)"},
      {R"({"do":"get","path":"Canvas/Keyboard/KeyQ/Flash","component":"Image","field":"color"})", R"("value":[1.0,0.0,0.0,)"},
      {R"({"do":"click","path":"Canvas/Keyboard/KeyI"})", R"("clicked":true)"},
      {word, R"("value":"[LI]FESPAN")"},
  });
  EXPECT_EQ(rt.find("Floor")->transform().childCount(), 25);
}

}  // namespace
}  // namespace lifespan::testing
