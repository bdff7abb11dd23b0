/*
 * Registers recording handlers on the loop manager's phases, runs whole frames and compares what
 * was raised with the expected list. Each handler pushes its name into the fixture's trace, so the
 * trace holds both the order and the number of calls. One test covers the order of the phases
 * across two frames. The parameterised one plays add and remove steps on a single phase and then
 * checks what is left.
 */
#include "game/game_loop_manager.h"

#include <gtest/gtest.h>

#include "support/runtime_test.h"

namespace lifespan {
namespace {

class GameLoopManagerTest : public testing::RuntimeTest {
 protected:
  std::vector<std::string> trace;
  std::function<void()> note(std::string what) {
    return [this, what] { trace.push_back(what); };
  }
};

TEST_F(GameLoopManagerTest, PhasesAreRaisedInFrameOrder) {
  GameLoopManager& m = *GameLoopManager::Instance();
  const HandlerKey key{this, "trace"};
  // Handlers are added in exactly the reverse of the expected order, so registration order cannot
  // make the trace match by chance.
  m.LateGameLoop().add(key, note("Late"));
  m.ManagerLoop().add(key, note("Manager"));
  m.SecondGameLoop().add(key, note("Second"));
  m.GameLoop().add(key, note("Game"));
  m.FixedGameLoop().add(key, note("Fixed"));
  m.StartLoop_2().add(key, note("Start2"));
  m.StartLoop_1().add(key, note("Start1"));

  // One physics step per frame.
  frames(2, rt.time().fixedDeltaTime);
  // The two start phases show up once although two frames run; the other five repeat in each
  // frame.
  EXPECT_EQ(trace, (std::vector<std::string>{"Start1", "Start2", "Fixed", "Game", "Second", "Manager", "Late",
                                             "Fixed", "Game", "Second", "Manager", "Late"}));
}

struct HandlerCase {
  const char* name;
  std::vector<std::pair<char, std::string>> steps;  // '+' adds, '-' removes a handler
  std::vector<std::string> raised;
};
void PrintTo(const HandlerCase& c, std::ostream* os) { *os << c.name; }

class LoopHandlerTest : public GameLoopManagerTest, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(LoopHandlerTest, EachHandlerIsRegisteredAtMostOnce) {
  LoopEvent& loop = GameLoopManager::Instance()->GameLoop();
  for (auto& [op, handler] : GetParam().steps) {
    HandlerKey key{this, handler};
    if (op == '+') loop.add(key, note(handler));
    else loop.remove(key);
  }
  frames(1);
  EXPECT_EQ(trace, GetParam().raised);
  EXPECT_EQ(loop.count(), GetParam().raised.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoopHandlerTest,
    ::testing::Values(HandlerCase{"AddedTwiceRemovedOnce", {{'+', "h"}, {'+', "h"}, {'-', "h"}}, {}},
                      HandlerCase{"ReAddingMovesToTheEnd", {{'+', "h1"}, {'+', "h2"}, {'+', "h1"}}, {"h2", "h1"}},
                      HandlerCase{"RemovingAnAbsentHandlerChangesNothing", {{'+', "h1"}, {'-', "h2"}}, {"h1"}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace lifespan
