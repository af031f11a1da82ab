// The texts the sensor screens share.
#include "internal/ui/display/screens/sensorText.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "internal/sensor/tpsensor/tpsensor.hpp"

namespace screens {
namespace {

TEST(SensorText, FixedDecimalsWithTheSystemsTextsForNonFiniteValues) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct {
    double value;
    int decimals;
    std::string text;
  } cases[] = {
      {12.345f, 1, "12.3"},
      {12.345f, 0, "12"},
      {0.035, 3, "0.035"},
      {123, 0, "123"},
      {-0.001, 2, "-0.00"},
      {12.7, -1, "13"},              // no negative count
      {1.0 / 3, 40, "0.333333333"},  // at most kMaxDecimals
      {std::numeric_limits<float>::quiet_NaN(), 2, "NaN"},
      {kInf, 2, "+Inf"},
      {-kInf, 0, "-Inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixedText(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
  }
  // The largest float in full, without a crash.
  EXPECT_EQ(FixedText(std::numeric_limits<float>::max(), kMaxDecimals).size(), 39u + 1 + 9);
  EXPECT_EQ(FixedText(-std::numeric_limits<double>::max(), 2).size(), 1u + 309 + 1 + 2);
}

TEST(SensorText, WaitingForTheFirstReadingIsRecognisedByIdentity) {
  EXPECT_TRUE(WaitingForFirstReading(tpsensor::ErrNoValuesYet));
  EXPECT_TRUE(WaitingForFirstReading(helpers::Wrap(tpsensor::ErrNoValuesYet, "channel NO2")));
  // An error made with the same message is not recognised: only the sentinel itself, or a wrap of
  // it, counts.
  EXPECT_FALSE(WaitingForFirstReading(helpers::Error::New("No values from head yet")));
  EXPECT_FALSE(WaitingForFirstReading(tpsensor::ErrSensorNotConnected));
  EXPECT_FALSE(WaitingForFirstReading(helpers::Error{}));
}

}  // namespace
}  // namespace screens
