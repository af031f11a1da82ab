// What the tests of the station files share: wpa_supplicant itself as the judge of a
// configuration file, where it is installed.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "internal/platform/commandRunner.hpp"
#include "internal/wifi/wpaconf/wpaSyntax.hpp"
#include "vorrel/helpers/numbers.hpp"

namespace wpaconf::testing {

// The first of the paths that is an installed program, or none. Only the Debian package's
// paths are given: a stand-in on PATH must not judge.
inline std::optional<std::string> InstalledAt(std::initializer_list<const char*> paths) {
  for (const char* path : paths) {
    if (::access(path, X_OK) == 0) {
      return std::string(path);
    }
  }
  return std::nullopt;
}

// The installed wpa_supplicant, or none.
inline std::optional<std::string> SupplicantPath() {
  return InstalledAt({"/usr/sbin/wpa_supplicant", "/sbin/wpa_supplicant"});
}

// Declares `var`, the installed wpa_supplicant; when there is none, the test fails under CI
// (KESTLE_CI set, as .ci/run does) and is skipped with the reason elsewhere.
#define KESTLE_REQUIRE_SUPPLICANT(var)                                                         \
  const std::optional<std::string> var = ::wpaconf::testing::SupplicantPath();                 \
  if (!var) {                                                                                  \
    if (std::getenv("KESTLE_CI") != nullptr) {                                                 \
      FAIL() << "wpa_supplicant is not installed (Debian package wpasupplicant)";              \
    }                                                                                          \
    GTEST_SKIP() << "skipped: wpa_supplicant is not installed (Debian package wpasupplicant)"; \
  }

// wpa_supplicant's verdict on the configuration file at path: true when it reads the file
// whole, false when it refuses it, none when its run told neither (the text says why). It is
// run on an interface that does not exist, so after reading the file it stops.
struct Verdict {
  std::optional<bool> takes;
  std::string output;  // what the tool wrote, for a failure message
};

// What the tool's output says of the file it was given: read whole, refused, or neither.
inline std::optional<bool> TakesFile(std::string_view output) {
  if (output.find("Failed to read or parse configuration") != std::string_view::npos) {
    return false;
  }
  if (output.find("Successfully initialized wpa_supplicant") != std::string_view::npos) {
    return true;
  }
  return std::nullopt;
}

inline Verdict JudgeFile(platform::CommandRunner& runner, const std::string& tool,
                         const std::string& path) {
  platform::Command cmd{{tool, "-c", path, "-i", "kestlenone0", "-D", "nl80211"},
                        std::chrono::seconds(20)};
  const platform::CommandResult result = runner.Run(cmd);
  return {TakesFile(result.output), result.output};
}

// A network as wpa_supplicant read it from a configuration file: the bytes of its SSID and
// the key it holds for it (64 hex digits, derived from the passphrase or given as such),
// empty for a network without one.
struct ToolNetwork {
  std::string ssid;
  std::string key;

  friend bool operator==(const ToolNetwork&, const ToolNetwork&) = default;
};

// What wpa_supplicant read from the configuration file at path: its verdict (as JudgeFile)
// and, from its debugging output with keys shown (-dd -K), every network it read, in order.
struct ToolReading {
  std::optional<bool> takes;
  std::vector<ToolNetwork> networks;
  std::string output;
};

namespace detail {

// The bytes of a hex dump's values: at most `count` two-digit tokens from the text's start.
inline std::string hexTokens(std::string_view text, std::size_t count) {
  std::string out;
  std::size_t i = 0;
  while (out.size() < count) {
    while (i < text.size() && text[i] == ' ') {
      ++i;
    }
    const auto hi = i + 2 <= text.size() ? helpers::HexDigit(text[i]) : std::nullopt;
    const auto lo = hi ? helpers::HexDigit(text[i + 1]) : std::nullopt;
    if (!lo) {
      break;
    }
    out.push_back(static_cast<char>(*hi << 4 | *lo));
    i += 2;
  }
  return out;
}

}  // namespace detail

inline ToolReading ReadWithTool(platform::CommandRunner& runner, const std::string& tool,
                                const std::string& path) {
  platform::Command cmd{{tool, "-dd", "-K", "-c", path, "-i", "kestlenone0", "-D", "nl80211"},
                        std::chrono::seconds(20)};
  const platform::CommandResult result = runner.Run(cmd);
  ToolReading r{TakesFile(result.output), {}, result.output};
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < result.output.size();) {
    const std::size_t end = std::min(result.output.find('\n', start), result.output.size());
    lines.push_back(result.output.substr(start, end - start));
    start = end + 1;
  }
  constexpr std::string_view kSSIDDump = "ssid - hexdump_ascii(len=";
  constexpr std::string_view kKeyDumps[] = {"PSK - hexdump(len=32): ",
                                            "PSK (from passphrase) - hexdump(len=32): "};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with("Line: ") && line.ends_with("start of a new network block")) {
      r.networks.emplace_back();
    } else if (line.starts_with(kSSIDDump) && !r.networks.empty()) {
      std::size_t left = std::stoul(line.substr(kSSIDDump.size()));
      std::string& ssid = r.networks.back().ssid;
      while (left > 0 && ++i < lines.size()) {
        const std::string bytes = detail::hexTokens(lines[i], std::min<std::size_t>(left, 16));
        ssid += bytes;
        left -= std::min(left, std::max<std::size_t>(bytes.size(), 1));
      }
    } else if (!r.networks.empty()) {
      for (const std::string_view prefix : kKeyDumps) {
        if (line.starts_with(prefix)) {
          r.networks.back().key = HexDigits(detail::hexTokens(line.substr(prefix.size()), 32));
        }
      }
    }
  }
  return r;
}

// The installed wpa_passphrase (the same package's), or none.
inline std::optional<std::string> PassphraseToolPath() {
  return InstalledAt({"/usr/bin/wpa_passphrase", "/usr/sbin/wpa_passphrase"});
}

// The key wpa_passphrase prints for the SSID and passphrase (64 hex digits), or the empty
// text when it printed none.
inline std::string KeyFromTool(platform::CommandRunner& runner, const std::string& tool,
                               const std::string& ssid, const std::string& passphrase) {
  const platform::CommandResult result =
      runner.Run(platform::Command{{tool, ssid, passphrase}, std::chrono::seconds(20)});
  const std::size_t at = result.output.find("\n\tpsk=");
  if (result.err || at == std::string::npos) {
    return {};
  }
  return result.output.substr(at + 6, 64);
}

// Station files as people write them, each of which wpa_supplicant and the check take.
inline std::vector<std::string> OrdinaryStationFiles() {
  const std::string hexKey = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";
  return {
      // The program's own layout.
      "\nctrl_interface=/var/run/wpa_supplicant\nctrl_interface_group=0\nupdate_config=1\n"
      "\nnetwork={\n\tssid=\"Home Net\"\n\tpsk=\"secret123\"\n\tpriority=1\n}\n"
      "\nnetwork={\n\tssid=\"Caf\xC3\xA9\"\n\tpsk=\"p@ss word!\"\n\tpriority=0\n}\n",
      // An open network.
      "network={\n\tssid=\"Caf\xC3\xA9 Guest\"\n\tkey_mgmt=NONE\n}\n",
      // A passphrase in UTF-8 (8 to 63 bytes).
      "network={\n\tssid=\"Home\"\n\tpsk=\"Gr\xC3\xB6\xC3\x9F"
      "e-Passwort\"\n}\n",
      // Blanks for tabs, a comment after "network={" and after values, blank lines.
      "# written by hand\n\nnetwork={   # at home\n    ssid=\"Home\"   # the router\n"
      "    psk=\"password1\"\n\n    priority=2\n}  # done\n",
      // CR LF line ends.
      "ctrl_interface=/var/run/wpa_supplicant\r\nupdate_config=1\r\n\r\nnetwork={\r\n"
      "\tssid=\"Office\"\r\n\tpsk=\"office-pass\"\r\n}\r\n",
      // A hexadecimal key and a hexadecimal SSID.
      "network={\n\tssid=4b657374\n\tpsk=" + hexKey + "\n}\n",
      // SSIDs in P"..." text.
      "network={\n\tssid=P\"caf\\xc3\\xa9\\n\"\n\tpsk=\"password1\"\n}\n"
      "network={\n\tssid=P\"tab\\there \\\"q\\\" \\101\"\n\tkey_mgmt=NONE\n}\n",
      // The common fields and settings.
      "ctrl_interface=DIR=/var/run/wpa_supplicant GROUP=netdev\nctrl_interface_group=0\n"
      "update_config=1\ncountry=DE\nap_scan=1\n\n"
      "network={\n\tssid=\"Lab\"\n\tscan_ssid=1\n\tpsk=\"lab-password\"\n"
      "\tkey_mgmt=WPA-PSK WPA-PSK-SHA256\n\tproto=RSN WPA\n\tpairwise=CCMP TKIP\n"
      "\tgroup=CCMP TKIP\n\tauth_alg=OPEN\n\tieee80211w=1\n\tbssid=00:11:22:aa:BB:cc\n"
      "\tid_str=\"lab\"\n\tpriority=-3\n\tdisabled=0\n}\n"
      "network={\n\tssid=\"WPA3\"\n\tpsk=\"wpa3-password\"\n\tkey_mgmt=SAE\n"
      "\tieee80211w=2\n\tbssid=any\n}\n",
      // "#" inside quoted values, quotes in a comment; the longest SSID and passphrase.
      "network={\n\tssid=\"a#b\" # the lab\n\tpsk=\"pass#word\"\n}\n"
      "network={\n\tssid=\"" +
          std::string(30, 's') +
          "\" # the \"x\"\n\tkey_mgmt=NONE\n}\n"
          "network={\n\tssid=\"" +
          std::string(32, 's') + "\"\n\tpsk=\"" + std::string(63, '~') + "\"\n}\n",
  };
}

}  // namespace wpaconf::testing
