/*
 * Checks the texts of every ID value from 0 to 8, of out-of-range values 9 and -1, and of both
 * Actions and an undefined value 2, expecting helpers::TextOf to give the String texts.
 */
#include "internal/domain/buttons/buttons.hpp"

#include <gtest/gtest.h>

#include "vorrel/helpers/text.hpp"

namespace buttons {
namespace {

TEST(ButtonID, Texts) {
  const struct {
    int value;
    const char* text;
    const char* name;
  } cases[] = {
      {0, "Pwr/sw1", "Pwr"},   {1, "Up/sw2", "Up"},     {2, "Right/sw3", "Right"},
      {3, "Down/sw4", "Down"}, {4, "Left/sw5", "Left"}, {5, "Ok/sw6", "Ok"},
      {6, "sw?", ""},          {7, "None", ""},         {8, "PwrLatch/u309", "PwrLatch"},
      {9, "sw?", ""},          {-1, "sw?", ""},
  };
  for (const auto& c : cases) {
    // Casting from int lets out-of-range IDs reach the bounds check in namesOf.
    const auto id = static_cast<ID>(c.value);
    EXPECT_EQ(helpers::TextOf(id), c.text) << c.value;
    EXPECT_EQ(String2(id), c.name) << c.value;
  }
}

TEST(ButtonAction, Texts) {
  EXPECT_EQ(helpers::TextOf(Action::Press), "press");
  EXPECT_EQ(helpers::TextOf(Action::Release), "release");
  EXPECT_EQ(helpers::TextOf(static_cast<Action>(2)), "?");
}

}  // namespace
}  // namespace buttons
