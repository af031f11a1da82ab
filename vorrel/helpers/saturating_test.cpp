/*
 * Checks SaturatingAdd and SaturatingSub on steady-clock instants built from nanosecond counts.
 * The cases cover exact sums at both ends of the 64-bit range, clamping one tick past them, coarse
 * units whose nanosecond count overflows 64 bits, and compile-time use.
 */
#include "vorrel/helpers/saturating.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace helpers {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock::time_point;
using Ns = std::chrono::nanoseconds;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The instant is given as its nanosecond count since the clock's epoch, so expected results are
// plain integers.
Steady steadyAt(std::int64_t ns) {
  return Steady{Ns{ns}};
}

// In "min from a boot-time instant", 1'000'000'000 minus a kMin-tick duration lies past kMax, so
// it clamps to kMax. In "max instant, max", kMax minus kMax is exactly 0, so only results out of
// range are clamped.
TEST(Saturating, AddAndSubtractNanoseconds) {
  const struct {
    const char* name;
    std::int64_t t;
    Duration d;
    std::int64_t plus;   // t + d
    std::int64_t minus;  // t - d
  } cases[] = {
      {"ordinary", 5'000'000'000, 1s, 6'000'000'000, 4'000'000'000},
      {"zero", 7, Duration::zero(), 7, 7},
      {"max from a boot-time instant", 1'000'000'000, Duration::max(), kMax, 1'000'000'000 - kMax},
      {"min from a boot-time instant", 1'000'000'000, Duration::min(), kMin + 1'000'000'000, kMax},
      {"near max, exact fit", kMax - 10, 10ns, kMax, kMax - 20},
      {"near max, one over", kMax - 10, 11ns, kMax, kMax - 21},
      {"near min, exact fit", kMin + 10, -10ns, kMin, kMin + 20},
      {"near min, one under", kMin + 10, -11ns, kMin, kMin + 21},
      {"negative duration", 1'000, -3'000ns, -2'000, 4'000},
      {"negative instant, max", -1'000, Duration::max(), kMax - 1'000, kMin},
      {"negative instant, min", -1'000, Duration::min(), kMin, kMax - 999},
      {"max instant, max", kMax, Duration::max(), kMax, 0},
      {"min instant, min", kMin, Duration::min(), kMin, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SaturatingAdd(steadyAt(c.t), c.d), steadyAt(c.plus));
    EXPECT_EQ(SaturatingSub(steadyAt(c.t), c.d), steadyAt(c.minus));
  }
}

TEST(Saturating, CoarseUnitsThatDoNotFitInNanoseconds) {
  const Steady t = steadyAt(1'000'000'000);
  EXPECT_EQ(SaturatingAdd(t, std::chrono::seconds{3}), steadyAt(4'000'000'000));
  EXPECT_EQ(SaturatingSub(t, std::chrono::milliseconds{1500}), steadyAt(-500'000'000));
  // 16 000 weeks are more nanoseconds than 64 bits hold.
  EXPECT_EQ(SaturatingAdd(t, std::chrono::weeks{16'000}), steadyAt(kMax));
  EXPECT_EQ(SaturatingSub(t, std::chrono::weeks{16'000}), steadyAt(kMin));
  EXPECT_EQ(SaturatingAdd(t, std::chrono::weeks{-16'000}), steadyAt(kMin));
  // seconds::max() is about 9.2e27 ns, still under Ticks' 2^100 limit, so the sum is exact before
  // it is clamped to kMax.
  EXPECT_EQ(SaturatingAdd(t, std::chrono::seconds::max()), steadyAt(kMax));
  EXPECT_EQ(SaturatingSub(t, std::chrono::seconds::min()), steadyAt(kMax));
  // An int count: -5 s is -5'000'000'000 ns, wider than int, yet 1e9 - 5e9 gives exactly -4e9.
  EXPECT_EQ(SaturatingAdd(t, std::chrono::duration<int>{-5}), steadyAt(-4'000'000'000));
}

TEST(Saturating, WallTimeAndCompileTimeUse) {
  const Time now = Time{std::chrono::seconds{1'700'000'000}};
  EXPECT_EQ(SaturatingSub(now, Duration::min()), Time::max());
  EXPECT_EQ(SaturatingSub(now, 1h), now - 1h);
  static_assert(SaturatingAdd(Steady{}, Duration::max()) == Steady::max());
  // The epoch minus Duration::max() is -kMax, which fits, so nothing clamps to kMin.
  static_assert(SaturatingSub(Steady{}, Duration::max()) == Steady{Ns{-kMax}});
}

}  // namespace
}  // namespace helpers
