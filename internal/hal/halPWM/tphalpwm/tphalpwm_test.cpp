/*
 * Checks the names of both channels and the "?" fallback for values outside the enum.
 */
#include "internal/hal/halPWM/tphalpwm/tphalpwm.hpp"

#include <gtest/gtest.h>

#include "vorrel/helpers/text.hpp"

namespace tphalpwm {
namespace {

TEST(PWMChannel, Texts) {
  const struct {
    int value;
    const char* text;
  } cases[] = {{0, "Speaker"}, {1, "LCD-Backlight"}, {2, "?"}, {-1, "?"}};
  for (const auto& c : cases) {
    EXPECT_EQ(helpers::TextOf(static_cast<PWMChannel>(c.value)), c.text) << c.value;
  }
}

}  // namespace
}  // namespace tphalpwm
