/*
 * Checks the names of the three results, and that the out-of-range values 3 and -1, cast into the
 * enum, give empty text.
 */
#include "internal/domain/wifi/wifi.hpp"

#include <gtest/gtest.h>

#include "vorrel/helpers/text.hpp"

namespace wifi {
namespace {

TEST(ConnectionResult, Texts) {
  const struct {
    int value;
    const char* text;
  } cases[] = {{0, "pending"}, {1, "unsuccessful"}, {2, "successful"}, {3, ""}, {-1, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(helpers::TextOf(static_cast<ConnectionResult>(c.value)), c.text) << c.value;
  }
}

}  // namespace
}  // namespace wifi
