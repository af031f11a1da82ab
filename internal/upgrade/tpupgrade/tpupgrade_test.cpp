/*
 * Checks the text forms of the installer's progress types: states 0 to 7 each have their own text,
 * and any other value, such as 8 or -1, reads "Undefined State"; a progress record prints its four
 * fields in a fixed order.
 */
#include "internal/upgrade/tpupgrade/tpupgrade.hpp"

#include <gtest/gtest.h>

#include "vorrel/helpers/text.hpp"

namespace tpupgrade {
namespace {

TEST(UpgradeState, Texts) {
  const struct {
    int value;
    const char* text;
  } cases[] = {
      {0, "Initialising"},    {1, "Initialise Fail"},  {2, "UnknownState"}, {3, "Connecting"},
      {4, "In Progress"},     {5, "Failed"},           {6, "Successful"},   {7, "Done"},
      {8, "Undefined State"}, {-1, "Undefined State"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(helpers::TextOf(static_cast<UpgradeState>(c.value)), c.text) << c.value;
  }
}

TEST(UpgradeProgress, Text) {
  UpgradeProgress p{.UpgradeType = "firmware",
                    .State = UpgradeState::InProgress,
                    .Progress = 40,
                    .Information = "writing rootfs"};
  EXPECT_EQ(helpers::TextOf(p),
            "UpgradeType: 'firmware', State: 'In Progress', Progress: 40, Info: 'writing rootfs'");
  // Fields left out stay empty or default, and the out-of-range state 9 still prints, here through
  // String() directly.
  const UpgradeProgress odd{.State = static_cast<UpgradeState>(9), .Progress = -1};
  EXPECT_EQ(odd.String(), "UpgradeType: '', State: 'Undefined State', Progress: -1, Info: ''");
}

}  // namespace
}  // namespace tpupgrade
