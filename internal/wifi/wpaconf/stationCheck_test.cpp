#include "internal/wifi/wpaconf/stationCheck.hpp"

#include <string>

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.hpp"
#include "vorrel/helpers/text.hpp"

namespace wpaconf {
namespace {

using namespace std::string_literals;

std::string network(std::string_view lines) {
  return "network={\n" + std::string(lines) + "}\n";
}

TEST(CheckStationFile, TakesFilesWpaSupplicantAccepts) {
  const std::string accepted[] = {
      network("\tssid=\"home\"\n\tpsk=\"password1\"\n"),
      // CR LF line ends, settings and comments around the blocks, unknown keys in a block.
      "# from the office\r\nctrl_interface=/var/run/wpa_supplicant\r\n\r\nnetwork={\r\n"
      "  ssid=\"a#b\" # the lab\r\n  key_mgmt=NONE\r\n  scan_ssid=1\r\n}\r\n",
      // The other forms of an SSID; a hexadecimal PSK; no PSK at all.
      network("ssid=6b657374\npsk=" + std::string(64, 'a') + "\n"),
      network("ssid=P\"caf\\xc3\\xa9\\n\"\npsk=\"" + std::string(63, '~') + "\"\n"),
      network("ssid=\"" + std::string(32, 's') + "\"\n") +
          network("ssid=\"Caf\xC3\xA9 Guest\"\npsk=\"p@ss word\"\n"),
      // 32 bytes once the escapes are decoded.
      network("ssid=P\"" + std::string(31, 'a') + "\\101\"\n"),
  };
  for (const std::string& text : accepted) {
    EXPECT_EQ(CheckStationFile(text), helpers::Error{}) << helpers::Quote(text);
  }
}

TEST(CheckStationFile, RefusesAFileWithOneBadBlock) {
  const std::string good = network("\tssid=\"home\"\n\tpsk=\"password1\"\n");
  const struct {
    std::string text;
    std::string want;
  } refused[] = {
      {"", "no complete network block"},
      {"ctrl_interface=/var/run/wpa_supplicant\r\nupdate_config=1\r\n",
       "no complete network block"},
      {"network={}\n", "no complete network block"},
      {"network={\n\tssid=\"Slow", "line 2: ssid not 1 to 32 bytes"},
      {"network={\n\tssid=\"Slow\"\n", "line 1: network block not closed"},
      {good + "network={\n\tssid=\"x\"\n", "line 5: network block not closed"},
      {"network={\n}\n", "line 1: network block without ssid"},
      {network("\tpsk=\"abcdefgh\"\n"), "line 1: network block without ssid"},
      {good + network("\tfoo=bar\n"), "line 5: network block without ssid"},
      {network("\tssid=\"\"\n"), "line 2: ssid not 1 to 32 bytes"},
      {network("\tssid=\"" + std::string(33, 's') + "\"\n"), "line 2: ssid not 1 to 32 bytes"},
      {network("\tssid=P\"" + std::string(32, 'a') + "\\x41\"\n"),
       "line 2: ssid not 1 to 32 bytes"},
      {network("\tssid=home\n"), "line 2: ssid not 1 to 32 bytes"},
      {network("\tssid=6b6\n"), "line 2: ssid not 1 to 32 bytes"},
      {network("\tssid=\"" + std::string(40, 's') + "\"\n\tpsk=\"k\"\n"),
       "line 2: ssid not 1 to 32 bytes"},
      {network("\tssid=\"home\"\n\tpsk=\"k\"\n"),
       "line 3: psk not 8 to 63 printable characters or 64 hex digits"},
      {network("\tssid=\"home\"\n\tpsk=\"" + std::string(64, 'p') + "\"\n"),
       "line 3: psk not 8 to 63"},
      {network("\tssid=\"home\"\n\tpsk=" + std::string(63, 'a') + "\n"), "line 3: psk not 8 to 63"},
      {network("\tssid=\"home\"\n\tpsk=\"passw\xC3\xB6rd\"\n"), "line 3: psk not 8 to 63"},
      {network("\tssid=\"home\"\n\tpsk=\"password1\n"), "line 3: psk not 8 to 63"},
      {network("\tssid=\"home\"\n\tbroken\n"), "line 3: not a key=value line"},
      {good + "network={\n\tssid=\"a\0b\"\n}\n"s, "line 6: control byte 0x00"},
      {std::string("\x1b[2J") + good, "line 1: control byte 0x1b"},
      {good + "# \x7f\n", "line 5: control byte 0x7f"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(helpers::Quote(c.text));
    const helpers::Error err = CheckStationFile(c.text);
    ASSERT_NE(err, helpers::Error{});
    EXPECT_TRUE(err.Message().starts_with(c.want)) << err.Message();
  }
  EXPECT_TRUE(helpers::Is(CheckStationFile(""), ErrNoNetworkBlock));
}

}  // namespace
}  // namespace wpaconf
