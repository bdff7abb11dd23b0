/*
 * Raises events whose handlers are re-added, removed or disconnected and checks which ones run,
 * and in what order.
 */
#include "platform/core/event.h"

#include <gtest/gtest.h>

#include <string>

namespace lifespan {
namespace {

TEST(EventTest, KeyedHandlersRegisterOnceAndMoveToTheEnd) {
  Event<> e;
  std::string order;
  HandlerKey h1{nullptr, "h1"}, h2{nullptr, "h2"};
  e.add(h1, [&] { order += "1"; });
  e.add(h2, [&] { order += "2"; });
  e.add(h1, [&] { order += "1"; });
  e.raise();
  EXPECT_EQ(order, "21");
  e.add(h1, [&] { order += "1"; });
  e.remove(h1);
  order.clear();
  e.raise();
  EXPECT_EQ(order, "2");
}

TEST(EventTest, HandlerRemovedDuringRaiseIsSkipped) {
  Event<> e;
  int second = 0;
  Connection c2;
  // The first handler disconnects the second while the raise is under way, so the second must not
  // run even though it was subscribed beforehand.
  Connection c1 = e.subscribe([&] { c2.disconnect(); });
  c2 = e.subscribe([&] { ++second; });
  e.raise();
  EXPECT_EQ(second, 0);
}

}  // namespace
}  // namespace lifespan
