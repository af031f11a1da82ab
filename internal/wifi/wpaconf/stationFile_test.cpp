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

using namespace std::string_literals;

std::string recordBlock(std::string_view ssid, std::string_view psk, int priority) {
  return NetworkBlock({std::string(ssid), std::string(psk), priority});
}

// The stored file's text once the network is stored; a failure of the test otherwise.
std::string stored(std::string_view existing, std::string_view ssid, std::string_view psk) {
  auto out = StoreNetwork(existing, ssid, psk);
  EXPECT_TRUE(out.has_value()) << out.error().Message();
  return out ? out->text : std::string();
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
  const auto out = StoreNetwork(storedFile(), "New", "new-pass1");
  ASSERT_TRUE(out.has_value());
  // The new network goes one above the priority kept highest (the hex key's 4); the record
  // keeps its own.
  const std::string want =
      std::string(kStationHeader) + "country=DE\n" + recordBlock("New", "new-pass1", 5) +
      recordBlock("Home", "home-pass", 1) + "\n" + kHexSSID + "\n" + kHexPSK + "\n" + kPText +
      "\n" + kOpen + "\n" + kFields + "\n" + kUTF8 + recordBlock("Office", "office-pass", 0);
  EXPECT_EQ(out->text, want);
  EXPECT_TRUE(out->leftOut.empty());
  EXPECT_EQ(CheckStationFile(out->text), helpers::Error{});
}

TEST(StoreNetwork, ReplacesTheBlocksOfTheSameSSIDWhateverTheirForm) {
  const struct {
    std::string ssid;
    std::string gone;
    int priority;  // one above the highest kept: the hex key's 4, while it stays, else Home's 1
  } cases[] = {
      {"Kest", kHexSSID, 5},       // hexadecimal
      {"caf\xC3\xA9", kPText, 5},  // P"..." text
      {"Guest", kOpen, 5},         // no passphrase
      {"Home", "home-pass", 5},    // a record
      {"Hex Key", kHexPSK, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ssid);
    const std::string out = stored(storedFile(), c.ssid, "replaced-pass");
    EXPECT_EQ(out.find(c.gone), std::string::npos) << out;
    EXPECT_TRUE(out.find(recordBlock(c.ssid, "replaced-pass", c.priority)) != std::string::npos);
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

  const std::string out = stored(text, "net0", "changed-pass");
  std::string want = std::string(kStationHeader) + recordBlock("net0", "changed-pass", 6);
  for (int i = 1; i < 12; ++i) {
    want += recordBlock("net" + std::to_string(i), "password", 5);
  }
  EXPECT_EQ(out, want);
}

TEST(StoreNetwork, AnEmptyFileGetsTheHeaderAndTheNetwork) {
  EXPECT_EQ(stored("", "New", "new-pass1"),
            std::string(kStationHeader) + recordBlock("New", "new-pass1", 1));
}

// What wpa_supplicant would refuse is never written back: a block from which it reads no
// network becomes the record the records' own reading finds in it, where that is a network
// that can be written; a block it may read but that no rewrite keeps as the same network is
// left out, and so is a setting. Each is named by its line and rule.
TEST(StoreNetwork, LeavesOutWhatTheToolWouldRefuse) {
  const NetworkConfig added{"New", "new-pass1", 1};
  const std::string head = std::string(kStationHeader) + recordBlock("New", "new-pass1", 1);
  const std::string good = "network={\n\tssid=\"Home\"\n\tpsk=\"home-pass\"\n}\n";
  const std::string kPskRule =
      "psk not 8 to 63 bytes between quotes without control bytes, or 64 hex digits";
  const struct {
    const char* name;
    std::string existing;
    std::string want;
    std::vector<std::string> leftOut;
    std::vector<std::string> rewritten;
  } cases[] = {
      {"blanks around the \"=\" (an earlier version's import, or a hand edit)",
       "network={\n\tssid = \"Home\"\n\tpsk=\"home-pass\"\n}\n" + good,
       head + recordBlock("Home", "home-pass", 0),
       {"line 2: not a field=value line"},
       {}},
      {"a block never closed at the end",
       good + "network={\n\tssid=\"Cut\"\n\tpsk=\"cut-pass1\"\n",
       head + recordBlock("Home", "home-pass", 0),
       {"line 5: network block not closed"},
       {}},
      {"a block cut off in its value",
       "network={\n\tssid=\"Cut\"\n\tpsk=\"cut-pass",
       head,
       {"line 3: " + kPskRule},
       {}},
      {"an earlier version's unescaped quote and \"#\": the record, its key derived, its "
       "priority kept",
       "network={\n\tssid=\"Old\"\n\tpsk=\"pa\"ss #word1\"\n\tpriority=1\n}\n",
       std::string(kStationHeader) + recordBlock("New", "new-pass1", 2) +
           "\nnetwork={\n\tssid=\"Old\"\n\tpsk=" + *PassphraseKey("Old", "pa\"ss #word1") +
           "\n\tpriority=1\n}\n",
       {},
       {"line 1: only its ssid, psk and priority kept: line 3: " + kPskRule}},
      {"a word after the closing quote",
       "network={\n\tssid=\"Gr\xC3\xB6\xC3\x9F"
       "e\"\n\tpsk=\"Gr\xC3\xB6\xC3\x9F"
       "e\" x\n}\n",
       head,
       {"line 3: " + kPskRule},
       {}},
      {"settings refused, given twice, and a stray brace",
       "country=Germany\nap_scan=1\ncountry=DE\ncountry=FR\n}\n" + good +
           "ctrl_interface=/tmp/elsewhere\n",
       std::string(kStationHeader) + "ap_scan=1\ncountry=DE\n" +
           recordBlock("New", "new-pass1", 1) + recordBlock("Home", "home-pass", 0),
       {"line 1: country not two capital letters or 00", "line 4: setting \"country\" given twice",
        "line 5: not a setting=value line"},
       {}},
      // Fields that may carry the network's security: without them the unit could accept an
      // access point the network would not.
      {"a key management the check does not know",
       "network={\n\tssid=\"Roam\"\n\tpsk=\"roam-pass\"\n\tkey_mgmt=WPA-PSK FT-PSK\n}\n" + good,
       head + recordBlock("Home", "home-pass", 0),
       {"line 4: key_mgmt not a list of WPA-PSK, WPA-PSK-SHA256, SAE, NONE"},
       {}},
      {"a field the check does not know that is no tuning",
       "network={\n\tssid=\"WPA3\"\n\tkey_mgmt=SAE\n\tsae_password=\"sae-pass\"\n"
       "\tfrequency=2412\n}\n",
       head,
       {"line 4: unknown network field \"sae_password\""},
       {}},
      {"a cipher the check does not take",
       "network={\n\tssid=\"Old AP\"\n\tpsk=\"old-ap-pass\"\n\tpairwise=WEP40\n}\n",
       head,
       {"line 4: pairwise not a list of CCMP, GCMP, CCMP-256, GCMP-256, TKIP, NONE"},
       {}},
      {"a network the tool reads with an empty SSID, which no block the check takes holds",
       "network={\n\tssid=\"\"\n\tkey_mgmt=NONE\n}\n" + good,
       head + recordBlock("Home", "home-pass", 0),
       {"line 2: ssid not 1 to 32 bytes of quoted text, P\"...\" text or hex digits"},
       {}},
      // A record is made of what the tool reads of each line only: the line after one that
      // starts with NUL is skipped by the tool, and so it is here.
      {"a block the tool refuses for a key management without words, a passphrase on a "
       "line it skips",
       "network={\n\tssid=\"Cafe\"\n\tpsk=\"cafe-pass-1\"\n\0\n\tpsk=\"other-pass\"\n"
       "\tkey_mgmt=\n}\n"s,
       head + recordBlock("Cafe", "cafe-pass-1", 0),
       {},
       {"line 1: only its ssid, psk and priority kept: line 6: key_mgmt not a list of "
        "WPA-PSK, WPA-PSK-SHA256, SAE, NONE"}},
      // Blob and cred blocks: their lines are no settings, and never shown.
      {"a blob whose lines look like a setting and a network, padded base64, a setting after",
       "blob-base64-key={\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\nap_scan=1\nnetwork={\n"
       "bmV0d29yaz0=\n}\nap_scan=2\n" +
           good,
       std::string(kStationHeader) + "ap_scan=2\n" + recordBlock("New", "new-pass1", 1) +
           recordBlock("Home", "home-pass", 0),
       {"lines 1 to 6: blob block"},
       {}},
      {"a blob line the tool cuts at its 255th byte",
       "blob-base64-k={\nap_scan=1" + std::string(250, ' ') + "X\n}\n" + good,
       head + recordBlock("Home", "home-pass", 0),
       {"lines 1 to 3: blob block"},
       {}},
      {"a cred block, and a blob never closed",
       "cred={\n\tusername=\"user\"\n\tpassword=\"cred-pass\"\n}\n" + good +
           "blob-base64-k={\nAAAA\n",
       head + recordBlock("Home", "home-pass", 0),
       {"lines 1 to 4: cred block", "lines 9 to 10: blob block not closed"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = StoreNetwork(c.existing, added.SSID, added.PSK);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    EXPECT_EQ(out->text, c.want);
    EXPECT_EQ(testing::Messages(out->leftOut), c.leftOut);
    EXPECT_EQ(testing::Messages(out->rewritten), c.rewritten);
    EXPECT_EQ(CheckStationFile(out->text), helpers::Error{});
  }
}

// A block the check refuses but wpa_supplicant reads is written again without what made the
// check refuse it, and reads as the same network: SSID, key and every other field stay,
// comments included where the check takes them.
TEST(StoreNetwork, RewritesBlocksTheToolReads) {
  const NetworkConfig added{"New", "new-pass1", 1};
  const std::string longComment = "\t# " + std::string(600, 'c') + "\n";
  const struct {
    const char* name;
    std::string block;
    std::string want;  // the block as written again
    std::string note;
    int saved = 1;  // the saved network's priority
  } cases[] = {
      {"a channel, and a comment after the passphrase that holds quotes",
       "network={\n\tssid=\"Cafe\"\n\tpsk=\"cafe-pass1\" # was \"cafe-pass0\"\n"
       "\tfrequency=2412\n}\n",
       "network={\n\tssid=\"Cafe\"\n\tpsk=\"cafe-pass1\" # was \"cafe-pass0\"\n}\n",
       "left out frequency"},
      {"the tool's other forms, WPA3 and the fields the check knows, comments inside",
       "network={ # cafe\n\tssid=43616665 # \"x\"\n\t# the router upstairs\n\tpsk=" + kHexKey +
           "\n\tkey_mgmt=WPA-PSK SAE\n\tieee80211w=2\n\tscan_ssid=1\n\tdisabled=1\n"
           "\tbgscan=\"simple:30:-45:300\"\n\tfreq_list=2412 2437\n\tmode=0\n}\n",
       "network={ # cafe\n\tssid=43616665 # \"x\"\n\t# the router upstairs\n\tpsk=" + kHexKey +
           "\n\tkey_mgmt=WPA-PSK SAE\n\tieee80211w=2\n\tscan_ssid=1\n\tdisabled=1\n}\n",
       "left out bgscan, freq_list, mode"},
      {"a quoted passphrase, then a key: the tool uses the last",
       "network={\n\tssid=P\"caf\\xc3\\xa9\"\n\tpsk=\"cafe-pass1\"\n\tpsk=" + kHexKey + "\n}\n",
       "network={\n\tssid=P\"caf\\xc3\\xa9\"\n\tpsk=" + kHexKey + "\n}\n", "left out repeated psk"},
      {"an open network in access-point mode",
       "network={\n\tssid=\"Mesh\"\n\tkey_mgmt=NONE\n\tmode=2\n\tfrequency=2437\n}\n",
       "network={\n\tssid=\"Mesh\"\n\tkey_mgmt=NONE\n}\n", "left out mode, frequency"},
      {"comments the check refuses: too long, a control byte on their own line, after a "
       "value and after the braces",
       "network={ # \x1b[2J\n" + longComment +
           "\t# bell\x07\n\tssid=\"Esc\" # \x1b\n"
           "\tkey_mgmt=NONE\n} # \x01\n",
       "network={\n\tssid=\"Esc\"\n\tkey_mgmt=NONE\n}\n", "left out comments"},
      {"a control byte between the SSID's quotes",
       "network={\n\tssid=\"a\x1b[1mb\"\n\tkey_mgmt=NONE\n}\n",
       "network={\n\tssid=611b5b316d62\n\tkey_mgmt=NONE\n}\n", "ssid written as hex digits"},
      {"values of the fields that may go refused, a line too long, and a priority in hex",
       "network={\n\tssid=\"Lab\"\n\tpsk=\"lab-password\"\n\tpriority=0x10\n\tscan_ssid=01\n"
       "\tid_str=\"" +
           std::string(600, 'i') + "\"\n\tdisabled=2\n}\n",
       "network={\n\tssid=\"Lab\"\n\tpsk=\"lab-password\"\n\tpriority=16\n}\n",
       "left out scan_ssid, id_str, disabled; priority written as wpa_supplicant reads it", 17},
      // What wpa_supplicant does not read is read by nothing.
      {"a line that starts with NUL: the tool skips the line after it",
       "network={\n\tssid=\"Cafe\"\n\tpsk=\"cafe-pass-1\"\n\0\n\tpsk=\"other-pass\"\n"
       "\tfrequency=2412\n}\n"s,
       "network={\n\tssid=\"Cafe\"\n\tpsk=\"cafe-pass-1\"\n}\n",
       "left out unread bytes, frequency"},
      {"a skipped line that names the network saved does not make the block its",
       "network={\n\tssid=\"Cafe\"\n\0\n\tssid=\"New\"\n\tkey_mgmt=NONE\n}\n"s,
       "network={\n\tssid=\"Cafe\"\n\tkey_mgmt=NONE\n}\n", "left out unread bytes"},
      {"a NUL in a passphrase's line",
       "network={\n\tssid=\"Cafe\"\n\tpsk=\"cafe-pass-1\"\0\"x\" # y\n}\n"s,
       "network={\n\tssid=\"Cafe\"\n\tpsk=\"cafe-pass-1\"\n}\n", "left out unread bytes"},
      {"a line cut by the tool's buffer in its hex SSID",
       "network={\n\tssid=\"Cafe\"\n\tkey_mgmt=NONE\n" + std::string(1986, ' ') +
           "ssid=686f6d653132\n}\n",
       "network={\n\tkey_mgmt=NONE\n\tssid=686f6d65\n}\n", "left out repeated ssid, unread bytes"},
      {"a field given twice, the last one refused",
       "network={\n\tssid=\"Lab\"\n\tpriority=2\n\tpsk=\"lab-password\"\n\tpriority=+2\n"
       "\tfrequency=2412\n\tfrequency=2437\n}\n",
       "network={\n\tssid=\"Lab\"\n\tpsk=\"lab-password\"\n\tpriority=2\n}\n",
       "left out repeated priority, frequency; priority written as wpa_supplicant reads it", 3},
      // A block the tool refuses only for a field a save may leave out is written again
      // without it, its security kept, rather than made a record.
      {"a quote never closed in a tuning field",
       "network={\n\tssid=\"Lab\"\n\tpsk=\"lab-password\"\n\tkey_mgmt=SAE\n\tbgscan=\"simple\n}\n",
       "network={\n\tssid=\"Lab\"\n\tpsk=\"lab-password\"\n\tkey_mgmt=SAE\n}\n", "left out bgscan"},
      // Values the check refuses in forms the tool reads are written as the tool reads them:
      // a passphrase runs to the last quote on its line, whatever follows it.
      {"a passphrase given twice, the last with a \";\" after its closing quote",
       "network={\n\tssid=\"Beta\"\n\tpsk=\"password1\"\n\tpsk=\"password2\";\n"
       "\tkey_mgmt=WPA-PSK\n}\n",
       "network={\n\tssid=\"Beta\"\n\tpsk=\"password2\"\n\tkey_mgmt=WPA-PSK\n}\n",
       "left out repeated psk; psk written as wpa_supplicant reads it"},
      {"a control byte after a passphrase's closing quote, a comment with quotes after the SSID",
       "network={\n\tssid=\"Cafe\" # the \"lab\"\n\tpsk=\"password1\"\f\n\tkey_mgmt=SAE\n}\n",
       "network={\n\tssid=\"Cafe\" # the \"lab\"\n\tpsk=\"password1\"\n\tkey_mgmt=SAE\n}\n",
       "psk written as wpa_supplicant reads it"},
      {"a quote inside a passphrase, key management split by a tab, a priority in hex",
       "network={\n\tssid=\"Lab\"\n\tpsk=\"pass\"word\"x\n\tkey_mgmt=WPA-PSK\tSAE\n"
       "\tpriority=\t-0x10\n}\n",
       "network={\n\tssid=\"Lab\"\n\tpsk=\"pass\"word\"\n\tkey_mgmt=WPA-PSK SAE\n"
       "\tpriority=-16\n}\n",
       "psk written as wpa_supplicant reads it; key_mgmt written as wpa_supplicant reads it; "
       "priority written as wpa_supplicant reads it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = StoreNetwork("# stored\n" + c.block, added.SSID, added.PSK);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    EXPECT_EQ(out->text, std::string(kStationHeader) + recordBlock("New", "new-pass1", c.saved) +
                             "\n" + c.want);
    EXPECT_TRUE(out->leftOut.empty()) << testing::Messages(out->leftOut).front();
    EXPECT_EQ(testing::Messages(out->rewritten), std::vector<std::string>{"line 2: " + c.note});
    EXPECT_EQ(CheckStationFile(out->text), helpers::Error{});
  }
  // A block written again is replaced by a network of its SSID like any other.
  const auto replaced =
      StoreNetwork("network={\n\tssid=\"Cafe\"\n\tpsk=\"cafe-pass1\"\n\tfrequency=2412\n}\n",
                   "Cafe", "new-pass1");
  ASSERT_TRUE(replaced.has_value());
  EXPECT_EQ(replaced->text, std::string(kStationHeader) + recordBlock("Cafe", "new-pass1", 1));
  EXPECT_TRUE(replaced->rewritten.empty());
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
    const std::string out = stored(before, ssid, psk);
    ASSERT_EQ(CheckStationFile(out), helpers::Error{}) << out;
    const StationFileParts parts = SplitStationFile(out);
    ASSERT_FALSE(parts.blocks.empty());
    EXPECT_EQ(parts.blocks.front().ssid, ssid);
    EXPECT_EQ(parts.blocks.size(), ssid == "Kest" ? 1u : 2u);
    EXPECT_TRUE(out.starts_with(std::string(kStationHeader) + "country=DE\n"));
  }
}

// The saved network is the one wpa_supplicant prefers: one above the highest priority kept
// (1 when none is above 0), records included. Where a kept network has the largest
// priority, the saved one takes it and the kept ones are lowered, each as little as keeps
// their order, in place on their own line; a record is lowered as well.
TEST(StoreNetwork, PutsTheSavedNetworkAboveEveryOther) {
  // A kept network: "r7" a record at 7, "" a block without a priority line, "7" a block
  // with one.
  const auto block = [](std::string_view ssid, std::string_view priority) {
    if (priority.starts_with('r')) {
      return recordBlock(ssid, "rec-pass1", std::stoi(std::string(priority.substr(1))));
    }
    return "\nnetwork={\n\tssid=\"" + std::string(ssid) + "\"\n\tkey_mgmt=NONE\n" +
           (priority.empty() ? "" : "\tpriority=" + std::string(priority) + " # mine\n") + "}\n";
  };
  const std::string top = "2147483647";
  const struct {
    const char* name;
    std::vector<std::string> kept;
    int saved;
    std::vector<std::string> after;
    std::string lowered;
  } cases[] = {
      {"none above 0", {"", "0", "-3", "r0"}, 1, {"", "0", "-3", "r0"}, ""},
      {"one above the highest", {"1", "10", "-3", "r7"}, 11, {"1", "10", "-3", "r7"}, ""},
      {"one above the highest, a record's", {"1", "r12", "-3"}, 13, {"1", "r12", "-3"}, ""},
      {"the largest, alone",
       {"10", top, "0", "r7"},
       2147483647,
       {"10", "2147483646", "0", "r7"},
       "line 6: 2147483647 to 2147483646"},
      {"the largest twice, and the one below it: ties stay ties, the order stays",
       {top, "2147483646", top, "2147483640"},
       2147483647,
       {"2147483646", "2147483645", "2147483646", "2147483640"},
       "line 1: 2147483647 to 2147483646, line 6: 2147483646 to 2147483645, "
       "line 11: 2147483647 to 2147483646"},
      {"a record at the largest, and one below it",
       {"r" + top, "10", "r2147483646"},
       2147483647,
       {"r2147483646", "10", "r2147483645"},
       "line 1: 2147483647 to 2147483646, line 11: 2147483646 to 2147483645"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string existing;
    std::string want;
    for (std::size_t i = 0; i < c.kept.size(); ++i) {
      existing += block("net" + std::to_string(i), c.kept[i]).substr(1);
      want += block("net" + std::to_string(i), c.after[i]);
    }
    const auto out = StoreNetwork(existing, "New", "new-pass1");
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    EXPECT_EQ(out->priority, c.saved);
    EXPECT_EQ(out->text,
              std::string(kStationHeader) + recordBlock("New", "new-pass1", c.saved) + want);
    EXPECT_EQ(out->lowered ? out->lowered.Message() : "", c.lowered);
  }
}

// A file an earlier version wrote (the network saved last at 1, the others at 0) keeps its
// order: the network saved before stays second. Two saves in a row over a network imported
// at 10 leave each saved network above the ones before it.
TEST(StoreNetwork, SavesInARowKeepTheOrder) {
  const std::string earlier = std::string(kStationHeader) + recordBlock("Last", "last-pass1", 1) +
                              recordBlock("Other", "other-pass1", 0);
  const auto once = StoreNetwork(earlier, "New", "new-pass1");
  ASSERT_TRUE(once.has_value());
  EXPECT_EQ(once->text, std::string(kStationHeader) + recordBlock("New", "new-pass1", 2) +
                            recordBlock("Last", "last-pass1", 1) +
                            recordBlock("Other", "other-pass1", 0));

  const std::string imported =
      "network={\n\tssid=\"Old\"\n\tpsk=\"old-pass-1\"\n"
      "\tkey_mgmt=WPA-PSK\n\tpriority=10\n}\n";
  const auto first = StoreNetwork(imported, "First", "first-pass");
  ASSERT_TRUE(first.has_value());
  const auto second = StoreNetwork(first->text, "Second", "second-pass");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->text, std::string(kStationHeader) + recordBlock("Second", "second-pass", 12) +
                              recordBlock("First", "first-pass", 11) + "\n" + imported);
  EXPECT_FALSE(second->lowered);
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
    const auto out = StoreNetwork(text, ssid, "\"#" + std::string(61, 'p'));
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    EXPECT_LE(out->text.size(), kMaxStationFileSize);
    text = out->text;
  }

  std::string big = stick;
  while (big.size() + shortBlock.size() <= kMaxStationFileSize) {
    big += shortBlock;
  }
  const auto refused = StoreNetwork(big, "New", "new-pass1");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(helpers::Is(refused.error(), ErrStationFileTooLarge));
  EXPECT_EQ(refused.error().Message(), "station file would be larger than 65536 bytes");
}

TEST(StoreNetwork, RefusesCredentialsItCannotWrite) {
  const auto out = StoreNetwork("", "ne\nt", "password1");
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
    const std::string after = stored(before, "New", "new-pass1");
    std::ofstream(dir / "after.conf") << after;
    const testing::Verdict v = testing::JudgeFile(runner, *tool, dir / "after.conf");
    EXPECT_EQ(v.takes, true) << helpers::Quote(after) << "\n" << v.output;
    EXPECT_EQ(SplitStationFile(after).blocks.size(), SplitStationFile(before).blocks.size() + 1);
  }
}

}  // namespace
}  // namespace wpaconf
