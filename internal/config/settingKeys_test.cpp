// The keys of one channel or network: built from a setting's key and a name, and the name
// read back only from a key of that setting.
#include "internal/config/tpconfig/settingKeys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace tpconfig::keys {
namespace {

TEST(SettingKeys, NamedKeysAndTheirNames) {
  EXPECT_EQ(Named(kAlarmTrigLev, "NO2"), "dAlarmTrigLev-NO2");
  EXPECT_EQ(Named(kSpan, ""), "dSpan-");
  const struct {
    std::string_view key, named;
    std::optional<std::string_view> name;
  } cases[] = {
      {kSpan, "dSpan-NO2", "NO2"},
      {kSpan, "dSpan-", ""},                // the name may be empty
      {kSpan, "dSpan-a-b", "a-b"},          // only the first "-" separates
      {kSpan, "dSpan", std::nullopt},       // the key itself has no name
      {kSpan, "dSpanX", std::nullopt},      // another key that starts the same
      {kSpan, "xdSpan-NO2", std::nullopt},  // the key not at the start
      {kWifiSelectNetworks, "dSpan-NO2", std::nullopt},
      {kWifiSelectNetworks, "aWifiSelectNetworks-My Net", "My Net"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NameIn(c.key, c.named), c.name) << c.key << " " << c.named;
    if (c.name) {
      EXPECT_EQ(Named(c.key, *c.name), c.named);
    }
  }
}

}  // namespace
}  // namespace tpconfig::keys
