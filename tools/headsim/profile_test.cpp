/*
 * Unit tests for profile reading. The sample profiles are loaded and spot-checked, a minimal
 * profile checks the defaults and shorthand forms, and a table of malformed profiles checks each
 * error message. Messages are compared only by prefix, so parser text after the checked part may
 * change without breaking the test.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/headsim/profile.hpp"

namespace headsim {
namespace {

// HEADSIM_PROFILE_DIR comes from the build as a string literal naming the directory of sample
// profiles.
std::string profileFile(const char* name) {
  return std::string(HEADSIM_PROFILE_DIR) + "/" + name;
}

TEST(Profile, SampleProfiles) {
  auto gas = LoadProfile(profileFile("legacy-gas.json"));
  ASSERT_TRUE(gas) << gas.error().Message();
  EXPECT_EQ(gas->Protocols, std::vector<Protocol>{Protocol::Legacy});
  ASSERT_EQ(gas->Channels.size(), 3u);
  EXPECT_EQ(gas->Channels[0].RawName, "CO2");
  EXPECT_EQ(gas->Channels[0].Source.Type, ValueSource::Kind::Ramp);
  EXPECT_EQ(gas->Channels[1].Source.Values.size(), 4u);
  EXPECT_EQ(gas->Channels[2].Source.Value, 0.021);
  EXPECT_EQ(gas->Id.LegacyName, "GAS3");
  // The default would derive "GAS32", so this value shows the file's swapIdentity overriding the
  // derived legacy name.
  EXPECT_EQ(gas->SwapId.LegacyName, "GAS3-B");
  EXPECT_FLOAT_EQ(gas->Params.HTR, 4.2f);
  EXPECT_EQ(gas->WarmUp, std::chrono::seconds(20));

  auto pm = LoadProfile(profileFile("framed-pm.json"));
  ASSERT_TRUE(pm) << pm.error().Message();
  EXPECT_TRUE(pm->Speaks(Protocol::Framed));
  EXPECT_TRUE(pm->Speaks(Protocol::Legacy));
  EXPECT_EQ(pm->Id.ProductType, SensorType::CUBIC_PM);
  EXPECT_EQ(pm->Id.Serial, "PM-000123");
  EXPECT_EQ(pm->Id.Minor, 4);
  EXPECT_EQ(pm->SwapId.Serial, "PM-000999");
  EXPECT_EQ(pm->SwapId.Name, "PM head");  // unnamed fields are the first identity's
  ASSERT_EQ(pm->Channels.size(), 4u);
  EXPECT_EQ(pm->Channels[1].RawName, "PM2.5");
  EXPECT_EQ(pm->Channels[1].Unit, SensorUnit::MG_M3);
  EXPECT_EQ(pm->Channels[3].Type, ChannelType::PM);
  EXPECT_TRUE(pm->Fan.Present);
  EXPECT_TRUE(pm->Fan.Settable);
  EXPECT_EQ(pm->Fan.SpeedHz, 100u);
  EXPECT_EQ(pm->Status.RunningTime, 3600u);

  // The hostile head of the host run's log check: its texts hold the control bytes as such.
  auto hostile = LoadProfile(profileFile("hostile.json"));
  ASSERT_TRUE(hostile) << hostile.error().Message();
  ASSERT_EQ(hostile->Channels.size(), 3u);
  // Escapes in the JSON strings must come back as the raw bytes, not as escaped text.
  EXPECT_EQ(hostile->Channels[0].RawName,
            "PM\x7f\xc2\x9b[31m\x1b[2J\r\nFORGED level=error msg=x\a");
  EXPECT_EQ(hostile->Id.LegacyName, "\x1b\r\n\a\x7f\xc2\x9b");
}

TEST(Profile, DefaultsAndShortForms) {
  // Covers the bare-number value, the default display name, the derived swap identity, and the
  // Gain link when no parameters member is given.
  auto p = ParseProfile(R"({"identity": {"serial": "S1", "legacyName": "ABCDEFG"},
                            "channels": [{"rawName": "T", "value": 21.5,
                                          "userSpan": {"gain": 1.5}}]})");
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_EQ(p->Protocols, std::vector<Protocol>{Protocol::Legacy});
  EXPECT_EQ(p->Channels[0].DisplayName, "T");
  EXPECT_EQ(p->Channels[0].Source.Value, 21.5);
  EXPECT_EQ(p->SwapId.Serial, "S1-2");
  // "ABCDEFG" keeps its first six bytes, then "2" is appended.
  EXPECT_EQ(p->SwapId.LegacyName, "ABCDEF2");
  EXPECT_FALSE(p->Fan.Present);
  EXPECT_FLOAT_EQ(p->Params.Gain, 1.5f);  // the legacy Gain is the first channel's span
  // The ten-second default from the header applies when zeroCalibration is absent.
  EXPECT_EQ(p->ZeroCalibration, std::chrono::seconds(10));
}

TEST(Profile, Errors) {
  // Each case's expected text is the first error met in reading order, and only the start of the
  // message.
  const struct {
    const char* json;
    const char* want;
  } cases[] = {
      {"{", "profile is not JSON"},
      {"[]", "profile: not an object"},
      {"{}", "profile: channels: needs a non-empty array"},
      {R"({"channels": [{}]})", "profile: channels[0]: needs a string \"rawName\""},
      {R"({"channels": [{"rawName": "A", "unit": "FURLONG"}]})",
       "profile: channels[0].unit: unknown value \"FURLONG\""},
      {R"({"channels": [{"rawName": "A", "value": {"ramp": {"start": 1}}}]})",
       "profile: channels[0].value.ramp: needs a number \"step\""},
      {R"({"channels": [{"rawName": "A", "value": {"list": []}}]})",
       "profile: channels[0].value.list: needs a non-empty array of numbers"},
      {R"({"channels": [{"rawName": "A"}], "protocols": ["morse"]})",
       "profile: protocols[0]: unknown protocol \"morse\" (legacy or framed)"},
      {R"({"channels": [{"rawName": "A"}], "zeroCalibration": "10"})",
       "profile: zeroCalibration: time: missing unit in duration \"10\""},
      {R"({"channels": [{"rawName": "A"}], "identity": {"legacyVersion": 300}})",
       "profile: identity.legacyVersion: out of range"},
      {R"({"channels": [{"rawName": "A"}], "status": {"sleepy": true}})",
       "profile: status: unknown member \"sleepy\""},
      {R"({"channels": [{"rawName": "A"}], "fan": {"speed": 3}})",
       "profile: fan: unknown member \"speed\""},
  };
  for (const auto& c : cases) {
    auto p = ParseProfile(c.json);
    ASSERT_FALSE(p) << c.json;
    // Prefix compare: the JSON parser's detail after "profile is not JSON" and any text past the
    // listed part are not pinned.
    EXPECT_EQ(p.error().Message().substr(0, std::string(c.want).size()), c.want) << c.json;
  }
  // A missing file fails at open, before any parsing, and the message carries the path and the
  // errno text.
  auto missing = LoadProfile("/nonexistent/headsim.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "open /nonexistent/headsim.json: no such file or directory");
}

}  // namespace
}  // namespace headsim
