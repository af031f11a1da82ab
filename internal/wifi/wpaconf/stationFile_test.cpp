#include "internal/wifi/wpaconf/stationFile.hpp"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.hpp"
#include "internal/wifi/wpaconf/stationCheck.hpp"
#include "internal/wifi/wpaconf/wpaconfTestSupport.hpp"
#include "vorrel/helpers/text.hpp"

namespace wpaconf {
namespace {

std::string recordBlock(std::string_view ssid, std::string_view psk, int priority) {
  return NetworkBlock({std::string(ssid), std::string(psk), priority});
}

// A stored file with networks the records cannot hold, between two they can.
const std::string kHexKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kHexSSID = "network={\n\tssid=4b657374\n\tpsk=\"hex-ssid-pass\"\n}\n";
const std::string kHexPSK =
    "network={\n\tssid=\"Hex Key\"\n\tpsk=" + kHexKey + "\n\tpriority=4\n}\n";
const std::string kPText = "network={\n  ssid=P\"caf\\xc3\\xa9\"  # cafe\n  key_mgmt=NONE\n}\n";
const std::string kOpen = "network={\n\tssid=\"Guest\"\n\tkey_mgmt=NONE\n}\n";
const std::string kFields =
    "network={\n\tssid=\"Lab\"\n\tpsk=\"lab-password\"\n\tscan_ssid=1\n\tid_str=\"lab\"\n}\n";
const std::string kUTF8 =
    "network={\n\tssid=\"Gr\xC3\xB6\xC3\x9F"
    "e\"\n\tpsk=\"Gr\xC3\xB6\xC3\x9F"
    "e-Pass\"\n}\n";

std::string storedFile() {
  return "ctrl_interface=DIR=/var/run/wpa_supplicant GROUP=netdev\nupdate_config=1\ncountry=DE\n"
         "\nnetwork={\n\tssid=\"Home\"\n\tpsk=\"home-pass\"\n\tpriority=1\n}\n\n" +
         kHexSSID + kHexPSK + "# imported\n" + kPText + kOpen + kFields + kUTF8 +
         "network={\n\tssid=\"Office\"\n\tpsk=\"office-pass\"\n}\n";
}

TEST(StoreNetwork, KeepsEveryNetworkTheRecordsCannotHold) {
  const std::string out = StoreNetwork(storedFile(), {"New", "new-pass1", 1});
  const std::string want =
      std::string(kStationHeader) + "country=DE\n" + recordBlock("New", "new-pass1", 1) +
      recordBlock("Home", "home-pass", 0) + "\n" + kHexSSID + "\n" + kHexPSK + "\n" + kPText +
      "\n" + kOpen + "\n" + kFields + "\n" + kUTF8 + recordBlock("Office", "office-pass", 0);
  EXPECT_EQ(out, want);
  EXPECT_EQ(CheckStationFile(out), helpers::Error{});
}

TEST(StoreNetwork, ReplacesTheBlocksOfTheSameSSIDWhateverTheirForm) {
  const struct {
    std::string ssid;
    std::string gone;
  } cases[] = {
      {"Kest", kHexSSID},       // hexadecimal
      {"caf\xC3\xA9", kPText},  // P"..." text
      {"Guest", kOpen},         // no passphrase
      {"Home", "home-pass"},    // a record
      {"Hex Key", kHexPSK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ssid);
    const std::string out = StoreNetwork(storedFile(), {c.ssid, "replaced-pass", 1});
    EXPECT_EQ(out.find(c.gone), std::string::npos) << out;
    EXPECT_TRUE(out.find(recordBlock(c.ssid, "replaced-pass", 1)) != std::string::npos);
    EXPECT_EQ(SplitStationFile(out).blocks.size(), 8u);
  }
}

TEST(StoreNetwork, KeepsTheEleventhBlockAndLaterAsTheyWere) {
  std::string text(kStationHeader);
  for (int i = 0; i < 12; ++i) {
    text += recordBlock("net" + std::to_string(i), "password", 5);
  }
  const StationFileParts parts = SplitStationFile(text);
  ASSERT_EQ(parts.blocks.size(), 12u);
  EXPECT_TRUE(parts.blocks[9].record.has_value());
  EXPECT_FALSE(parts.blocks[10].record.has_value());

  const std::string out = StoreNetwork(text, {"net0", "changed-pass", 1});
  std::string want = std::string(kStationHeader) + recordBlock("net0", "changed-pass", 1);
  for (int i = 1; i < 12; ++i) {
    want += recordBlock("net" + std::to_string(i), "password", i < 10 ? 0 : 5);
  }
  EXPECT_EQ(out, want);
}

TEST(StoreNetwork, AnEmptyOrBrokenFile) {
  EXPECT_EQ(StoreNetwork("", {"New", "new-pass1", 1}),
            std::string(kStationHeader) + recordBlock("New", "new-pass1", 1));
  // What the tool could not read before stays as it was, after the new network.
  const std::string cut = "network={\n\tssid=\"Cut\"\n\tpsk=\"cut-pass";
  EXPECT_EQ(StoreNetwork(cut, {"New", "new-pass1", 1}),
            std::string(kStationHeader) + recordBlock("New", "new-pass1", 1) + "\n" + cut + "\n");
}

// The rewritten file is one wpa_supplicant reads, with every network of the file before.
TEST(StoreNetwork, TheToolReadsTheRewrittenFile) {
  KESTLE_REQUIRE_SUPPLICANT(tool);
  testsupport::TempDir dir;
  platform::ProcessRunner runner;
  std::vector<std::string> files = testing::OrdinaryStationFiles();
  files.push_back(storedFile());
  for (const std::string& before : files) {
    const std::string after = StoreNetwork(before, {"New", "new-pass1", 1});
    std::ofstream(dir / "after.conf") << after;
    const testing::Verdict v = testing::JudgeFile(runner, *tool, dir / "after.conf");
    EXPECT_EQ(v.takes, true) << helpers::Quote(after) << "\n" << v.output;
    EXPECT_EQ(SplitStationFile(after).blocks.size(), SplitStationFile(before).blocks.size() + 1);
  }
}

}  // namespace
}  // namespace wpaconf
