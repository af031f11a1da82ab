/*
 * Tests that integers and network blocks are read as wpa_supplicant reads them, and that
 * key-management bits turn into the words the check uses. Each test walks a table of inputs and
 * expected results, and a failing row is named in the output (the quoted value, or the case name
 * through SCOPED_TRACE). A block's expected result is its verdict, the line that decides it, and
 * the network read up to that point.
 */
#include "internal/wifi/wpaconf/blockReading.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "vorrel/helpers/text.hpp"

namespace wpaconf {
namespace {

// Numbers as wpa_supplicant read them (measured with the tool): strtol in base 0, the long
// then cut to an int.
TEST(ToolInt, ReadsNumbersAsStrtolThenAnInt) {
  // One row per input. An empty optional in read means ToolInt refuses the value, for example
  // "08": base 0 makes a leading 0 octal, so the 8 is left over.
  const struct {
    std::string value;
    // The long is cut to its low 32 bits: "4294967296" is 2^32 and gives 0. "9223372036854775808"
    // overflows, strtol gives LONG_MAX, and its low bits give -1.
    std::optional<int> read;
  } cases[] = {
      {"5", 5},
      {"-3", -3},
      {"", 0},
      {" 5", 5},
      {"\f5", 5},
      {"\v7", 7},
      {"+5", 5},
      {"0x10", 16},
      {"-0x10", -16},
      {"0X1f", 31},
      {"010", 8},
      {"00", 0},
      {"2147483648", -2147483647 - 1},
      {"4294967296", 0},
      {"99999999999", 1215752191},
      {"9223372036854775808", -1},
      {"-9223372036854775809", 0},
      {"99999999999999999999999", -1},
      {"08", std::nullopt},
      {"0x", std::nullopt},
      {"0x-1", std::nullopt},
      {"5\f", std::nullopt},
      {"- 5", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"1e3", std::nullopt},
      {"\f", std::nullopt},
      {"\"5\"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Quote makes the whitespace and control bytes of a failing value visible in the message.
    EXPECT_EQ(ToolInt(c.value), c.read) << helpers::Quote(c.value);
  }
}

// Builds the expected reading with its fields in aggregate order: SSID, key, key-management bits,
// priority.
NetworkReading network(std::optional<std::string> ssid, NetworkKey key, unsigned keyMgmt,
                       int priority) {
  return {std::move(ssid), std::move(key), keyMgmt, priority};
}

// An expected key read from a quoted psk value.
NetworkKey passphrase(std::string p) {
  return {NetworkKey::Kind::Passphrase, std::move(p)};
}

// What the tool makes of a block: the network it reads, that it refuses the block (and
// which line decides it), or a line not decided here.
TEST(ReadNetworkBlock, ReadsTheNetworkTheToolReads) {
  // line is 0 when the block Reads. network still holds what was read before a refusing line: the
  // "Old" case keeps its SSID but has an empty key.
  const struct {
    const char* name;
    std::string block;
    BlockVerdict verdict;
    std::size_t line;
    // In the hex-key row, 64 'a' digits give 32 bytes of 0xAA, and the space after them is
    // accepted.
    NetworkReading network;
  } cases[] = {
      {"a passphrase runs to the last quote on its line; the last psk line counts",
       "network={\n\tssid=\"Beta\"\n\tpsk=\"password1\"\n\tpsk=\"password2\";\n"
       "\tkey_mgmt=WPA-PSK\n}\n",
       BlockVerdict::Reads, 0, network("Beta", passphrase("password2"), 0x2, 0)},
      {"a comment with quotes after an SSID, a control byte after a passphrase",
       "network={\n\tssid=\"Cafe\" # the \"lab\"\n\tpsk=\"password1\"\f\n\tkey_mgmt=SAE\n}\n",
       BlockVerdict::Reads, 0, network("Cafe", passphrase("password1"), 0x400, 0)},
      {"a quote inside a passphrase, words split by a tab, a priority in hex",
       "network={\n\tssid=P\"caf\\xc3\\xa9\"\n\tpsk=\"pass\"word\"x\n"
       "\tkey_mgmt=WPA-PSK\tSAE\n\tpriority=0x10\n}\n",
       BlockVerdict::Reads, 0, network("caf\xC3\xA9", passphrase("pass\"word"), 0x402, 16)},
      {"a key in hex digits, an empty SSID, fields the check takes",
       "network={\n\tssid=\"\"\n\tpsk=" + std::string(64, 'a') + " \n\tscan_ssid=1\n}\n",
       BlockVerdict::Reads, 0,
       network("", {NetworkKey::Kind::Hex, std::string(32, '\xAA')}, kDefaultKeyMgmt, 0)},
      {"NULL sets no SSID", "network={\n\tssid=\"Cafe\"\n\tssid=NULL\n\tkey_mgmt=NONE\n}\n",
       BlockVerdict::Reads, 0, network(std::nullopt, {}, 0x4, 0)},
      {"a passphrase the tool cuts at the last quote, 2 bytes",
       "network={\n\tssid=\"Old\"\n\tpsk=\"pa\"ss #word1\"\n}\n", BlockVerdict::Refuses, 3,
       network("Old", {}, kDefaultKeyMgmt, 0)},
      {"a quote never closed, in any field",
       "network={\n\tssid=\"Lab\"\n\tid_str=\"lab\n\tfrequency=2412\n}\n", BlockVerdict::Refuses, 3,
       network("Lab", {}, kDefaultKeyMgmt, 0)},
      {"no key_mgmt word, a line with no \"=\" after",
       "network={\n\tssid=\"Lab\"\n\tkey_mgmt= \n\tbroken\n}\n", BlockVerdict::Refuses, 3,
       network("Lab", {}, kDefaultKeyMgmt, 0)},
      {"a name no field of the tool's has", "network={\n\tssid =\"Lab\"\n}\n",
       BlockVerdict::Refuses, 2, network(std::nullopt, {}, kDefaultKeyMgmt, 0)},
      {"a block never closed", "network={\n\tssid=\"Lab\"\n", BlockVerdict::Refuses, 1,
       network("Lab", {}, kDefaultKeyMgmt, 0)},
      {"a field not modelled with a value the check does not take, a key_mgmt word outside "
       "the tool's list",
       "network={\n\tssid=\"Lab\"\n\tfrequency=2412\n\tkey_mgmt=SAE-EXT-KEY\n\tpriority=3\n}\n",
       BlockVerdict::Unsure, 3, network("Lab", {}, kDefaultKeyMgmt, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // When Unsure, line names the first line not decided here, in that row the frequency line (3).
    // The priority after it is still read.
    const BlockReading r = ReadNetworkBlock(c.block);
    EXPECT_EQ(r.verdict, c.verdict);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.network, c.network);
  }
  // Lines are numbered in the file from the block's first line.
  EXPECT_EQ(ReadNetworkBlock("network={\n\tssid=\"Lab\"\n", 7).line, 7u);
}

// Words come in rising bit order: 0x104 is 0x4 (NONE, as key_mgmt=NONE reads above) and then
// 0x100. The result is empty when a set bit has no checked word or no bit is set.
TEST(CheckedKeyMgmtWords, GivesTheCheckWordsOfTheBits) {
  EXPECT_EQ(CheckedKeyMgmtWords(0x402), "WPA-PSK SAE");
  EXPECT_EQ(CheckedKeyMgmtWords(0x104), "NONE WPA-PSK-SHA256");
  EXPECT_EQ(CheckedKeyMgmtWords(kDefaultKeyMgmt), std::nullopt);  // WPA-EAP has no such word
  EXPECT_EQ(CheckedKeyMgmtWords(0x40), std::nullopt);             // FT-PSK
  EXPECT_EQ(CheckedKeyMgmtWords(0), std::nullopt);
}

}  // namespace
}  // namespace wpaconf
