/*
 * Checks which button a press reaches, how rectangles are laid out, how the screen clips its safe
 * area, and when bad button wiring is refused. The press tests load a fixture whose buttons call
 * operations on a TestReceiver, so its counters show which button fired. Presses enter either
 * straight through UiEvents or through Input, by pointer position or by object. The last two tests
 * build their own runtime and do not use the fixture.
 */
#include <gtest/gtest.h>

#include "platform/core/registry.h"
#include "platform/input/input.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_events.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

// Counts the calls that buttons make on it. HitWith adds a different amount for each button (1 for
// Back, 10 for Front, 100 for the panel's button), so the total alone tells which one was pressed.
class TestReceiver : public Component {
 public:
  int total = 0;
  int hits = 0;
  static void bind(ClassBuilder<TestReceiver>& b) {
    // One operation takes no argument and the other takes an int, so the wiring test can try both
    // a surplus argument and one of the wrong type.
    b.op("Hit", [](TestReceiver& r) { ++r.hits; }).op("HitWith", [](TestReceiver& r, int n) { r.total += n; });
  }
};
// Registration lets scene text create the component by the type name "TestReceiver" and lets wired
// calls find its operations.
LIFESPAN_COMPONENT(TestReceiver)

class ScreenLayerTest : public testing::RuntimeTest {
 protected:
  void SetUp() override {
    auto r = loadSceneFromFile(rt, testing::fixture("ui/buttons.json"));
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use receiver
    // without checking it.
    ASSERT_TRUE(r.ok) << r.error;
    receiver = rt.find("Receiver")->getComponent<TestReceiver>();
  }
  // The path must name an object in the fixture, since the result of find is used unchecked.
  Button* button(const char* path) { return rt.find(path)->getComponent<Button>(); }
  TestReceiver* receiver = nullptr;
};

TEST_F(ScreenLayerTest, PressesGoToTheTopmostElementUnderThePointer) {
  UiEvents& ui = rt.system<UiEvents>();
  struct Case {
    Vec2 point;
    // A single press of Front changes both counters, which shows that one button can make several
    // calls.
    int total, hits;
  } cases[] = {
      {{540, 960}, 10, 1},  // the label's image is topmost; its button is Front
      {{100, 1500}, 1, 0},  // only Back is here
      {{540, 100}, 100, 0},  // the panel's button, drawn after Back
  };
  for (auto& c : cases) {
    // Both counters restart for each point, so the expected values stand for one press and not a
    // running sum.
    receiver->total = receiver->hits = 0;
    EXPECT_TRUE(ui.pressAt(c.point));
    EXPECT_EQ(receiver->total, c.total) << c.point.x << "," << c.point.y;
    EXPECT_EQ(receiver->hits, c.hits);
  }
}

TEST_F(ScreenLayerTest, APressReachesOnlyAnActiveInteractableButtonNotBlockedByAGroup) {
  UiEvents& ui = rt.system<UiEvents>();
  auto* group = rt.find("Canvas/Panel")->getComponent<CanvasGroup>();
  // The two group flags differ. Without interactable the group still catches the press and nothing
  // fires; without blocksRaycasts the press falls through to Back, which adds 1.
  group->interactable = false;
  EXPECT_FALSE(ui.pressAt({540, 100})) << "the group stops input";
  EXPECT_EQ(receiver->total, 0);
  group->interactable = true;
  group->blocksRaycasts = false;
  EXPECT_TRUE(ui.pressAt({540, 100})) << "presses pass through to the button behind";
  EXPECT_EQ(receiver->total, 1);
  group->blocksRaycasts = true;

  button("Canvas/Front")->interactable = false;
  EXPECT_FALSE(ui.pressAt({540, 960})) << "the topmost button decides, even when it cannot be pressed";
  // An inactive button no longer takes part, unlike one that is merely not interactable, so the
  // same point now reaches Back.
  rt.find("Canvas/Front")->setActive(false);
  receiver->total = 0;
  EXPECT_TRUE(ui.pressAt({540, 960}));
  EXPECT_EQ(receiver->total, 1);
}

TEST_F(ScreenLayerTest, ThePointerPressesThroughTheFrameLoopAndTheDriverHook) {
  Input& in = rt.system<Input>();
  rt.system<UiEvents>();
  // A pointer press is handled in the next frame, while press on an object acts at once and
  // reports its outcome. The total therefore goes from 10 to 110 with only one frame run.
  in.pressPointer({540, 960});
  frames(1);
  EXPECT_EQ(receiver->total, 10);
  PressOutcome out = in.press(*rt.find("Canvas/Panel/Go"));
  EXPECT_TRUE(out.pressed);
  EXPECT_EQ(receiver->total, 110);
  // Switching off the parent is enough to make the button inside it count as inactive.
  rt.find("Canvas/Panel")->setActive(false);
  out = in.press(*rt.find("Canvas/Panel/Go"));
  EXPECT_FALSE(out.pressed);
  EXPECT_EQ(out.reason, "inactive");
}

TEST_F(ScreenLayerTest, LayoutFollowsAnchorsPivotScalerAndScale) {
  // The size changes after the scene has loaded, so the scale factor has to follow the current
  // screen.
  Screen::setSize(1080, 2400);
  auto* canvas = rt.find("Canvas")->getComponent<Canvas>();
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2400.0f / 1920.0f) << "matches the height";
  auto* front = rt.find("Canvas/Front")->getComponent<RectTransform>();
  Rect r = front->canvasRect();
  EXPECT_FLOAT_EQ(r.width, 200);
  // The scale is 1.25, so the canvas is 1080 / 1.25 = 864 units wide and its middle is 432. Half
  // of the 200 width is taken off, which gives 332.
  EXPECT_FLOAT_EQ(r.x, 1080 / canvas->scaleFactor() / 2 - 100);
  front->setAnchoredPosition({10, -20});
  front->transform().setLocalScale({2, 2, 1});
  r = front->canvasRect();
  EXPECT_FLOAT_EQ(r.width, 400);
  // The button's own scale doubles its width about the centre but not its anchored offset: the
  // centre moves by 10 to 442, not by 20.
  EXPECT_FLOAT_EQ(r.center().x, 1080 / canvas->scaleFactor() / 2 + 10);
  Rect label = rt.find("Canvas/Front/Label")->getComponent<RectTransform>()->canvasRect();
  EXPECT_FLOAT_EQ(label.width, 400) << "children scale with their parent";
  EXPECT_FLOAT_EQ(label.y, r.y);
}

TEST(ScreenTest, SafeAreaDefaultsToTheScreenAndIsClipped) {
  Runtime rt;
  Screen::setSize(1080, 2400);
  EXPECT_EQ(Screen::safeArea(), (Rect{0, 0, 1080, 2400}));
  // The area would end at 100 + 2400 = 2500, past the screen's 2400, so its height is cut to 2300.
  Screen::setSafeArea({0, 100, 1080, 2400});
  EXPECT_EQ(Screen::safeArea(), (Rect{0, 100, 1080, 2300}));
  Log::setEcho(false);
  // A zero width is refused and the previous size stays in force.
  Screen::setSize(0, 5);
  EXPECT_EQ(Screen::width(), 1080);
}

TEST(WiredCallTest, BadWiringIsRefusedWhenTheSceneLoads) {
  Runtime rt;
  Log::setEcho(false);
  struct Case {
    const char* call;
    const char* expected;
  } cases[] = {
      {R"({"target":"R","component":"Nope","method":"Hit"})", "unknown component 'Nope'"},
      {R"({"target":"R","component":"TestReceiver","method":"Miss"})", "has no operation 'Miss'"},
      {R"({"target":"R","component":"TestReceiver","method":"Hit","arg":3})", "takes no argument"},
      {R"({"target":"Gone","component":"TestReceiver","method":"Hit"})", "no object at path 'Gone'"},
      {R"({"target":"R","component":"TestReceiver","method":"HitWith","arg":"x"})", ""},  // argument checked on press
  };
  for (auto& c : cases) {
    // Builds a scene with one object that holds both the receiver and a button wired with the call
    // under test.
    std::string text = std::string(R"({"objects":[{"name":"R","components":[{"type":"TestReceiver"},{"type":"Button","onClick":[)") +
                       c.call + "]}]}]}";
    auto r = loadSceneFromText(rt, text, "inline");
    // This branch is for wiring that loads although its argument has the wrong type. Press still
    // returns true, and the mismatch appears only as a logged error naming the button and the
    // operation.
    if (*c.expected == 0) {
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_TRUE(rt.find("R")->getComponent<Button>()->Press());
      EXPECT_TRUE(Log::contains(LogLevel::Error, "Button 'R': operation HitWith: argument: expected an integer"));
    } else {
      EXPECT_FALSE(r.ok);
      EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
    }
  }
}

}  // namespace
}  // namespace lifespan
