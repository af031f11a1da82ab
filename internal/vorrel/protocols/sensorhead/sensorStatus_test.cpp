/*
 * Checks that SensorStatus::String writes one letter per set flag in field order, and nothing when
 * no flag is set, and that helpers::TextOf gives the same text.
 */
#include "internal/vorrel/protocols/sensorhead/sensorStatus.hpp"

#include <gtest/gtest.h>

#include "vorrel/helpers/text.hpp"

namespace sensorhead {
namespace {

TEST(SensorStatus, LettersOfSetFlagsInFieldOrder) {
  // The last case sets all six flags by position, so it depends on the field order.
  const struct {
    SensorStatus status;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{.IsSensorFailed = true}, "f"},
      {{.IsSensorAging = true}, "a"},
      {{.IsWarmingUp = true}, "w"},
      {{.IsZeroCalibration = true}, "z"},
      {{.IsCalibration = true}, "c"},
      {{.IsStandby = true}, "s"},
      {{.IsSensorAging = true, .IsStandby = true}, "as"},
      {{true, true, true, true, true, true}, "fawzcs"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.status.String(), c.text);
    EXPECT_EQ(helpers::TextOf(c.status), c.text);
  }
}

}  // namespace
}  // namespace sensorhead
