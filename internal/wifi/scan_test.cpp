#include "internal/wifi/scan.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/platform/commandRunner.hpp"
#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "internal/wifi/commander.hpp"
#include "internal/wifi/wifiTestSupport.hpp"

namespace wifi {
namespace {

using ::testing::ElementsAre;
using testing::EscapedSSIDs;
using testing::ScanResultLine;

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
  // The rest of the line is decoded: a line break in the name stays in it.
  const struct {
    std::string written;  // as iw writes the name
    std::string ssid;
  } names[] = {
      {R"(\xff\x01x)", "\xff\x01x"},
      {R"(two\x0alines)", "two\nlines"},
      {R"(\x20back\x5cslash\x20)", " back\\slash "},
  };
  for (const auto& n : names) {
    EXPECT_EQ(CurrentSSID("phy#0\n\t\tssid " + n.written + "\n\t\ttype managed\n"), n.ssid)
        << n.written;
  }
}

TEST(ParseScanResults, KeepsTheStrongestOfEachSSIDStrongestFirst) {
  const std::string out = "bssid / frequency / signal level / flags / ssid\n" +
                          ScanResultLine("-70", "Cafe") + ScanResultLine("-40", "Home") +
                          ScanResultLine("-55", "Cafe") +  // stronger duplicate wins
                          ScanResultLine("-80", "Home") +  // weaker duplicate dropped
                          ScanResultLine("-60", "Office");
  EXPECT_THAT(ParseScanResults(out, "Office"),
              ElementsAre(Network{"Home", -40, false}, Network{"Cafe", -55, false},
                          Network{"Office", -60, true}));
}

TEST(ParseScanResults, SkipsLinesThatAreNotResults) {
  const std::string out =
      "Selected interface 'wlan0'\n"           // no BSSID
      "ab\n"                                   // too short
      "aa:bb:cc:dd:ee:ff\t2412\t-50\tflags\n"  // four fields
      + ScanResultLine("strong", "NotANumber") + ScanResultLine("-5x", "Junk") +
      ScanResultLine("99999999999", "TooBig") + ScanResultLine("-50", "") +
      ScanResultLine("-45", R"(\x00hidden)") + "  " +
      ScanResultLine("-65", "Indented");  // trimmed first
  EXPECT_THAT(ParseScanResults(out, ""), ElementsAre(Network{"Indented", -65, false}));
}

TEST(ParseScanResults, ComparesSSIDsUpToTheirFirstZeroByte) {
  const std::string withZero("Net\0tail", 8);
  const std::string out = ScanResultLine("-70", "Net") + ScanResultLine("-50", R"(Net\x00tail)");
  // The stronger one is kept whole, its bytes decoded.
  EXPECT_THAT(ParseScanResults(out, ""), ElementsAre(Network{withZero, -50, false}));
}

TEST(ParseScanResults, EqualLevelsKeepTheOutputOrder) {
  const std::string out = ScanResultLine("-50", "B") + ScanResultLine("-50", "A") +
                          ScanResultLine("-30", "C") + ScanResultLine("-50", "D");
  EXPECT_THAT(ParseScanResults(out, ""),
              ElementsAre(Network{"C", -30, false}, Network{"B", -50, false},
                          Network{"A", -50, false}, Network{"D", -50, false}));
}

class ScanTest : public ::testing::Test {
 protected:
  testsupport::FakeCommandRunner runner_;
  ExecCommander commander_{runner_};
};

// Each output as its tool writes it: the scan's SSIDs printf-style (wpa_cli), the current
// SSID with \xNN only (iw, which writes a backslash as \x5c).
TEST_F(ScanTest, DecodesEachToolsEscapesAndMarksTheCurrentOne) {
  const std::string current = "Joe\"s \\ #1";
  runner_.On({"iw", "dev"}, platform::CommandResult{"\t\tssid Joe\"s \\x5c #1\n", 0, {}});
  std::string out(testing::kScanHeader);
  std::vector<Network> want;
  std::vector<std::string> wantSSIDs;
  int level = -30;
  for (const testing::EscapedSSID& c : EscapedSSIDs()) {
    out += ScanResultLine(std::to_string(level), c.escaped);
    want.push_back({c.decoded, level, c.decoded == current});
    wantSSIDs.push_back(c.decoded);
    --level;
  }
  runner_.On({"wpa_cli", "scan_results"}, platform::CommandResult{out, 0, {}});
  auto networks = NetworkList(commander_);
  ASSERT_TRUE(networks.has_value()) << networks.error().Message();
  // One network a line: an escaped tab or line break stays inside its name.
  EXPECT_EQ(*networks, want);
  EXPECT_THAT(runner_.CallLines(), ElementsAre("iw dev", "wpa_cli scan_results"));

  auto ssids = SSIDList(commander_);
  ASSERT_TRUE(ssids.has_value());
  EXPECT_EQ(*ssids, wantSSIDs);
}

// The escapes are read once, left to right: what one decodes to starts no other.
TEST(ParseScanResults, DecodesTheSSIDFieldOnce) {
  const struct {
    std::string escaped;
    std::string decoded;
  } cases[] = {
      {R"(a\\x41)", R"(a\x41)"},  // an escaped backslash, then plain text
      {R"(a\\\\n)", R"(a\\n)"},
      {R"(a\tb)", "a\tb"},  // a tab is a tab inside the name
      {R"(a\nb)", "a\nb"},
      {R"(\"\")", "\"\""},
      {R"(a\x01b)", std::string("a\x01") + "b"},  // any other control byte in hex
  };
  for (const auto& c : cases) {
    EXPECT_THAT(ParseScanResults(ScanResultLine("-50", c.escaped), ""),
                ElementsAre(Network{c.decoded, -50, false}))
        << c.escaped;
  }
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
             platform::CommandResult{
                 ScanResultLine("-70", longest) + ScanResultLine("-30", longest + "!") +
                     ScanResultLine("-60", escaped32) + ScanResultLine("-20", escaped32 + "\\xa9") +
                     ScanResultLine("-25", std::string(16, 'a') + R"(\")" + std::string(16, 'b')) +
                     ScanResultLine("-10", std::string(1000, 'X')),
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
