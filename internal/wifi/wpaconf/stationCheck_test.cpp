#include "internal/wifi/wpaconf/stationCheck.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.hpp"
#include "internal/wifi/wpaconf/wpaSyntax.hpp"
#include "internal/wifi/wpaconf/wpaconfTestSupport.hpp"
#include "vorrel/helpers/text.hpp"

namespace wpaconf {
namespace {

using namespace std::string_literals;

std::string network(std::string_view lines) {
  return "network={\n" + std::string(lines) + "}\n";
}

const std::string kGood = network("\tssid=\"home\"\n\tpsk=\"password1\"\n");

// What may be secret in a text: of every line, what follows its leading run of name bytes
// (letters, digits, "_") and the "=" after it, comments included. The lists of words the
// rules name themselves (key_mgmt=WPA-PKS against "WPA-PSK, ...") are no secret.
std::vector<std::string> valuesOf(std::string_view text) {
  static constexpr std::string_view kListFields[] = {"key_mgmt", "proto", "pairwise", "group",
                                                     "auth_alg"};
  std::vector<std::string> values;
  LineReader lines(text);
  while (const auto line = lines.Next()) {
    std::string_view rest = line->raw;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
      rest.remove_prefix(1);
    }
    std::size_t name = 0;
    while (name < rest.size() &&
           (std::isalnum(static_cast<unsigned char>(rest[name])) != 0 || rest[name] == '_')) {
      ++name;
    }
    if (std::find(std::begin(kListFields), std::end(kListFields), rest.substr(0, name)) !=
        std::end(kListFields)) {
      continue;
    }
    rest.remove_prefix(name);
    if (rest.starts_with('=')) {
      rest.remove_prefix(1);
    }
    values.emplace_back(rest);
  }
  return values;
}

TEST(CheckStationFile, TakesOrdinaryFiles) {
  for (const std::string& text : testing::OrdinaryStationFiles()) {
    EXPECT_EQ(CheckStationFile(text), helpers::Error{}) << helpers::Quote(text);
  }
}

// Each file here is one wpa_supplicant refuses (or one that would leave the unit unable to
// use its networks); the error names the line, the rule and the field, never a value.
TEST(CheckStationFile, RefusesWhatTheToolRefuses) {
  const std::string secret = "TopSecret99";
  const std::string withSecret = "\tpsk=\"" + secret + "\"\n";
  const struct {
    std::string text;
    std::string want;
  } refused[] = {
      // Blanks around "=": the name is everything before it, the value everything after.
      // A name that is no plain name is never quoted: it may hold part of a value.
      {network("\tssid = \"Home\"\n" + withSecret), "line 2: not a field=value line"},
      {network("\tssid= \"Home\"\n" + withSecret), "line 2: ssid not 1 to 32 bytes"},
      {network("\tssid =\"Home\"\n" + withSecret), "line 2: not a field=value line"},
      {network("\tssid=\"Home\"\n\tpsk =\"" + secret + "\"\n"), "line 3: not a field=value line"},
      {network("\tssid=\"Home\"\n\tpsk \"MySecret=Pass1\"\n"), "line 3: not a field=value line"},
      {network("\tssid=\"Home\"\n\tpsk:" + secret + "=x\n"), "line 3: not a field=value line"},
      {network("\tssid=\"Home\"\n\t=" + secret + "\n"), "line 3: not a field=value line"},
      {"My Secret Name=1\n" + kGood, "line 1: not a setting=value line"},
      // Braces: a block left open before the next, a stray "}", "network= {".
      {"network={\n\tssid=\"a\"\n" + kGood, "line 3: unknown network field \"network\""},
      {kGood + "}\n", "line 5: not a setting=value line"},
      {kGood + "network= {\n\tssid=\"x\"\n}\n", "line 5: unknown setting \"network\""},
      {"network={\n\tssid=\"Slow\"\n", "line 1: network block not closed"},
      {kGood + "network={\n\tssid=\"x\"\n", "line 5: network block not closed"},
      {"network={\n\tssid=\"Slow", "line 2: ssid not 1 to 32 bytes"},
      // Misspelt fields, settings and values.
      {network("\tssid=\"Home\"\n\tpks=\"" + secret + "\"\n"),
       "line 3: unknown network field \"pks\""},
      {"ctrl_interfase=/var/run/wpa_supplicant\n" + kGood,
       "line 1: unknown setting \"ctrl_interfase\""},
      {network("\tssid=\"Home\"\n\tkey_mgmt=WPA-PKS\n"), "line 3: key_mgmt not a list of"},
      {network("\tssid=\"Home\"\n\tkey_mgmt=\n"), "line 3: key_mgmt not a list of"},
      {network("\tssid=\"Home\"\n\tpriority=high\n"), "line 3: priority not a decimal number"},
      {network("\tssid=\"Home\"\n\tpriority=010\n"), "line 3: priority not a decimal number"},
      {network("\tssid=\"Home\"\n\tpriority=99999999999\n"), "line 3: priority not a decimal"},
      {network("\tssid=\"Home\"\n\tscan_ssid=2\n"), "line 3: scan_ssid not 0 or 1"},
      {network("\tssid=\"Home\"\n\tkey_mgmt=WPA-EAP\n\teap=PEEP\n"), "line 3: key_mgmt not"},
      {network("\tssid=\"Home\"\n\teap=TTLS\n"), "line 3: unknown network field \"eap\""},
      {network("\tssid=\"Home\"\n\tbssid=00:11:22:33:44\n"), "line 3: bssid not a MAC address"},
      {network("\tssid=\"Home\"\n\tbssid=00:11:22:33:44:5g\n"), "line 3: bssid not a MAC"},
      {network("\tssid=\"Home\"\n\tproto=WPA3\n"), "line 3: proto not a list of"},
      {network("\tssid=\"Home\"\n\tpairwise=WEP40\n"), "line 3: pairwise not a list of"},
      {network("\tssid=\"Home\"\n\tgroup=NONE\n"), "line 3: group not a list of"},
      {network("\tssid=\"Home\"\n\tauth_alg=LEAP\n"), "line 3: auth_alg not a list of"},
      {network("\tssid=\"Home\"\n\tieee80211w=3\n"), "line 3: ieee80211w not 0, 1 or 2"},
      {network("\tssid=\"Home\"\n\tid_str=home\n"), "line 3: id_str not quoted text"},
      {"country=Germany\n" + kGood, "line 1: country not two capital letters or 00"},
      {"ap_scan=3\n" + kGood, "line 1: ap_scan not 0, 1 or 2"},
      {"update_config=yes\n" + kGood, "line 1: update_config not 0 or 1"},
      {"ctrl_interface=/tmp/elsewhere\n" + kGood, "line 1: ctrl_interface not the unit's"},
      {"ctrl_interface_group=wheel;x\n" + kGood, "line 1: ctrl_interface_group not a group"},
      {"update_config=1\nupdate_config=0\n" + kGood,
       "line 2: setting \"update_config\" given twice"},
      {network("\tssid=\"Home\"\n\tssid=\"Work\"\n"), "line 3: network field \"ssid\" given twice"},
      // A comment starts after the second quote: an escaped quote in P"..." text ends it.
      {network("\tssid=P\"a\\\"b#c\\\"d\"\n"), "line 2: ssid not 1 to 32 bytes"},
      {network("\tssid=\"Home\" x\n" + withSecret), "line 2: ssid not 1 to 32 bytes"},
      // A line longer than the tool reads whole.
      {network("\tssid=\"Home\"\n\tid_str=\"" + std::string(3000, 'i') + "\"\n"),
       "line 3: longer than 510 bytes"},
      {"#" + std::string(510, 'c') + "\n" + kGood, "line 1: longer than 510 bytes"},
      // The ssid: required, 1 to 32 bytes once decoded.
      {"", "no complete network block"},
      {"ctrl_interface=/var/run/wpa_supplicant\r\nupdate_config=1\r\n",
       "no complete network block"},
      {"network={\n}\n", "line 1: network block without ssid"},
      {kGood + network("\tfoo=bar\n"), "line 6: unknown network field \"foo\""},
      {kGood + network(withSecret), "line 5: network block without ssid"},
      {network("\tssid=\"\"\n"), "line 2: ssid not 1 to 32 bytes"},
      {network("\tssid=NULL\n"), "line 2: ssid not 1 to 32 bytes"},
      {network("\tssid=\"" + std::string(33, 's') + "\"\n"), "line 2: ssid not 1 to 32 bytes"},
      {network("\tssid=P\"" + std::string(32, 'a') + "\\x41\"\n"), "line 2: ssid not 1 to 32"},
      {network("\tssid=home\n"), "line 2: ssid not 1 to 32 bytes"},
      {network("\tssid=6b6\n"), "line 2: ssid not 1 to 32 bytes"},
      {network("\tssid=P\"\"\n"), "line 2: ssid not 1 to 32 bytes"},
      // The psk: 8 to 63 bytes between quotes without control bytes, or 64 hex digits.
      {network("\tssid=\"home\"\n\tpsk=\"k\"\n"), "line 3: psk not 8 to 63 bytes"},
      {network("\tssid=\"home\"\n\tpsk=\"" + std::string(64, 'p') + "\"\n"), "line 3: psk not"},
      {network("\tssid=\"home\"\n\tpsk=" + std::string(63, 'a') + "\n"), "line 3: psk not"},
      {network("\tssid=\"home\"\n\tpsk=" + std::string(64, 'g') + "\n"), "line 3: psk not"},
      {network("\tssid=\"home\"\n\tpsk=\"Top\tSecret99\"\n"), "line 3: psk not"},
      {network("\tssid=\"home\"\n\tpsk=\"" + secret + "\n"), "line 3: psk not"},
      {network("\tssid=\"home\"\n\tpsk=P\"" + secret + "\"\n"), "line 3: psk not"},
      {network("\tssid=\"home\"\n\tbroken\n"), "line 3: not a field=value line"},
      // Control bytes anywhere, and a CR that ends no line.
      {kGood + "network={\n\tssid=\"a\0b\"\n}\n"s, "line 6: control byte 0x00"},
      {std::string("\x1b[2J") + kGood, "line 1: control byte 0x1b"},
      {kGood + "# \x7f\n", "line 5: control byte 0x7f"},
      {network("\tssid=\"home\"\r\r\n"), "line 2: control byte 0x0d"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(helpers::Quote(c.text));
    const helpers::Error err = CheckStationFile(c.text);
    ASSERT_NE(err, helpers::Error{});
    EXPECT_TRUE(err.Message().starts_with(c.want)) << err.Message();
    // Nothing of a value reaches the message (a run of four bytes or more would).
    for (const std::string& value : valuesOf(c.text)) {
      for (std::size_t i = 0; i + 4 <= value.size(); ++i) {
        EXPECT_EQ(err.Message().find(value.substr(i, 4)), std::string::npos)
            << err.Message() << " quotes " << helpers::Quote(value);
      }
    }
  }
  EXPECT_TRUE(helpers::Is(CheckStationFile(""), ErrNoNetworkBlock));
}

TEST(CheckStationFile, TakesPassphrasesAsTheToolDoes) {
  const struct {
    std::string psk;
    bool taken;
  } cases[] = {
      {"\"Gr\xC3\xB6\xC3\x9F"
       "e-Passwort\"",
       true},
      {"\"" + std::string(8, 'p') + "\"", true},
      {"\"" + std::string(63, 'p') + "\"", true},
      {"\"" + std::string(61, 'p') + "\xC3\xA9\"", true},   // 63 bytes
      {"\"" + std::string(62, 'p') + "\xC3\xA9\"", false},  // 64 bytes
      {"\"pass\"word\"", true},                             // up to the last quote
      {"\"" + std::string(7, 'p') + "\"", false},
      {"\"passw\x9b"
       "rd\"",
       true},  // a byte of no UTF-8 is no control byte to the tool
      {std::string(64, 'F'), true},
      {std::string(65, 'F'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(helpers::Quote(c.psk));
    EXPECT_EQ(!CheckStationFile(network("\tssid=\"x\"\n\tpsk=" + c.psk + "\n")), c.taken);
  }
}

}  // namespace
}  // namespace wpaconf
