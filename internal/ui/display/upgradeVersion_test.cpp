// The version comparison of the upgrade question: cutting a suffix, the value of a version
// text and the action the question offers.
#include "internal/ui/display/upgradeVersion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace display {
namespace {

TEST(UpgradeVersion, CutAtTheFirstDashUnlessItLeads) {
  struct Case {
    std::string text, cut;
  };
  const std::vector<Case> cases = {
      {"2.1.0-rc3", "2.1.0"},
      {"v1.3.0-12-gabc", "v1.3.0"},
      {"-rc1", "-rc1"},
      {"2.1.0", "2.1.0"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cutVersion(c.text), c.cut) << c.text;
  }
}

TEST(UpgradeVersion, ValueHasThreeDigitsPerPart) {
  struct Case {
    std::string text;
    std::int64_t value;
  };
  const std::vector<Case> cases = {
      {"2.1.10", 2'001'010'000},
      {"v3", 3'000'000'000},                         // the letter is skipped; missing parts are 0
      {"2.1500", 2'999'000'000},                     // a part is held at 999
      {"2.99999999999999999999999", 2'999'000'000},  // however long
      {"1.2.3.4.5", 1'002'003'004},                  // only four parts count
      {"1.x.3", 1'000'003'000},                      // a part that is not a number is 0
      {"1..3", 1'000'003'000},
      {"version", 0},  // no digits: kept whole, not a number
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(versionValue(c.text), c.value) << c.text;
  }
}

TEST(UpgradeVersion, ActionComparesTheCutValues) {
  struct Case {
    std::string current, next, action;
  };
  const std::vector<Case> cases = {
      {"2.1.0-rc3", "2.1.0", "Reinstall"},  // both cut to 2.1.0
      {"2.9.9", "v3", "Upgrade"},          {"v1.3.0", "1.2.9", "DOWN-GRADE"},
      {"2.999", "2.1500", "Reinstall"},  // 1500 counts as 999
      {"2.1.9", "2.1.10", "Upgrade"},    // by number, not by text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(upgradeAction(c.current, c.next), c.action) << c.current << " → " << c.next;
  }
}

}  // namespace
}  // namespace display
