// Fingers from a touch screen or a mouse, as the window reports them between frames.
#include <gtest/gtest.h>

#include "platform/core/screen.h"
#include "platform/input/input.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

// Copies what the game would read, right after input has started the frame.
struct FingerProbe : System {
  // Places the probe in the frame order, so that what it copies includes the events already
  // gathered for this frame.
  static constexpr int kOrder = 5;
  explicit FingerProbe(Runtime& r) : rt(r) {}
  void beginFrame() override {
    if (out) *out = rt.system<Input>().fingers();
  }
  Runtime& rt;
  // Null except while nextFrame runs, so frames run for other reasons copy nothing.
  std::vector<Finger>* out = nullptr;
};

class FingersTest : public testing::RuntimeTest {
 protected:
  Input& in() { return rt.system<Input>(); }
  // The fingers the game sees during the next frame.
  std::vector<Finger> nextFrame() {
    std::vector<Finger> seen;
    rt.system<FingerProbe>().out = &seen;
    frames(1);
    // The probe holds a raw pointer to the local above, so it must be cleared before returning, or
    // a later frame would write into a dead vector.
    rt.system<FingerProbe>().out = nullptr;
    return seen;
  }
};

TEST_F(FingersTest, AFingerGoesDownMovesAndLiftsOverFrames) {
  Screen::setSize(500, 1000);
  struct Step {
    const char* what;
    void (*act)(Input&);
    int count;
    FingerPhase phase;
    float dx;
  };
  // The rows are one continuous story on the same Input, so their order matters. Each row starts
  // from where the last one left the finger: lifting at x 100 after 150 gives -50 of 500 pixels,
  // reported with Ended.
  const Step steps[] = {
      {"down", [](Input& i) { i.fingerDown(7, {100, 300}, false); }, 1, FingerPhase::Began, 0},
      {"held still", [](Input&) {}, 1, FingerPhase::Stationary, 0},
      {"moved a tenth of the width in two events",
       [](Input& i) {
         // Both moves fall in one frame and add up: 25 + 25 = 50 pixels of 500, a tenth of the
         // width.
         i.fingerMove(7, {125, 300});
         i.fingerMove(7, {150, 310});
       },
       1, FingerPhase::Moved, 0.1f * Input::kDragUnitsPerScreenWidth},
      {"lifted after moving back", [](Input& i) { i.fingerUp(7, {100, 310}); }, 1, FingerPhase::Ended,
       -0.1f * Input::kDragUnitsPerScreenWidth},
      {"gone", [](Input&) {}, 0, FingerPhase::Ended, 0},
      {"a tap between two frames still shows",
       [](Input& i) {
         i.fingerDown(8, {10, 10}, false);
         i.fingerUp(8, {10, 10});
       },
       1, FingerPhase::Ended, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act(in());
    std::vector<Finger> f = nextFrame();
    ASSERT_EQ(int(f.size()), s.count);
    // With no finger there is no f[0] to read; the phase and dx in such a row are fillers.
    if (s.count == 0) continue;
    EXPECT_EQ(f[0].phase, s.phase);
    EXPECT_FLOAT_EQ(f[0].scaledDelta.x, s.dx);
  }
  EXPECT_TRUE(in().heldFingers().empty());
}

TEST_F(FingersTest, TheSameGestureSteersTheSameOnAnyScreen) {
  // A quarter of the width is 135 pixels at 540 and 540 pixels at 2160, yet the scaled drag has to
  // be equal.
  for (int width : {540, 1080, 2160}) {
    Screen::setSize(width, width * 2);
    in().fingerDown(1, {0, 0}, false);
    nextFrame();
    in().fingerMove(1, {float(width) * 0.25f, 0});
    std::vector<Finger> f = nextFrame();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_FLOAT_EQ(f[0].scaledDelta.x, 0.25f * Input::kDragUnitsPerScreenWidth) << width;
    EXPECT_FLOAT_EQ(in().scaledHorizontalDrag(), 0) << "the frame is over";
    // Lifting and running a frame retires finger 1. Otherwise the next width's down would count as
    // a move of a finger still held.
    in().fingerUp(1, {float(width) * 0.25f, 0});
    nextFrame();
  }
}

TEST_F(FingersTest, FingersKeepWhereTheyBeganAndCancelTogether) {
  in().fingerDown(1, {5, 5}, true);
  in().fingerDown(2, {50, 50}, false);
  in().fingerDown(1, {6, 5}, false);  // a repeated down is a move, not a new finger
  in().setDrag(0.5f);                 // the driver's finger joins them
  std::vector<Finger> f = nextFrame();
  ASSERT_EQ(f.size(), 3u);
  // The finger made by setDrag has id 0 and comes first, ahead of the touches in the order they
  // went down.
  EXPECT_EQ(f[0].id, 0);
  EXPECT_FLOAT_EQ(f[0].scaledDelta.x, 0.5f);
  EXPECT_TRUE(f[1].beganOverUi);
  EXPECT_EQ(f[1].startPosition, Vec2(5, 5));
  EXPECT_EQ(f[1].screenPosition, Vec2(6, 5));
  EXPECT_FALSE(f[2].beganOverUi);

  in().cancelFingers();
  in().fingerMove(2, {90, 50});  // too late: it was cancelled
  f = nextFrame();
  // Two of the three fingers come back, as Canceled and without movement, for a single frame; the
  // frame after that is empty.
  ASSERT_EQ(f.size(), 2u);
  for (const Finger& g : f) {
    EXPECT_EQ(g.phase, FingerPhase::Canceled);
    EXPECT_FLOAT_EQ(g.scaledDelta.x, 0);
  }
  EXPECT_TRUE(nextFrame().empty());
}

}  // namespace
}  // namespace lifespan
