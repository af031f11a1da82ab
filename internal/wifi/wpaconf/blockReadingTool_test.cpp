// The program's reading of a network block against wpa_supplicant's own: single blocks made
// of the value forms that decide what the tool reads (text after a passphrase's last quote,
// ";", control bytes, "#" after a quote, comments after quoted SSIDs, fields given twice,
// more than ten lines, hex and P"..." SSIDs, SAE and open networks, priorities in every form
// strtol reads), each read by ReadNetworkBlock and by the tool. Where the program says the
// tool reads a network, the tool reads that network: its SSID, key, key management and
// priority; where it says the tool refuses the block, the tool refuses it.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.hpp"
#include "internal/wifi/wpaconf/blockReading.hpp"
#include "internal/wifi/wpaconf/passphraseKey.hpp"
#include "internal/wifi/wpaconf/stationCheck.hpp"
#include "internal/wifi/wpaconf/wpaconfTestSupport.hpp"
#include "vorrel/helpers/text.hpp"

namespace wpaconf {
namespace {

using namespace std::string_literals;
using testing::Below;
using testing::Rng;

template <typename T, std::size_t N>
const T& pick(Rng& rng, const T (&items)[N]) {
  return items[Below(rng, N)];
}

std::string hexDigits(Rng& rng, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back("0123456789abcdefABCDEF"[Below(rng, 22)]);
  }
  return out;
}

// A value from `read` (forms the tool reads, many of which the check refuses), or now and
// then from `refused` (forms it refuses).
template <std::size_t R, std::size_t F>
std::string valueOf(Rng& rng, const std::string (&read)[R], const std::string (&refused)[F]) {
  return Below(rng, 9) == 0 ? pick(rng, refused) : pick(rng, read);
}

std::string ssidValue(Rng& rng) {
  static const std::string kRead[] = {
      "\"Cafe\"",
      "\"Caf\xC3\xA9 Gast\"",
      "\"a#b\"",
      "\"#\"",
      "\"Cafe\" # the \"lab\"",
      "\"Ca\"fe\"",
      "\"Ca\x01"
      "fe\"",
      "\"\"",
      "\"" + std::string(32, 's') + "\"",
      "P\"caf\\xc3\\xa9\"",
      "P\"a\\\"b\\x4\\101\\q\"",
      "P\"a\\\\\"",
      "P\"\"",
      "NULL",
      "",
      "43616665",
      "4361666543616665436166654361666543616665436166654361666543616665",
  };
  static const std::string kRefused[] = {
      "\"Cafe\";",
      "\"Cafe\" x",
      "\"Cafe\"\f",
      "\"Cafe",
      "\"" + std::string(33, 's') + "\"",
      "P\"",
      "P\"x\" y",
      "null",
      "436",
      "43616g",
      "436166654361666543616665436166654361666543616665436166654361666543",
  };
  if (Below(rng, 6) == 0) {
    return hexDigits(rng, 2 * Below(rng, 34));  // 0 to 33 bytes
  }
  return valueOf(rng, kRead, kRefused);
}

std::string pskValue(Rng& rng) {
  static const std::string kRead[] = {
      "\"password1\"",
      "\"password1\";",
      "\"password1\" x",
      "\"password1\" x \"",
      "\"password1\"\f",
      "\"password1\"\x01",
      "\"password1\" # was \"password0\"",
      "\"pass\"word\"x",
      "\"pass#word1\"",
      "\"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\"",
      "\"" + std::string(8, 'p') + "\"",
      "\"" + std::string(63, 'p') + "\"",
      "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef",
      "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef # key",
      "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210 ",
  };
  static const std::string kRefused[] = {
      "\"pa\"ss #word1\"",
      "\"pass\x01word1\"",
      "\"pass\x7fword1\"",
      "\"" + std::string(7, 'p') + "\"",
      "\"" + std::string(64, 'p') + "\"",
      "\"password1",
      "P\"password1\"",
      "NULL",
      "ext:key",
      "  \"password1\"",
      "\"\"",
      "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde",
      "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0",
      "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdex",
      "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\f",
      "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef;",
  };
  return valueOf(rng, kRead, kRefused);
}

std::string keyMgmtValue(Rng& rng) {
  static const char* const kWords[] = {"WPA-PSK", "SAE",     "NONE",    "WPA-PSK-SHA256",
                                       "WPA-EAP", "FT-PSK",  "OWE",     "IEEE8021X",
                                       "FT-SAE",  "WPA-PSK", "WPA-PSK", "SAE"};
  static const char* const kSeparators[] = {" ", " ", "\t", "  "};
  static const char* const kOdd[] = {"",        " ",           "\"SAE\"", "SAE\f",
                                     "wpa-psk", "SAE-EXT-KEY", "WPA2-PSK"};
  if (Below(rng, 10) == 0) {
    return pick(rng, kOdd);
  }
  std::string out = Below(rng, 6) == 0 ? " " : "";
  const std::size_t n = 1 + Below(rng, 3);
  for (std::size_t i = 0; i < n; ++i) {
    out += (i == 0 ? "" : pick(rng, kSeparators));
    out += pick(rng, kWords);
  }
  return out;
}

std::string priorityValue(Rng& rng) {
  static const std::string kRead[] = {
      "0",
      "5",
      "-3",
      "10",
      "2147483647",
      "2147483648",
      "-2147483649",
      "4294967296",
      "99999999999",
      "9223372036854775808",
      "-9223372036854775809",
      "0x10",
      "-0x10",
      "0X1f",
      "010",
      "",
      " 5",
      "\f5",
      "+5",
      "00",
      "5 # five",
      "0x8000000000000000",
      "-99999999999999999999",
  };
  static const std::string kRefused[] = {"08", "0x", "5\f", "- 5", "-", "1e3", "0x-1", "\"5\""};
  if (Below(rng, 3) == 0) {
    return std::to_string(static_cast<long long>(Below(rng, 4000000000u)) - 2000000000);
  }
  return valueOf(rng, kRead, kRefused);
}

// One block: its text, and whether it holds a line whose reading the program leaves open (a
// field it does not model with a value the check does not take, or an unknown key_mgmt word).
struct Block {
  std::string text;
  bool unmodelled = false;
};

Block randomBlock(Rng& rng) {
  Block b;
  std::vector<std::string> lines;
  static const char* const kIndents[] = {"\t", "\t", "  ", ""};
  const auto field = [&](const std::string& name, const std::string& value) {
    lines.push_back(std::string(pick(rng, kIndents)) + name + "=" + value);
  };
  // Each of the four fields absent, once, or given again.
  static const std::size_t kCounts[] = {0, 1, 1, 1, 2, 3};
  for (std::size_t i = pick(rng, kCounts) + (Below(rng, 6) == 0 ? 0 : 1); i > 0; --i) {
    field("ssid", ssidValue(rng));
  }
  for (std::size_t i = pick(rng, kCounts); i > 0; --i) {
    field("psk", pskValue(rng));
  }
  for (std::size_t i = pick(rng, kCounts); i > 0; --i) {
    const std::string value = keyMgmtValue(rng);
    field("key_mgmt", value);
  }
  for (std::size_t i = pick(rng, kCounts); i > 0; --i) {
    field("priority", priorityValue(rng));
  }
  // Other lines: quiet ones, fields the check takes, fields the program does not model, and
  // lines the tool refuses whatever the field.
  static const struct {
    const char* line;
    bool unmodelled;
  } kOthers[] = {
      {"# a comment", false},
      {"", false},
      {"scan_ssid=1", false},
      {"ieee80211w=2", false},
      {"id_str=\"lab\"", false},
      {"bssid=00:11:22:aa:bb:cc", false},
      {"frequency=2412", true},
      {"eap=PEAP", true},
      {"SSID=\"x\"", true},
      {"scan_ssid=2", true},
      {"ssid =\"x\"", false},
      {"psk \"password1\"", false},
      {"=x", false},
      {"id_str=\"lab", false},
      {"bgscan=\"simple", false},
  };
  const std::size_t others = Below(rng, 4) == 0 ? 8 + Below(rng, 6) : Below(rng, 3);
  for (std::size_t i = 0; i < others; ++i) {
    const auto& other = kOthers[Below(rng, Below(rng, 6) == 0 ? std::size(kOthers) : 6)];
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(Below(rng, lines.size() + 1)),
                 std::string(pick(rng, kIndents)) + other.line);
    b.unmodelled = b.unmodelled || other.unmodelled;
  }
  // Now and then a line the tool skips: the one after a line that starts with NUL.
  if (Below(rng, 10) == 0) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(Below(rng, lines.size() + 1)),
                 "\0\n\tpsk=\"skipped-pass\""s);
  }
  for (const std::string& line : lines) {
    if (line.find("key_mgmt=") != std::string::npos) {
      for (const char* unknown : {"WPA2-PSK", "wpa-psk", "SAE-EXT-KEY", "\"SAE\"", "SAE\f"}) {
        b.unmodelled = b.unmodelled || line.find(unknown) != std::string::npos;
      }
    }
  }
  b.text = "network={\n";
  for (const std::string& line : lines) {
    b.text += line + "\n";
  }
  if (Below(rng, 20) != 0) {
    b.text += "}\n";
  }
  return b;
}

// The network the tool read, in the program's terms.
NetworkReading toolNetwork(const testing::ToolReading& r) {
  NetworkReading n;
  const testing::ToolFields& fields = r.fields.front();
  if (fields.contains("ssid")) {
    n.ssid = r.networks.front().ssid;
  }
  if (fields.contains("psk (from passphrase)")) {
    n.key = {NetworkKey::Kind::Passphrase, fields.at("psk (ascii passphrase)")};
  } else if (!r.networks.front().key.empty()) {
    n.key = {NetworkKey::Kind::Hex, *DecodeString(r.networks.front().key)};
  }
  if (const auto it = fields.find("key_mgmt"); it != fields.end()) {
    n.keyMgmt = static_cast<unsigned>(std::stoul(it->second, nullptr, 16));
  }
  n.priority = static_cast<int>(testing::detail::printedPriority(fields));
  return n;
}

std::string describe(const NetworkReading& n) {
  std::string out = "ssid " + (n.ssid ? helpers::Quote(*n.ssid) : "none") + ", key ";
  out += n.key.kind == NetworkKey::Kind::None         ? "none"
         : n.key.kind == NetworkKey::Kind::Passphrase ? "passphrase " + helpers::Quote(n.key.bytes)
                                                      : "hex " + HexDigits(n.key.bytes);
  return out + ", key_mgmt " + std::to_string(n.keyMgmt) + ", priority " +
         std::to_string(n.priority);
}

TEST(BlockReadingAgainstTheTool, ReadsEachBlockAsTheToolDoes) {
  KESTLE_REQUIRE_SUPPLICANT(tool);
  Rng rng(20261216);
  std::vector<Block> blocks;
  std::vector<std::string> texts;
  for (int i = 0; i < 1200; ++i) {
    blocks.push_back(randomBlock(rng));
    texts.push_back(blocks.back().text);
  }
  testsupport::TempDir dir;
  const std::vector<testing::ToolReading> readings =
      testing::ReadEachWithTool(*tool, dir.Path(), texts);
  std::size_t reads = 0;
  std::size_t checkRefuses = 0;  // of those the tool reads
  std::size_t refuses = 0;
  std::size_t unsure = 0;
  std::size_t disagreements = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const std::string& text = blocks[i].text;
    const testing::ToolReading& tool = readings[i];
    ASSERT_TRUE(tool.takes.has_value()) << helpers::Quote(text) << "\n" << tool.output;
    const BlockReading mine = ReadNetworkBlock(text);
    const auto disagree = [&](const std::string& what) {
      ++disagreements;
      ADD_FAILURE() << what << " in " << helpers::Quote(text) << "\n" << tool.output;
    };
    // The check is stricter than the tool: a block it takes is one the program reads.
    if (!CheckStationFile(text) && mine.verdict != BlockVerdict::Reads) {
      disagree("the check takes the block, the program does not read it");
    }
    switch (mine.verdict) {
      case BlockVerdict::Refuses:
        ++refuses;
        if (*tool.takes) {
          disagree("the program says the tool refuses the block, the tool reads it");
        }
        continue;
      case BlockVerdict::Reads:
        ++reads;
        checkRefuses += CheckStationFile(text) ? 1 : 0;
        if (!*tool.takes) {
          disagree("the program says the tool reads the block, the tool refuses it");
          continue;
        }
        break;
      case BlockVerdict::Unsure:
        ++unsure;
        if (!blocks[i].unmodelled) {
          disagree("the program is unsure of a block of lines it models");
        }
        if (!*tool.takes) {
          continue;
        }
        break;
    }
    // Where the tool reads the block, its network is the program's.
    ASSERT_EQ(tool.networks.size(), 1u) << helpers::Quote(text) << "\n" << tool.output;
    const NetworkReading theirs = toolNetwork(tool);
    if (theirs != mine.network) {
      disagree("the tool reads " + describe(theirs) + ", the program " + describe(mine.network));
    }
    if (mine.network.key.kind == NetworkKey::Kind::Passphrase &&
        tool.networks.front().key !=
            PassphraseKey(mine.network.ssid.value_or(""), mine.network.key.bytes)) {
      disagree("the tool derives another key");
    }
  }
  std::cout << "network blocks read: " << blocks.size() << "\n  the tool reads them: " << reads
            << " (the check refuses " << checkRefuses << " of them)"
            << "\n  the tool refuses them: " << refuses << "\n  a line not decided here: " << unsure
            << "\n";
  EXPECT_EQ(disagreements, 0u);
  // The set covers both verdicts well.
  EXPECT_GT(reads, blocks.size() / 5);
  EXPECT_GT(refuses, blocks.size() / 5);
}

}  // namespace
}  // namespace wpaconf
