#include "internal/wifi/scan.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/platform/commandRunner.hpp"
#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "internal/wifi/commander.hpp"

namespace wifi {
namespace {

using ::testing::ElementsAre;

TEST(UnEscapeData, DecodesTheToolsEscapes) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {R"(my\x20net)", "my net"},
      {R"(\x41\x62)", "Ab"},
      {R"(caf\xc3\xA9)", "caf\xc3\xa9"},      // both cases of hex digits
      {R"(a\x00b)", std::string("a\0b", 3)},  // a zero byte is a byte like any other
      {R"(a\xzzb)", "a\\b"},                  // not hex: the four become one backslash
      {R"(a\x4zb)", "a\\b"},                  // one digit is not enough
      {R"(a\x5c\x41)", "a\\A"},               // a decoded backslash starts nothing
      {R"(end\x4)", R"(end\x4)"},             // too short at the end: copied
      {R"(end\x)", R"(end\x)"},
      {R"(end\)", R"(end\)"},
      {R"(a\n\\b)", R"(a\n\\b)"},  // other backslashes stay
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnEscapeData(c.in), c.want) << c.in;
  }
}

TEST(CurrentSSID, TakesTheRestOfTheFirstSSIDLine) {
  EXPECT_EQ(CurrentSSID("phy#0\n\tInterface wlan0\n\t\tssid Home Net\n\t\ttype managed\n"),
            "Home Net");
  EXPECT_EQ(CurrentSSID("phy#0\n\tInterface wlan0\n\t\ttype managed\n"), "");
  // Any byte but a line break belongs to the name.
  EXPECT_EQ(CurrentSSID("\t\tssid \xff\x01x\n"), "\xff\x01x");
}

std::string resultLine(const std::string& level, const std::string& ssid) {
  return "aa:bb:cc:dd:ee:ff\t2412\t" + level + "\t[WPA2-PSK-CCMP][ESS]\t" + ssid + "\n";
}

TEST(ParseScanResults, KeepsTheStrongestOfEachSSIDStrongestFirst) {
  const std::string out = "bssid / frequency / signal level / flags / ssid\n" +
                          resultLine("-70", "Cafe") + resultLine("-40", "Home") +
                          resultLine("-55", "Cafe") +  // stronger duplicate wins
                          resultLine("-80", "Home") +  // weaker duplicate dropped
                          resultLine("-60", "Office");
  EXPECT_THAT(ParseScanResults(out, "Office"),
              ElementsAre(Network{"Home", -40, false}, Network{"Cafe", -55, false},
                          Network{"Office", -60, true}));
}

TEST(ParseScanResults, SkipsLinesThatAreNotResults) {
  const std::string out =
      "Selected interface 'wlan0'\n"           // no BSSID
      "ab\n"                                   // too short
      "aa:bb:cc:dd:ee:ff\t2412\t-50\tflags\n"  // four fields
      + resultLine("strong", "NotANumber") + resultLine("-5x", "Junk") +
      resultLine("99999999999", "TooBig") + resultLine("-50", "") +
      resultLine("-45", std::string("\0hidden", 7)) + "  " +
      resultLine("-65", "Indented");  // trimmed first
  EXPECT_THAT(ParseScanResults(out, ""), ElementsAre(Network{"Indented", -65, false}));
}

TEST(ParseScanResults, ComparesSSIDsUpToTheirFirstZeroByte) {
  const std::string withZero("Net\0tail", 8);
  const std::string out = resultLine("-70", "Net") + resultLine("-50", withZero);
  // The stronger one is kept whole, bytes as they came.
  EXPECT_THAT(ParseScanResults(out, ""), ElementsAre(Network{withZero, -50, false}));
}

TEST(ParseScanResults, EqualLevelsKeepTheOutputOrder) {
  const std::string out = resultLine("-50", "B") + resultLine("-50", "A") + resultLine("-30", "C") +
                          resultLine("-50", "D");
  EXPECT_THAT(ParseScanResults(out, ""),
              ElementsAre(Network{"C", -30, false}, Network{"B", -50, false},
                          Network{"A", -50, false}, Network{"D", -50, false}));
}

class ScanTest : public ::testing::Test {
 protected:
  testsupport::FakeCommandRunner runner_;
  ExecCommander commander_{runner_};
};

TEST_F(ScanTest, ListsDecodedNetworksAndMarksTheCurrentOne) {
  runner_.On({"iw", "dev"}, platform::CommandResult{"\t\tssid caf\\xc3\\xa9 net\n", 0, {}});
  runner_.On({"wpa_cli", "scan_results"},
             platform::CommandResult{"bssid / frequency / signal level / flags / ssid\n" +
                                         resultLine("-48", R"(caf\xc3\xa9 net)") +
                                         resultLine("-71", R"(tab\x09in\x20name)"),
                                     0,
                                     {}});
  auto networks = NetworkList(commander_);
  ASSERT_TRUE(networks.has_value()) << networks.error().Message();
  // A decoded tab splits the line, as the tool's own separator would.
  EXPECT_THAT(*networks,
              ElementsAre(Network{"caf\xc3\xa9 net", -48, true}, Network{"tab", -71, false}));
  EXPECT_THAT(runner_.CallLines(), ElementsAre("iw dev", "wpa_cli scan_results"));

  auto ssids = SSIDList(commander_);
  ASSERT_TRUE(ssids.has_value());
  EXPECT_THAT(*ssids, ElementsAre("caf\xc3\xa9 net", "tab"));
}

// A Wi-Fi network name holds at most 32 bytes: a line whose SSID decodes to more is
// skipped, whatever its signal, as a broken line is.
TEST_F(ScanTest, SkipsSSIDsLongerThan32BytesAfterDecoding) {
  std::string escaped32;
  for (int i = 0; i < 32; ++i) {
    escaped32 += "\\xc3";
  }
  const std::string longest(32, 'L');
  runner_.On({"iw", "dev"}, platform::CommandResult{"", 0, {}});
  runner_.On({"wpa_cli", "scan_results"},
             platform::CommandResult{resultLine("-70", longest) + resultLine("-30", longest + "!") +
                                         resultLine("-60", escaped32) +
                                         resultLine("-20", escaped32 + "\\xa9") +
                                         resultLine("-10", std::string(1000, 'X')),
                                     0,
                                     {}});
  auto networks = NetworkList(commander_);
  ASSERT_TRUE(networks.has_value()) << networks.error().Message();
  EXPECT_THAT(*networks, ElementsAre(Network{std::string(32, '\xc3'), -60, false},
                                     Network{longest, -70, false}));
}

TEST_F(ScanTest, EveryCommandRunsWithATimeOut) {
  struct RecordingRunner final : platform::CommandRunner {
    std::vector<platform::Command> cmds;
    platform::CommandResult Run(const platform::Command& cmd) override {
      cmds.push_back(cmd);
      return {};
    }
    helpers::Error Start(const platform::Command&) override { return {}; }
  } runner;
  ExecCommander commander(runner);
  ASSERT_TRUE(NetworkList(commander).has_value());
  ASSERT_EQ(runner.cmds.size(), 2u);
  for (const platform::Command& cmd : runner.cmds) {
    EXPECT_EQ(cmd.timeout, std::chrono::milliseconds(kCommandTimeout)) << cmd.argv[0];
  }
}

TEST_F(ScanTest, ACommandFailureGivesNoList) {
  runner_.On({"iw", "dev"}, testsupport::ExitWith(1, "nl80211 not found"));
  auto networks = NetworkList(commander_);
  ASSERT_FALSE(networks.has_value());
  EXPECT_EQ(networks.error().Message(), "'getting current' Err: exit status 1");
  EXPECT_THAT(runner_.CallLines(), ElementsAre("iw dev"));

  runner_.On({"iw", "dev"}, platform::CommandResult{"", 0, {}});
  runner_.On({"wpa_cli"}, testsupport::ExitWith(255, "Failed to connect"));
  auto ssids = SSIDList(commander_);
  ASSERT_FALSE(ssids.has_value());
  EXPECT_EQ(ssids.error().Message(), "'wpa_cli scan_results' Err: exit status 255");
}

}  // namespace
}  // namespace wifi
