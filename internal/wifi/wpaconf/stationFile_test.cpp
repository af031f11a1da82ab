#include "internal/wifi/wpaconf/stationFile.hpp"

#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.hpp"
#include "internal/wifi/wpaconf/configFile.hpp"
#include "internal/wifi/wpaconf/credentials.hpp"
#include "internal/wifi/wpaconf/passphraseKey.hpp"
#include "internal/wifi/wpaconf/stationCheck.hpp"
#include "internal/wifi/wpaconf/wpaconfTestSupport.hpp"
#include "vorrel/helpers/text.hpp"

namespace wpaconf {
namespace {

std::string recordBlock(std::string_view ssid, std::string_view psk, int priority) {
  return NetworkBlock({std::string(ssid), std::string(psk), priority});
}

// The stored file's text once the network is stored; a failure of the test otherwise.
std::string stored(std::string_view existing, const NetworkConfig& network) {
  auto out = StoreNetwork(existing, network);
  EXPECT_TRUE(out.has_value()) << out.error().Message();
  return out ? out->text : std::string();
}

std::vector<std::string> messages(const std::vector<helpers::Error>& errors) {
  std::vector<std::string> out;
  for (const helpers::Error& err : errors) {
    out.push_back(err.Message());
  }
  return out;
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
  const auto out = StoreNetwork(storedFile(), {"New", "new-pass1", 1});
  ASSERT_TRUE(out.has_value());
  const std::string want =
      std::string(kStationHeader) + "country=DE\n" + recordBlock("New", "new-pass1", 1) +
      recordBlock("Home", "home-pass", 0) + "\n" + kHexSSID + "\n" + kHexPSK + "\n" + kPText +
      "\n" + kOpen + "\n" + kFields + "\n" + kUTF8 + recordBlock("Office", "office-pass", 0);
  EXPECT_EQ(out->text, want);
  EXPECT_TRUE(out->leftOut.empty());
  EXPECT_EQ(CheckStationFile(out->text), helpers::Error{});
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
    const std::string out = stored(storedFile(), {c.ssid, "replaced-pass", 1});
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

  const std::string out = stored(text, {"net0", "changed-pass", 1});
  std::string want = std::string(kStationHeader) + recordBlock("net0", "changed-pass", 1);
  for (int i = 1; i < 12; ++i) {
    want += recordBlock("net" + std::to_string(i), "password", i < 10 ? 0 : 5);
  }
  EXPECT_EQ(out, want);
}

TEST(StoreNetwork, AnEmptyFileGetsTheHeaderAndTheNetwork) {
  EXPECT_EQ(stored("", {"New", "new-pass1", 1}),
            std::string(kStationHeader) + recordBlock("New", "new-pass1", 1));
}

// What wpa_supplicant would refuse is never written back: a block becomes the record the
// records' own reading finds in it, where that is a network that can be written, and is
// left out otherwise; a setting is left out. Each left out is named by its line and rule.
TEST(StoreNetwork, LeavesOutWhatTheToolWouldRefuse) {
  const NetworkConfig added{"New", "new-pass1", 1};
  const std::string head = std::string(kStationHeader) + recordBlock("New", "new-pass1", 1);
  const std::string good = "network={\n\tssid=\"Home\"\n\tpsk=\"home-pass\"\n}\n";
  const struct {
    const char* name;
    std::string existing;
    std::string want;
    std::vector<std::string> leftOut;
  } cases[] = {
      {"blanks around the \"=\" (an earlier version's import, or a hand edit)",
       "network={\n\tssid = \"Home\"\n\tpsk=\"home-pass\"\n}\n" + good,
       head + recordBlock("Home", "home-pass", 0),
       {"line 2: not a field=value line"}},
      {"a block never closed at the end",
       good + "network={\n\tssid=\"Cut\"\n\tpsk=\"cut-pass1\"\n",
       head + recordBlock("Home", "home-pass", 0),
       {"line 5: network block not closed"}},
      {"a block cut off in its value",
       "network={\n\tssid=\"Cut\"\n\tpsk=\"cut-pass",
       head,
       {"line 3: psk not 8 to 63 bytes between quotes without control bytes, or 64 hex digits"}},
      {"an earlier version's unescaped quote and \"#\": the record, its key derived",
       "network={\n\tssid=\"Old\"\n\tpsk=\"pa\"ss #word1\"\n\tpriority=1\n}\n",
       head + "\nnetwork={\n\tssid=\"Old\"\n\tpsk=" + *PassphraseKey("Old", "pa\"ss #word1") +
           "\n\tpriority=0\n}\n",
       {}},
      {"a field the check does not know: the record, without it",
       "network={\n\tssid=\"Lab\"\n\tpsk=\"lab-password\"\n\tbgscan=\"simple\"\n}\n",
       head + recordBlock("Lab", "lab-password", 0),
       {}},
      {"an open network the check does not take",
       "network={\n\tssid=\"Mesh\"\n\tkey_mgmt=NONE\n\tmode=2\n}\n" + good,
       head + recordBlock("Home", "home-pass", 0),
       {"line 4: unknown network field \"mode\""}},
      {"a word after the closing quote",
       "network={\n\tssid=\"Gr\xC3\xB6\xC3\x9F"
       "e\"\n\tpsk=\"Gr\xC3\xB6\xC3\x9F"
       "e\" x\n}\n",
       head,
       {"line 3: psk not 8 to 63 bytes between quotes without control bytes, or 64 hex digits"}},
      {"settings refused, given twice, and a stray brace",
       "country=Germany\nap_scan=1\ncountry=DE\ncountry=FR\n}\n" + good +
           "ctrl_interface=/tmp/elsewhere\n",
       std::string(kStationHeader) + "ap_scan=1\ncountry=DE\n" +
           recordBlock("New", "new-pass1", 1) + recordBlock("Home", "home-pass", 0),
       {"line 1: country not two capital letters or 00", "line 4: setting \"country\" given twice",
        "line 5: not a setting=value line"}},
      {"a control byte in a comment of a block",
       "network={ # \x1b[2J\n\tssid=\"Esc\"\n\tkey_mgmt=NONE\n}\n",
       head,
       {"line 1: control byte 0x1b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = StoreNetwork(c.existing, added);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    EXPECT_EQ(out->text, c.want);
    EXPECT_EQ(messages(out->leftOut), c.leftOut);
    EXPECT_EQ(CheckStationFile(out->text), helpers::Error{});
  }
}

// The new network's values go between quotes where they read back, and in the tool's other
// forms where they do not; the rest of the file is as it was.
TEST(StoreNetwork, WritesValuesThatReadBack) {
  const std::string before = "country=DE\nnetwork={\n\tssid=4b657374\n\tkey_mgmt=NONE\n}\n";
  for (const auto& [ssid, psk] : std::initializer_list<std::pair<std::string, std::string>>{
           {"Joe\"s #1 Cafe", "pa\"ss #word1"},
           {"\"#", "\"#abcdefgh"},
           {"tab\there", "\\\"}{=# \""},
           {"Kest", "replaced-it"},
       }) {
    SCOPED_TRACE(helpers::Quote(ssid) + " " + helpers::Quote(psk));
    const std::string out = stored(before, {ssid, psk, 1});
    ASSERT_EQ(CheckStationFile(out), helpers::Error{}) << out;
    const StationFileParts parts = SplitStationFile(out);
    ASSERT_FALSE(parts.blocks.empty());
    EXPECT_EQ(parts.blocks.front().ssid, ssid);
    EXPECT_EQ(parts.blocks.size(), ssid == "Kest" ? 1u : 2u);
    EXPECT_TRUE(out.starts_with(std::string(kStationHeader) + "country=DE\n"));
  }
}

// A file the unit can read back is all a save may write: the largest one the stick gives
// takes two saves (the worst a save adds: many short blocks, records whose SSID must go as
// hex, a new network in hex); a file that would pass the unit's limit is refused whole.
TEST(StoreNetwork, SizesAgreeWithTheReadLimit) {
  std::string stick;
  for (int i = 0; i < 10; ++i) {
    stick += "network={\nssid=\"" + std::to_string(i) + std::string(30, '\t') +
             "x\"\npsk=\"password\"\n}\n";
  }
  const std::string shortBlock = "network={\nssid=00\n}\n";
  const std::size_t room = kMaxImportedStationFileSize - stick.size();
  stick = "#" + std::string(room % shortBlock.size() - 2, 'c') + "\n" + stick;
  for (std::size_t i = 0; i < room / shortBlock.size(); ++i) {
    stick += shortBlock;
  }
  ASSERT_EQ(stick.size(), kMaxImportedStationFileSize);
  ASSERT_EQ(CheckStationFile(stick), helpers::Error{});

  std::string text = stick;
  for (const std::string& ssid : {"#\"" + std::string(30, '#'), "\"" + std::string(31, '#')}) {
    const auto out = StoreNetwork(text, {ssid, "\"#" + std::string(61, 'p'), 1});
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    EXPECT_LE(out->text.size(), kMaxStationFileSize);
    text = out->text;
  }

  std::string big = stick;
  while (big.size() + shortBlock.size() <= kMaxStationFileSize) {
    big += shortBlock;
  }
  const auto refused = StoreNetwork(big, {"New", "new-pass1", 1});
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(helpers::Is(refused.error(), ErrStationFileTooLarge));
  EXPECT_EQ(refused.error().Message(), "station file would be larger than 65536 bytes");
}

TEST(StoreNetwork, RefusesCredentialsItCannotWrite) {
  const auto out = StoreNetwork("", {"ne\nt", "password1", 1});
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(helpers::Is(out.error(), ErrInvalidSSIDCharacter));
}

// The rewritten file is one wpa_supplicant reads, with every network of the file before.
TEST(StoreNetwork, TheToolReadsTheRewrittenFile) {
  KESTLE_REQUIRE_SUPPLICANT(tool);
  testsupport::TempDir dir;
  platform::ProcessRunner runner;
  std::vector<std::string> files = testing::OrdinaryStationFiles();
  files.push_back(storedFile());
  for (const std::string& before : files) {
    const std::string after = stored(before, {"New", "new-pass1", 1});
    std::ofstream(dir / "after.conf") << after;
    const testing::Verdict v = testing::JudgeFile(runner, *tool, dir / "after.conf");
    EXPECT_EQ(v.takes, true) << helpers::Quote(after) << "\n" << v.output;
    EXPECT_EQ(SplitStationFile(after).blocks.size(), SplitStationFile(before).blocks.size() + 1);
  }
}

}  // namespace
}  // namespace wpaconf
