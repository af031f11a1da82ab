// The station and hot-spot files this program writes, read back by wpa_supplicant itself:
// after every save the tool must read the new network with the key wpa_passphrase derives
// for it, and every network it could read before, whatever bytes the SSID and passphrase
// hold.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.hpp"
#include "internal/wifi/wpaconf/passphraseKey.hpp"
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

}  // namespace
}  // namespace wpaconf
