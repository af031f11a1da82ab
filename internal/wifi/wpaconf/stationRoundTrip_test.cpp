// The station and hot-spot files this program writes, read back by wpa_supplicant itself:
// after every save the tool must read the new network with the key wpa_passphrase derives
// for it, and every network it could read before, whatever bytes the SSID and passphrase
// hold.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.hpp"
#include "internal/wifi/wpaconf/passphraseKey.hpp"
#include "internal/wifi/wpaconf/stationCheck.hpp"
#include "internal/wifi/wpaconf/stationFile.hpp"
#include "internal/wifi/wpaconf/wpaconf.hpp"
#include "internal/wifi/wpaconf/wpaconfTestSupport.hpp"
#include "vorrel/helpers/text.hpp"

namespace wpaconf {
namespace {

// Credentials holding what quoting gets wrong: quotes (leading, trailing, paired), "#",
// backslashes, braces, "=", blanks; the last two replace stored networks.
const struct {
  std::string ssid;
  std::string psk;
} kCredentials[] = {
    {"Joe\"s #1 Cafe", "pa\"ss #word1"},
    {"\"Lab\"", "\"#abcdefgh"},
    {"back\\slash\\", "\\x41\\\\\"esc\\"},
    {"net}work={", "}close{brace="},
    {"a = b", "key = value #1"},
    {"two  blanks", " lead and trail "},
    {"\"", "\"\"\"\"\"\"\"\"\""},
    {"x\" #", "trailing\"#\""},
    {"#", "########"},
    {"\"#" + std::string(30, 'x'), "\"#" + std::string(61, 'p')},
    {"Home", "new-home-pass"},
    {"Kest", "new \"#kest\" pass"},
};

// A stored file with an ordinary block, a hex SSID with a hex key, a P"..." SSID, and a
// block an earlier version wrote that the tool refuses.
std::string storedWithARefusedBlock() {
  return std::string(kStationHeader) +
         "\nnetwork={\n\tssid=\"Home\"\n\tpsk=\"home-pass\"\n\tpriority=1\n}\n"
         "\nnetwork={\n\tssid=4b657374\n\tpsk=" +
         std::string(64, 'c') +
         "\n}\n"
         "\nnetwork={\n\tssid=P\"caf\\xc3\\xa9\"\n\tpsk=\"cafe-pass\"\n}\n"
         "\nnetwork={\n\tssid=\"Old\"\n\tpsk=\"old\"pass #1\"\n\tpriority=0\n}\n";
}

class RoundTrip : public ::testing::Test {
 protected:
  // What the tool reads of the file with this text.
  testing::ToolReading read(const std::string& text) {
    std::ofstream(dir_ / "file.conf", std::ios::binary | std::ios::trunc) << text;
    return testing::ReadWithTool(runner_, *tool_, dir_ / "file.conf");
  }

  std::string key(const std::string& ssid, const std::string& psk) {
    return testing::KeyFromTool(runner_, *passphraseTool_, ssid, psk);
  }

  testsupport::TempDir dir_;
  platform::ProcessRunner runner_;
  std::optional<std::string> tool_ = testing::SupplicantPath();
  std::optional<std::string> passphraseTool_ = testing::PassphraseToolPath();
};

bool has(const std::vector<testing::ToolNetwork>& networks, const testing::ToolNetwork& n) {
  return std::find(networks.begin(), networks.end(), n) != networks.end();
}

TEST_F(RoundTrip, TheToolReadsEverySavedNetworkAndTheOnesBefore) {
  KESTLE_REQUIRE_SUPPLICANT(tool);
  ASSERT_TRUE(passphraseTool_.has_value()) << "wpa_passphrase is not installed";
  // The tool refuses the stored file whole (for its last block): what it can read of it is
  // what it reads of each block alone.
  const std::string stored = storedWithARefusedBlock();
  ASSERT_EQ(read(stored).takes, false);
  std::vector<testing::ToolNetwork> before;
  for (const StationBlock& block : SplitStationFile(stored).blocks) {
    const testing::ToolReading alone = read(std::string(block.text));
    if (alone.takes == true) {
      before.insert(before.end(), alone.networks.begin(), alone.networks.end());
    }
  }
  ASSERT_EQ(before.size(), 3u);
  // The earlier version's block becomes the network it was meant to be.
  const testing::ToolNetwork old{"Old", key("Old", "old\"pass #1")};

  for (const auto& c : kCredentials) {
    SCOPED_TRACE(helpers::Quote(c.ssid) + " " + helpers::Quote(c.psk));
    const auto saved = StoreNetwork(stored, {c.ssid, c.psk, 1});
    ASSERT_TRUE(saved.has_value()) << saved.error().Message();
    const testing::ToolReading after = read(saved->text);
    ASSERT_EQ(after.takes, true) << saved->text << after.output;
    ASSERT_FALSE(after.networks.empty());
    const testing::ToolNetwork added{c.ssid, key(c.ssid, c.psk)};
    ASSERT_EQ(added.key.size(), 64u);
    EXPECT_EQ(after.networks.front(), added) << saved->text;
    for (const testing::ToolNetwork& n : before) {
      if (n.ssid != c.ssid) {
        EXPECT_TRUE(has(after.networks, n)) << helpers::Quote(n.ssid) << "\n" << saved->text;
      }
    }
    EXPECT_TRUE(has(after.networks, old)) << saved->text;
    EXPECT_EQ(after.networks.size(), c.ssid == "Home" || c.ssid == "Kest" ? 4u : 5u);
  }
}

TEST_F(RoundTrip, TheToolReadsTheHotspotNetwork) {
  KESTLE_REQUIRE_SUPPLICANT(tool);
  ASSERT_TRUE(passphraseTool_.has_value()) << "wpa_passphrase is not installed";
  for (const auto& c : kCredentials) {
    SCOPED_TRACE(helpers::Quote(c.ssid) + " " + helpers::Quote(c.psk));
    const auto text = HotspotFile(c.ssid, c.psk);
    ASSERT_TRUE(text.has_value()) << text.error().Message();
    const testing::ToolReading r = read(*text);
    ASSERT_EQ(r.takes, true) << *text << r.output;
    EXPECT_EQ(r.networks, (std::vector<testing::ToolNetwork>{{c.ssid, key(c.ssid, c.psk)}}))
        << *text;
  }
}

// A block the check refuses but the tool reads, made from a variant (the network's own
// lines) and a cause of the refusal.
struct StoredVariant {
  const char* name;
  std::string open;  // the "network={" line
  std::string lines;
};

struct RefusalCause {
  const char* name;
  std::string lines;  // added at the end of the block
  bool psk = false;   // a passphrase put before the network's own psk line
};

std::string withCause(const StoredVariant& v, const RefusalCause& c) {
  std::string lines = v.lines;
  if (c.psk) {
    const std::size_t at = lines.find("\tpsk=");
    lines.insert(at == std::string::npos ? lines.size() : at,
                 at == std::string::npos
                     ? "\tpsk=\"earlier-pass\"\n\tpsk=" + std::string(64, 'e') + "\n"
                     : std::string("\tpsk=\"earlier-pass\"\n"));
  }
  return v.open + "\n" + lines + c.lines + "}\n";
}

// For every network the tool read before a save, it reads the same SSID, key and parsed
// fields after it, but for the fields a warning names; a network a warning leaves out is
// absent; no other network appears.
TEST_F(RoundTrip, ASaveChangesNoNetworkTheToolReads) {
  KESTLE_REQUIRE_SUPPLICANT(tool);
  ASSERT_TRUE(passphraseTool_.has_value()) << "wpa_passphrase is not installed";
  const std::string hexKey(64, 'b');
  const StoredVariant variants[] = {
      {"plain", "network={", "\tssid=\"Cafe\"\n\tpsk=\"cafe-pass1\"\n"},
      {"comments after the values", "network={",
       "\tssid=\"Cafe\" # \"x\"\n\tpsk=\"cafe-pass1\" # was \"cafe-pass0\"\n"},
      {"a hex SSID", "network={", "\tssid=43616665\n\tpsk=\"cafe-pass1\"\n"},
      {"a P\"...\" SSID", "network={",
       "\tssid=P\"caf\\xc3\\xa9 \\\"q\\\"\"\n\tpsk=\"cafe-pass1\"\n"},
      {"a hex key", "network={", "\tssid=\"Cafe\"\n\tpsk=" + hexKey + "\n"},
      {"an open network", "network={", "\tssid=\"Cafe\"\n\tkey_mgmt=NONE\n"},
      {"a hidden network", "network={", "\tssid=\"Cafe\"\n\tscan_ssid=1\n\tpsk=\"cafe-pass1\"\n"},
      {"a disabled network", "network={", "\tssid=\"Cafe\"\n\tpsk=\"cafe-pass1\"\n\tdisabled=1\n"},
      {"WPA3 only", "network={",
       "\tssid=\"Cafe\"\n\tpsk=\"cafe-pass1\"\n\tkey_mgmt=SAE\n\tieee80211w=2\n"},
      {"WPA2 and WPA3", "network={",
       "\tssid=\"Cafe\"\n\tpsk=\"cafe-pass1\"\n\tkey_mgmt=WPA-PSK SAE\n"},
      {"comment lines inside", "network={",
       "\t# upstairs\n\tssid=\"Cafe\"\n\n\t# its passphrase\n\tpsk=\"cafe-pass1\"\n"},
      {"a comment after the brace", "network={ # cafe", "\tssid=\"Cafe\"\n\tpsk=\"cafe-pass1\"\n"},
  };
  const RefusalCause causes[] = {
      {"a channel", "\tfrequency=2412\n"},
      {"channels to scan", "\tfreq_list=2412 2437\n"},
      {"background scans", "\tbgscan=\"simple:30:-45:300\"\n"},
      {"a comment line over 510 bytes", "\t# " + std::string(600, 'c') + "\n"},
      {"a control byte in a comment", "\t# \x1b[2J\n"},
      {"a quoted passphrase, then the network's own psk", "", true},
  };
  const std::string home = "network={\n\tssid=\"Home\"\n\tpsk=\"home-pass1\"\n}\n";
  const testing::ToolNetwork added{"New", key("New", "new-pass-1")};
  ASSERT_EQ(added.key.size(), 64u);
  std::size_t rewrites = 0;
  for (const StoredVariant& v : variants) {
    for (const RefusalCause& c : causes) {
      SCOPED_TRACE(std::string(v.name) + ", " + c.name);
      const std::string stored = std::string(kStationHeader) + "\n" + home + "\n" + withCause(v, c);
      ASSERT_TRUE(CheckStationFile(stored)) << stored;
      const testing::ToolReading before = read(stored);
      ASSERT_EQ(before.takes, true) << stored << before.output;
      ASSERT_EQ(before.networks.size(), 2u);
      const auto saved = StoreNetwork(stored, {"New", "new-pass-1", 1});
      ASSERT_TRUE(saved.has_value()) << saved.error().Message();
      const testing::SaveJudgement j = testing::JudgeSave(
          stored, *saved, added, [this](const std::string& text) { return read(text); });
      EXPECT_TRUE(j.faults.empty()) << j.faults.front() << "\n" << saved->text;
      // Every one of these networks is kept, written again without what the check refuses.
      EXPECT_EQ(j.same, 2u) << saved->text;
      EXPECT_TRUE(saved->leftOut.empty());
      EXPECT_EQ(saved->rewritten.size(), 1u);
      rewrites += saved->rewritten.size();
    }
  }
  EXPECT_EQ(rewrites, std::size(variants) * std::size(causes));
}

// Every field a save may leave out whatever its value is one wpa_supplicant reads; a block
// the check refuses for it is written again without it, the network otherwise the same.
TEST_F(RoundTrip, EveryTuningFieldIsOneTheToolReadsAndASaveLeavesOut) {
  KESTLE_REQUIRE_SUPPLICANT(tool);
  ASSERT_TRUE(passphraseTool_.has_value()) << "wpa_passphrase is not installed";
  const std::map<std::string_view, std::string_view> samples = {{"frequency", "2412"},
                                                                {"freq_list", "2412 2437"},
                                                                {"scan_freq", "2412"},
                                                                {"bgscan", "\"simple\""},
                                                                {"mode", "2"},
                                                                {"wps_disabled", "1"},
                                                                {"ht40", "1"},
                                                                {"vht", "1"},
                                                                {"beacon_int", "100"},
                                                                {"dtim_period", "2"},
                                                                {"ignore_broadcast_ssid", "1"}};
  const testing::ToolNetwork added{"New", key("New", "new-pass-1")};
  for (const std::string_view field : kTuningFields) {
    SCOPED_TRACE(field);
    ASSERT_TRUE(samples.contains(field));
    const std::string stored =
        "network={\n\tssid=\"Lab\"\n\tpsk=\"lab-password\"\n\tscan_ssid=1\n\t" +
        std::string(field) + "=" + std::string(samples.at(field)) + "\n}\n";
    ASSERT_EQ(read(stored).takes, true);
    const auto saved = StoreNetwork(stored, {"New", "new-pass-1", 1});
    ASSERT_TRUE(saved.has_value()) << saved.error().Message();
    EXPECT_EQ(testing::Messages(saved->rewritten),
              std::vector<std::string>{"line 1: left out " + std::string(field)});
    const testing::SaveJudgement j = testing::JudgeSave(
        stored, *saved, added, [this](const std::string& text) { return read(text); });
    EXPECT_EQ(j.same, 1u);
    EXPECT_TRUE(j.faults.empty()) << j.faults.front();
  }
}

}  // namespace
}  // namespace wpaconf
