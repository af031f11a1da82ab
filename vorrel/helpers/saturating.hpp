// Instants moved by durations without overflow: deadlines, ticks and cut-offs whose duration
// comes from the configuration or from outside. A plain `now + timeout` with a huge timeout
// wraps round (undefined behaviour; in practice a deadline long past, so every wait ends at
// once); these clamp instead.
//
// The result is the exact sum or difference, clamped to the instants the time point can
// hold: adding Duration::max() gives the latest instant (a deadline that never comes),
// subtracting it the earliest. The duration may be in a coarser unit (seconds, weeks) even
// when its count of the time point's ticks does not fit in 64 bits. Durations with a
// fractional or floating count are refused at compile time.
//
// Pure functions of their arguments; safe from any thread.
#pragma once

#include <chrono>
#include <limits>
#include <ratio>
#include <type_traits>
#include <utility>

namespace helpers {

namespace saturating_detail {

using Wide = __int128;

// Far beyond any 64-bit count, far within 128 bits: sums of one such count and one 64-bit
// count cannot overflow.
inline constexpr Wide kLimit = Wide{1} << 100;

// d as a count of To's ticks, exact within kLimit.
template <typename To, typename Rep, typename Period>
constexpr Wide Ticks(std::chrono::duration<Rep, Period> d) {
  using ratio = std::ratio_divide<Period, typename To::period>;
  static_assert(ratio::den == 1, "the duration must be a whole number of the instant's ticks");
  static_assert(std::is_integral_v<Rep>, "integral counts only");
  Wide out = 0;
  if (__builtin_mul_overflow(static_cast<Wide>(d.count()), static_cast<Wide>(ratio::num), &out) ||
      out > kLimit || out < -kLimit) {
    return std::cmp_less(d.count(), 0) ? -kLimit : kLimit;
  }
  return out;
}

// v clamped to the range of the instant's count.
template <typename Dur>
constexpr Dur Clamped(Wide v) {
  using R = typename Dur::rep;
  static_assert(std::is_integral_v<R> && std::is_signed_v<R>, "signed integral counts only");
  constexpr Wide lo = std::numeric_limits<R>::min();
  constexpr Wide hi = std::numeric_limits<R>::max();
  return Dur{static_cast<R>(v < lo ? lo : (v > hi ? hi : v))};
}

}  // namespace saturating_detail

// t + d, clamped to the range of the time point.
template <typename Clock, typename Dur, typename Rep, typename Period>
constexpr std::chrono::time_point<Clock, Dur> SaturatingAdd(std::chrono::time_point<Clock, Dur> t,
                                                            std::chrono::duration<Rep, Period> d) {
  using namespace saturating_detail;
  return std::chrono::time_point<Clock, Dur>{
      Clamped<Dur>(Wide{t.time_since_epoch().count()} + Ticks<Dur>(d))};
}

// t - d, clamped to the range of the time point.
template <typename Clock, typename Dur, typename Rep, typename Period>
constexpr std::chrono::time_point<Clock, Dur> SaturatingSub(std::chrono::time_point<Clock, Dur> t,
                                                            std::chrono::duration<Rep, Period> d) {
  using namespace saturating_detail;
  return std::chrono::time_point<Clock, Dur>{
      Clamped<Dur>(Wide{t.time_since_epoch().count()} - Ticks<Dur>(d))};
}

}  // namespace helpers
