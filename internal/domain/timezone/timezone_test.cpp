/*
 * Table-driven checks of FormatOffset's sign and clock text across several layouts, including wrap
 * past a day and the extreme durations.
 */
#include "internal/domain/timezone/timezone.hpp"

#include <gtest/gtest.h>

#include "vorrel/helpers/text.hpp"

namespace domain::timezone {
namespace {

using namespace std::chrono_literals;

TEST(FormatOffset, SignAndClockTime) {
  const struct {
    helpers::Duration offset;
    const char* layout;
    const char* text;
  } cases[] = {
      {5h + 30min, "15:04", "+05:30"},
      {-3h, "15:04", "-03:00"},
      {0ns, "15:04", "+00:00"},
      {12h + 45min, "15:04", "+12:45"},
      {-(9h + 30min), "15:04", "-09:30"},
      {14h, "1504", "+1400"},
      {-(3h + 25min + 7s), "15:04:05", "-03:25:07"},
      {5h, "3:04PM", "+5:00AM"},
      // Past a day the clock wraps; the largest magnitudes must not overflow.
      {25h, "15:04", "+01:00"},
      {helpers::Duration::max(), "15:04", "+23:47"},
      {helpers::Duration::min(), "15:04", "-23:47"},
  };
  // FormatOffset formats Duration::min as Duration::max, so the two extremes show the same clock
  // time 23:47 with opposite signs, and 25h wraps to 01:00.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatOffset(c.offset, c.layout), c.text) << helpers::TextOf(c.offset);
  }
}

}  // namespace
}  // namespace domain::timezone
