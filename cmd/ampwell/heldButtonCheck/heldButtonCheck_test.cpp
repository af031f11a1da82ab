/*
 * Plays timelines of clock moves and edges against a check that watches Up and Right with a 5 s
 * minimum.
 */
#include "cmd/ampwell/heldButtonCheck/heldButtonCheck.hpp"
#include "internal/testsupport/fakeClock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace heldButtonCheck {
namespace {

using namespace std::chrono_literals;
using buttons::ID;
using inputs::Direction;

// A press is a falling edge and a release is a rising one.
constexpr auto kPress = Direction::Falling;
constexpr auto kRelease = Direction::Rising;

TEST(HeldButtonCheck, Timeline) {
  // Each step moves the clock, plays an edge (if any) and checks the answer.
  struct Step {
    helpers::Duration advance;
    std::optional<inputs::Event> edge;
    bool held;
  };
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  // The event's third field is left at its default.
  const auto ev = [](Direction d, ID id) { return inputs::Event{d, id, {}}; };
  const std::vector<Case> cases = {
      {"nothing pressed", {{0s, {}, false}, {10s, {}, false}}},
      {"Up alone never counts", {{0s, ev(kPress, ID::Up), false}, {10s, {}, false}}},
      {"time counts from the later press",
       {{0s, ev(kPress, ID::Up), false},
        {2s, ev(kPress, ID::Right), false},
        {4s, {}, false},  // 6 s after Up, 4 s after Right
        {1s, {}, true},   // 5 s after Right
        {1s, ev(kRelease, ID::Up), false},
        {1s, ev(kPress, ID::Up), false},  // restarts the time
        {4900ms, {}, false},
        {100ms, {}, true},
        {0s, ev(kRelease, ID::Right), false}}},
      {"another button joins the set",
       {{0s, ev(kPress, ID::Up), false},
        {0s, ev(kPress, ID::Right), false},
        {1s, ev(kPress, ID::Ok), false},
        {1s, ev(kRelease, ID::Ok), false},
        {10s, {}, false}}},
      {"other directions change nothing",
       {{0s, ev(kPress, ID::Up), false},
        {0s, ev(kPress, ID::Right), false},
        {5s, ev(static_cast<Direction>(0), ID::Right), true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FakeClock clock;
    // Each case starts with a fresh clock and a fresh check, both buttons up.
    HeldButtonCheck check({{ID::Up, false}, {ID::Right, false}}, 5s, clock);
    int i = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(i++);
      // The clock moves before the edge, so the edge is stamped at the advanced time; 4900 ms then
      // 100 ms after the re-press reaches exactly 5 s.
      clock.Advance(s.advance);
      if (s.edge) {
        check.PressEvent(*s.edge);
      }
      EXPECT_EQ(check.HeldForMinimumTime(), s.held);
    }
  }
}

// Even a zero minimum gives false when no buttons are watched.
TEST(HeldButtonCheck, EmptySetIsNeverHeld) {
  testsupport::FakeClock clock;
  HeldButtonCheck check({}, 0s, clock);
  EXPECT_FALSE(check.HeldForMinimumTime());
}

}  // namespace
}  // namespace heldButtonCheck
