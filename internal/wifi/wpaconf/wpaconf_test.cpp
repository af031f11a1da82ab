/*
 * Tests for the wpa_supplicant station-file writers and readers. Serialise writes a fixed header
 * and then one block for each record it can write, and NetworkBlock picks the text form of each
 * value. Parse and SplitStationFile read that text back, so several tests feed the writer's output
 * straight into a reader to check the two against each other. HotspotFile builds the separate
 * access-point file with the same quoting rules.
 */
#include "internal/wifi/wpaconf/wpaconf.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.hpp"
#include "internal/wifi/wpaconf/credentials.hpp"
#include "internal/wifi/wpaconf/passphraseKey.hpp"
#include "internal/wifi/wpaconf/stationFile.hpp"
#include "internal/wifi/wpaconf/wpaSyntax.hpp"
#include "vorrel/helpers/text.hpp"

namespace wpaconf {
namespace {

// Builds the exact text Serialise writes for one network: a blank line, tab-indented fields,
// quoted ssid and psk. The priority goes in raw so that tests can pass text that is not a number.
std::string block(std::string_view ssid, std::string_view psk, std::string_view priority) {
  return "\nnetwork={\n\tssid=\"" + std::string(ssid) + "\"\n\tpsk=\"" + std::string(psk) +
         "\"\n\tpriority=" + std::string(priority) + "\n}\n";
}

TEST(Serialise, EmptyListIsTheHeaderAlone) {
  const std::string out = Serialise({});
  EXPECT_EQ(out,
            "\nctrl_interface=/var/run/wpa_supplicant\nctrl_interface_group=0\nupdate_config=1\n");
  // The header is 1 leading LF plus lines of 38, 22 and 15 bytes, each ended by LF: 1 + 39 + 23 +
  // 16 = 79.
  EXPECT_EQ(out.size(), 79u);
}

TEST(Serialise, WritesEachNetworkInOrder) {
  // The UTF-8 SSID and a passphrase with a blank, "@" and "!" are still written between quotes,
  // byte for byte, in list order.
  const std::string out = Serialise({{"Home Net", "secret123", 1}, {"Café", "p@ss word!", 0}});
  EXPECT_EQ(out,
            "\nctrl_interface=/var/run/wpa_supplicant\nctrl_interface_group=0\nupdate_config=1\n"
            "\nnetwork={\n\tssid=\"Home Net\"\n\tpsk=\"secret123\"\n\tpriority=1\n}\n"
            "\nnetwork={\n\tssid=\"Café\"\n\tpsk=\"p@ss word!\"\n\tpriority=0\n}\n");
}

TEST(Serialise, LeavesOutNetworksThatCannotBeWritten) {
  const NetworkConfig good{"ok", "12345678", 3};
  const std::vector<NetworkConfig> bad = {
      {"", "12345678", 0},                    // empty SSID
      {std::string(33, 's'), "12345678", 0},  // SSID too long
      {"short", "1234567", 0},                // passphrase too short
      {"long", std::string(64, 'p'), 0},      // passphrase too long
      {"line\nbreak", "12345678", 0},         // LF would end the quoted value
      {"cr\r", "12345678", 0},
      {std::string("nul\0x", 5), "12345678", 0},
      {"ctl", "1234567\t", 0},  // passphrase outside 0x20-0x7E
      {"utf", "passw\xC3\xB6rd", 0},
  };
  for (const NetworkConfig& n : bad) {
    SCOPED_TRACE(n.SSID + " / " + n.PSK);
    // Each bad record must simply be dropped: the output with it equals the output without it, and
    // the good record is unaffected.
    EXPECT_EQ(Serialise({n, good}), Serialise({good}));
  }
  // The limits themselves pass: a 32-byte SSID, a 63-byte passphrase and a negative priority,
  // written as is after kStationHeader.
  EXPECT_EQ(Serialise({{std::string(32, 's'), std::string(63, 'p'), -2}}),
            std::string(kStationHeader) + block(std::string(32, 's'), std::string(63, 'p'), "-2"));
}

// The key wpa_passphrase prints for the SSID and passphrase (the first is IEEE 802.11i's
// own test vector).
TEST(PassphraseKey, AsWpaPassphraseDerivesIt) {
  // Each key is 64 lowercase hex digits, the same text the tool prints on its psk= line.
  EXPECT_EQ(PassphraseKey("IEEE", "password"),
            "f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e");
  EXPECT_EQ(PassphraseKey("Home", "password1"),
            "916806851b09ff8abe215df2e937bc21d63497472790ba9f534c547ef9ab602b");
}

// A value goes between quotes when wpa_supplicant reads that line back as the same bytes;
// otherwise the SSID as hex digits and the passphrase as its key for the SSID.
TEST(NetworkBlock, ValuesReadBackOrTakeTheToolsOtherForms) {
  // ssidQuoted and pskQuoted give the form each value should take: quoted text, or else hex digits
  // for the SSID and the derived key for the passphrase.
  const struct {
    std::string ssid;
    std::string psk;
    bool ssidQuoted;
    bool pskQuoted;
  } cases[] = {
      {"Joe\"s Cafe", "pa\"ss word1", true, true},  // a quote without "#" reads back
      {"a#b", "pass#word", true, true},
      {"back\\slash\\", "}\\=}{ ab\\", true, true},
      {"\"quoted\"", "\"password\"", true, true},
      {"Joe\"s #1 Cafe", "pa\"ss #word1", false, false},  // the "#" would start a comment
      {"\"#", "\"#abcdefgh", false, false},
      {"x\" #", "trailing\"#\"", false, false},
      {"tab\there", "password", false, true},  // control bytes
      {"esc\x1b[2J", "password", false, true},
      {"Caf\xC3\xA9", "password", true, true},
  };
  // The rule these cases show: a quote or a "#" alone keeps a value quoted, but a quote followed
  // later by "#" does not. Control bytes force the SSID to hex, while a plain passphrase next to
  // it stays quoted.
  for (const auto& c : cases) {
    SCOPED_TRACE(helpers::Quote(c.ssid) + " " + helpers::Quote(c.psk));
    const std::string block = NetworkBlock({c.ssid, c.psk, 1});
    const std::string ssidLine =
        "\tssid=" + (c.ssidQuoted ? "\"" + c.ssid + "\"" : HexDigits(c.ssid)) + "\n";
    const std::string pskLine =
        "\tpsk=" + (c.pskQuoted ? "\"" + c.psk + "\"" : *PassphraseKey(c.ssid, c.psk)) + "\n";
    EXPECT_EQ(block, "\nnetwork={\n" + ssidLine + pskLine + "\tpriority=1\n}\n");
    // Whichever form was written, splitting the block must give one error-free block whose SSID
    // decodes to the original bytes.
    const StationFileParts parts = SplitStationFile(block);
    ASSERT_EQ(parts.blocks.size(), 1u);
    EXPECT_EQ(parts.blocks[0].err, helpers::Error{});
    EXPECT_EQ(parts.blocks[0].ssid, c.ssid);
  }
}

TEST(Parse, ReadsWhatSerialiseWrote) {
  const std::vector<NetworkConfig> in = {
      {"Home Net", "secret123", 1}, {"a\"b}", "x\"y=z}{ ab", 0}, {"network={", "12345678", -7}};
  // Quotes, braces, "=" and a whole "network={" used as an SSID must survive the round trip, and
  // so must the negative priority.
  EXPECT_EQ(Parse(Serialise(in)), in);
}

// Twelve blocks are written but only i < 10 are expected, so Parse keeps the first ten blocks and
// drops the rest.
TEST(Parse, KeepsTheFirstTenBlocks) {
  std::string text(kStationHeader);
  std::vector<NetworkConfig> want;
  for (int i = 0; i < 12; ++i) {
    const std::string ssid = "net" + std::to_string(i);
    text += block(ssid, "password", std::to_string(i));
    if (i < 10) {
      want.push_back({ssid, "password", i});
    }
  }
  EXPECT_EQ(Parse(text), want);
}

TEST(Parse, Values) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<NetworkConfig> want;
  };
  // A priority that is not plain decimal in int range reads as 0, but the record stays. A hex psk
  // or an unquoted ssid leaves that field empty rather than dropping the block. Only the first ten
  // key lines count: here psk is the eleventh, after ssid, k1-k8 and priority, so PSK is empty.
  // CRLF endings and invalid UTF-8 are accepted, and an empty or unclosed block gives no record.
  const std::vector<Case> cases = {
      {"non-decimal priority", block("a", "12345678", "high"), {{"a", "12345678", 0}}},
      {"priority with a blank", block("a", "12345678", "5 "), {{"a", "12345678", 0}}},
      {"priority out of range", block("a", "12345678", "99999999999"), {{"a", "12345678", 0}}},
      {"quoted priority", block("a", "12345678", "\"5\""), {{"a", "12345678", 0}}},
      {"hexadecimal psk",
       "network={\n\tssid=\"a\"\n\tpsk=0123456789abcdef0123456789abcdef\n\tpriority=2\n}\n",
       {{"a", "", 2}}},
      {"unquoted ssid", "network={\n\tssid=616263\n\tpsk=\"12345678\"\n}\n", {{"", "12345678", 0}}},
      {"other keys ignored",
       "network={\n  key_mgmt=WPA-PSK\n  ssid=\"x\"\n  scan_ssid=1\n  psk=\"abcdefgh\"\n}\n",
       {{"x", "abcdefgh", 0}}},
      {"empty block skipped", "network={}\n" + block("a", "12345678", "1"), {{"a", "12345678", 1}}},
      {"eleventh key ignored",
       "network={\n\tssid=\"a\"\n\tk1=1\n\tk2=2\n\tk3=3\n\tk4=4\n\tk5=5\n\tk6=6\n\tk7=7\n\tk8=8\n"
       "\tpriority=9\n\tpsk=\"12345678\"\n}\n",
       {{"a", "", 9}}},
      {"CRLF line ends",
       "network={\r\n\tssid=\"a\"\r\n\tpsk=\"12345678\"\r\n\tpriority=4\r\n}\r\n",
       {{"a", "12345678", 4}}},
      {"invalid UTF-8 kept", block("\xFF\x80", "12345678", "1"), {{"\xFF\x80", "12345678", 1}}},
      {"no blocks", "ctrl_interface=/var/run/wpa_supplicant\n", {}},
      {"unclosed block", "network={\n\tssid=\"a\"\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parse(c.text), c.want);
  }
}

// A megabyte of blanks on the opening line must still give the one record. It has no psk line, so
// PSK is empty, and the closing brace with no LF after it still ends the block.
TEST(Parse, LargeInputDoesNotOverflowTheStack) {
  std::string text = "network={";
  text.append(1 << 20, ' ');
  text += "\n\tssid=\"a\"\n}";
  EXPECT_EQ(Parse(text), (std::vector<NetworkConfig>{{"a", "", 0}}));
}

TEST(HotspotFile, ExactText) {
  // Unlike Serialise's header, the hotspot text starts with no blank line, and its one block
  // carries fixed access-point settings around the SSID and passphrase.
  const auto text = HotspotFile("Kestle-1234", "abcdefgh");
  ASSERT_TRUE(text.has_value()) << text.error().Message();
  EXPECT_EQ(*text,
            "ctrl_interface=/var/run/wpa_supplicant\nctrl_interface_group=0\nupdate_config=1\n"
            "network={\n\twps_disabled=1\n\tmode=2\n\tssid=\"Kestle-1234\"\n\tpsk=\"abcdefgh\"\n"
            "\tkey_mgmt=WPA-PSK\n\tfrequency=2437\n}\n");
}

TEST(HotspotFile, ValuesThatWouldNotReadBackTakeTheToolsOtherForms) {
  // The quote-then-"#" rule of NetworkBlock applies here too: both values fall back to hex digits
  // and the derived key.
  const auto text = HotspotFile("Joe\"s #1", "pa\"ss #word1");
  ASSERT_TRUE(text.has_value()) << text.error().Message();
  EXPECT_EQ(*text,
            "ctrl_interface=/var/run/wpa_supplicant\nctrl_interface_group=0\nupdate_config=1\n"
            "network={\n\twps_disabled=1\n\tmode=2\n\tssid=" +
                HexDigits("Joe\"s #1") + "\n\tpsk=" + *PassphraseKey("Joe\"s #1", "pa\"ss #word1") +
                "\n\tkey_mgmt=WPA-PSK\n\tfrequency=2437\n}\n");
}

TEST(HotspotFile, RefusesValuesThatLeaveTheirQuotes) {
  // An LF cannot be kept inside quotes, and here it is refused rather than encoded. Each field
  // gets its own error, which helpers::Is matches.
  const auto ssid = HotspotFile("ap\n\tpsk=\"x\"", "abcdefgh");
  ASSERT_FALSE(ssid.has_value());
  EXPECT_TRUE(helpers::Is(ssid.error(), ErrInvalidSSIDCharacter));
  const auto psk = HotspotFile("ap", "abc\ndefgh");
  ASSERT_FALSE(psk.has_value());
  EXPECT_TRUE(helpers::Is(psk.error(), ErrInvalidPasswordCharacter));
}

}  // namespace
}  // namespace wpaconf
