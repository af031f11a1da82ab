// The station and hot-spot files this program writes, read back by wpa_supplicant itself:
// after every save the tool must read the new network with the key wpa_passphrase derives
// for it, and every network it could read before, whatever bytes the SSID and passphrase
// hold.
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.hpp"
#include "internal/wifi/wpaconf/passphraseKey.hpp"
#include "internal/wifi/wpaconf/stationCheck.hpp"
#include "internal/wifi/wpaconf/stationFile.hpp"
#include "internal/wifi/wpaconf/wpaconf.hpp"
#include "internal/wifi/wpaconf/wpaconfTestSupport.hpp"
#include "vorrel/helpers/text.hpp"

namespace wpaconf {
namespace {

using namespace std::string_literals;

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
    const auto saved = StoreNetwork(stored, c.ssid, c.psk);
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

// A block the check refuses but the tool reads, made from a variant (the network's own
// lines) and a cause of the refusal.
struct StoredVariant {
  const char* name;
  std::string open;  // the "network={" line
  std::string lines;
};

struct RefusalCause {
  const char* name;
  std::string lines;  // added at the end of the block
  bool psk = false;   // a passphrase put before the network's own psk line
};

std::string withCause(const StoredVariant& v, const RefusalCause& c) {
  std::string lines = v.lines;
  if (c.psk) {
    const std::size_t at = lines.find("\tpsk=");
    lines.insert(at == std::string::npos ? lines.size() : at,
                 at == std::string::npos
                     ? "\tpsk=\"earlier-pass\"\n\tpsk=" + std::string(64, 'e') + "\n"
                     : std::string("\tpsk=\"earlier-pass\"\n"));
  }
  return v.open + "\n" + lines + c.lines + "}\n";
}

// For every network the tool read before a save, it reads the same SSID, key and parsed
// fields after it, but for the fields a warning names; a network a warning leaves out is
// absent; no other network appears.
TEST_F(RoundTrip, ASaveChangesNoNetworkTheToolReads) {
  KESTLE_REQUIRE_SUPPLICANT(tool);
  ASSERT_TRUE(passphraseTool_.has_value()) << "wpa_passphrase is not installed";
  const std::string hexKey(64, 'b');
  const StoredVariant variants[] = {
      {"plain", "network={", "\tssid=\"Cafe\"\n\tpsk=\"cafe-pass1\"\n"},
      {"comments after the values", "network={",
       "\tssid=\"Cafe\" # \"x\"\n\tpsk=\"cafe-pass1\" # was \"cafe-pass0\"\n"},
      {"a hex SSID", "network={", "\tssid=43616665\n\tpsk=\"cafe-pass1\"\n"},
      {"a P\"...\" SSID", "network={",
       "\tssid=P\"caf\\xc3\\xa9 \\\"q\\\"\"\n\tpsk=\"cafe-pass1\"\n"},
      {"a hex key", "network={", "\tssid=\"Cafe\"\n\tpsk=" + hexKey + "\n"},
      {"an open network", "network={", "\tssid=\"Cafe\"\n\tkey_mgmt=NONE\n"},
      {"a hidden network", "network={", "\tssid=\"Cafe\"\n\tscan_ssid=1\n\tpsk=\"cafe-pass1\"\n"},
      {"a disabled network", "network={", "\tssid=\"Cafe\"\n\tpsk=\"cafe-pass1\"\n\tdisabled=1\n"},
      {"WPA3 only", "network={",
       "\tssid=\"Cafe\"\n\tpsk=\"cafe-pass1\"\n\tkey_mgmt=SAE\n\tieee80211w=2\n"},
      {"WPA2 and WPA3", "network={",
       "\tssid=\"Cafe\"\n\tpsk=\"cafe-pass1\"\n\tkey_mgmt=WPA-PSK SAE\n"},
      {"comment lines inside", "network={",
       "\t# upstairs\n\tssid=\"Cafe\"\n\n\t# its passphrase\n\tpsk=\"cafe-pass1\"\n"},
      {"a comment after the brace", "network={ # cafe", "\tssid=\"Cafe\"\n\tpsk=\"cafe-pass1\"\n"},
  };
  const RefusalCause causes[] = {
      {"a channel", "\tfrequency=2412\n"},
      {"channels to scan", "\tfreq_list=2412 2437\n"},
      {"background scans", "\tbgscan=\"simple:30:-45:300\"\n"},
      {"a comment line over 510 bytes", "\t# " + std::string(600, 'c') + "\n"},
      {"a control byte in a comment", "\t# \x1b[2J\n"},
      {"a quoted passphrase, then the network's own psk", "", true},
      // Lines wpa_supplicant skips or cuts: what it does not read must not count.
      {"a line starting with NUL, then the saved SSID", "\0\n\tssid=\"New\"\n"s},
      {"a line starting with NUL, then another passphrase", "\0 x\n\tpsk=\"other-pass\"\n"s},
      {"a line starting with NUL, then another key management", "\0\n\tkey_mgmt=SAE\n"s},
      {"a NUL in a passphrase's line", "\tpsk=\"cafe-pass2\"\0\"-more\" # x\n"s},
      {"blanks past the tool's buffer, then the saved SSID",
       "\t" + std::string(2000, ' ') + "ssid=\"New\"\n"},
      {"a hex SSID cut by the tool's buffer",
       "\t" + std::string(1985, ' ') + "ssid=436166653132\n"},
      // Values the tool reads in forms the check refuses: written again as the tool reads
      // them, never as another network.
      {"a \";\" after a passphrase's closing quote", "\tpsk=\"cafe-pass2\";\n"},
      {"a control byte after a passphrase's closing quote", "\tpsk=\"cafe-pass2\"\f\n"},
      {"key management split by a tab", "\tkey_mgmt=WPA-PSK\tSAE\n"},
      {"a priority in hex", "\tpriority=0x10\n"},
  };
  const std::string home = "network={\n\tssid=\"Home\"\n\tpsk=\"home-pass1\"\n}\n";
  const testing::ToolNetwork added{"New", key("New", "new-pass-1")};
  ASSERT_EQ(added.key.size(), 64u);
  struct Case {
    std::string name;
    std::string stored;
    testing::ToolReading before;
    std::optional<StoredFile> saved;
    testing::SaveJudgement judged;
  };
  std::vector<Case> cases;
  for (const StoredVariant& v : variants) {
    for (const RefusalCause& c : causes) {
      cases.push_back({std::string(v.name) + ", " + c.name,
                       std::string(kStationHeader) + "\n" + home + "\n" + withCause(v, c),
                       {},
                       std::nullopt,
                       {}});
    }
  }
  testing::InParallel(cases.size(),
                      [&](platform::CommandRunner& runner, unsigned w, std::size_t i) {
                        const std::string path = dir_ / ("worker" + std::to_string(w) + ".conf");
                        const auto read = [&](const std::string& text) {
                          std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
                          return testing::ReadWithTool(runner, *tool_, path);
                        };
                        Case& c = cases[i];
                        c.before = read(c.stored);
                        auto saved = StoreNetwork(c.stored, "New", "new-pass-1");
                        if (saved) {
                          c.judged = testing::JudgeSave(c.stored, *saved, added, read);
                          c.saved = std::move(*saved);
                        }
                      });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(CheckStationFile(c.stored)) << c.stored;
    ASSERT_EQ(c.before.takes, true) << c.stored << c.before.output;
    ASSERT_EQ(c.before.networks.size(), 2u);
    ASSERT_TRUE(c.saved.has_value());
    const testing::SaveJudgement& j = c.judged;
    EXPECT_TRUE(j.faults.empty()) << j.faults.front() << "\n" << c.saved->text;
    // Every one of these networks is kept, written again without what the check refuses;
    // none goes for the saved one because of a line the tool does not read.
    EXPECT_EQ(j.same, 2u) << c.saved->text;
    EXPECT_EQ(j.replaced, 0u);
    EXPECT_TRUE(c.saved->leftOut.empty());
    EXPECT_EQ(c.saved->rewritten.size(), 1u);
  }
}

// Every field a save may leave out whatever its value is one wpa_supplicant reads; a block
// the check refuses for it is written again without it, the network otherwise the same.
TEST_F(RoundTrip, EveryTuningFieldIsOneTheToolReadsAndASaveLeavesOut) {
  KESTLE_REQUIRE_SUPPLICANT(tool);
  ASSERT_TRUE(passphraseTool_.has_value()) << "wpa_passphrase is not installed";
  const std::map<std::string_view, std::string_view> samples = {{"frequency", "2412"},
                                                                {"freq_list", "2412 2437"},
                                                                {"scan_freq", "2412"},
                                                                {"bgscan", "\"simple\""},
                                                                {"mode", "2"},
                                                                {"wps_disabled", "1"},
                                                                {"ht40", "1"},
                                                                {"vht", "1"},
                                                                {"beacon_int", "100"},
                                                                {"dtim_period", "2"},
                                                                {"ignore_broadcast_ssid", "1"}};
  const testing::ToolNetwork added{"New", key("New", "new-pass-1")};
  for (const std::string_view field : kTuningFields) {
    SCOPED_TRACE(field);
    ASSERT_TRUE(samples.contains(field));
    const std::string stored =
        "network={\n\tssid=\"Lab\"\n\tpsk=\"lab-password\"\n\tscan_ssid=1\n\t" +
        std::string(field) + "=" + std::string(samples.at(field)) + "\n}\n";
    ASSERT_EQ(read(stored).takes, true);
    const auto saved = StoreNetwork(stored, "New", "new-pass-1");
    ASSERT_TRUE(saved.has_value()) << saved.error().Message();
    EXPECT_EQ(testing::Messages(saved->rewritten),
              std::vector<std::string>{"line 1: left out " + std::string(field)});
    const testing::SaveJudgement j = testing::JudgeSave(
        stored, *saved, added, [this](const std::string& text) { return read(text); });
    EXPECT_EQ(j.same, 1u);
    EXPECT_TRUE(j.faults.empty()) << j.faults.front();
  }
}

// The network a user saves is the one wpa_supplicant prefers, after one save and after the
// next: kept networks at priorities 0, 1, 10, -3 and 2147483647, with key management, a hex
// SSID or open, and a record at 7. Every kept network keeps its key and its priority, the
// record's included, but where one stands at the largest: then the kept ones keep their
// order below the saved one (the network saved first among them, on the second save).
TEST_F(RoundTrip, TheSavedNetworkIsTheOneTheToolPrefers) {
  KESTLE_REQUIRE_SUPPLICANT(tool);
  ASSERT_TRUE(passphraseTool_.has_value()) << "wpa_passphrase is not installed";
  const auto blocks = [](const std::string& wpa, const std::string& hex, const std::string& open) {
    return "network={\n\tssid=\"Old\"\n\tpsk=\"old-pass-1\"\n\tkey_mgmt=WPA-PSK\n\tpriority=" +
           wpa + "\n}\nnetwork={\n\tssid=486578\n\tpsk=\"hex-pass-1\"\n\tpriority=" + hex +
           "\n}\nnetwork={\n\tssid=\"Open\"\n\tkey_mgmt=NONE\n\tpriority=" + open +
           "\n}\nnetwork={\n\tssid=\"Rec\"\n\tpsk=\"rec-pass-1\"\n\tpriority=7\n}\n";
  };
  const std::string top = "2147483647";
  const struct {
    std::string stored;
    int first;  // the first saved network's priority
    int second;
  } cases[] = {
      {blocks("0", "0", "0"), 8, 9},
      {blocks("10", "1", "-3"), 11, 12},
      {blocks("-3", "-3", "0"), 8, 9},
      {blocks("10", top, "0"), 2147483647, 2147483647},
      {blocks(top, "1", top), 2147483647, 2147483647},
      {blocks("2147483646", top, "10"), 2147483647, 2147483647},
  };
  const testing::ToolNetwork first{"New", key("New", "new-pass-1")};
  const testing::ToolNetwork second{"Newer", key("Newer", "newer-pass-1")};
  const auto read = [this](const std::string& text) { return this->read(text); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_EQ(read(c.stored).takes, true);
    const auto once = StoreNetwork(c.stored, "New", "new-pass-1");
    ASSERT_TRUE(once.has_value()) << once.error().Message();
    EXPECT_EQ(once->priority, c.first);
    testing::SaveJudgement j = testing::JudgeSave(c.stored, *once, first, read);
    EXPECT_TRUE(j.faults.empty()) << j.faults.front() << "\n" << once->text;
    EXPECT_EQ(j.same, 4u);
    const auto twice = StoreNetwork(once->text, "Newer", "newer-pass-1");
    ASSERT_TRUE(twice.has_value()) << twice.error().Message();
    EXPECT_EQ(twice->priority, c.second);
    j = testing::JudgeSave(once->text, *twice, second, read);
    EXPECT_TRUE(j.faults.empty()) << j.faults.front() << "\n" << twice->text;
    EXPECT_EQ(j.same, 5u);
    // Only a first save at the largest priority leaves no room above it.
    EXPECT_EQ(static_cast<bool>(twice->lowered), c.first == 2147483647);
  }
}

// The save judgement itself: a save that slips must be caught, even where a warning names
// what it did wrong.
TEST_F(RoundTrip, TheSaveJudgementCatchesSlips) {
  KESTLE_REQUIRE_SUPPLICANT(tool);
  ASSERT_TRUE(passphraseTool_.has_value()) << "wpa_passphrase is not installed";
  const std::string beta =
      "network={\n\tssid=\"Beta\"\n\tpsk=\"password1\"\n\tpsk=\"password2\";\n"
      "\tkey_mgmt=WPA-PSK\n}\n";
  const std::string stored =
      "network={\n\tssid=\"Cafe\"\n\tpsk=\"cafe-pass1\"\n\tkey_mgmt=WPA-PSK SAE\n"
      "\tpriority=10\n\tfrequency=2412\n}\n" +
      NetworkBlock({"Rec", "rec-pass-1", 7}).substr(1) + beta;
  const auto saved = StoreNetwork(stored, "New", "new-pass-1");
  ASSERT_TRUE(saved.has_value());
  ASSERT_EQ(testing::Messages(saved->rewritten),
            (std::vector<std::string>{
                "line 1: left out frequency",
                "line 13: left out repeated psk; psk written as wpa_supplicant reads it"}));
  const testing::ToolNetwork added{"New", key("New", "new-pass-1")};
  const auto read = [this](const std::string& text) { return this->read(text); };
  const testing::SaveJudgement j = testing::JudgeSave(stored, *saved, added, read);
  ASSERT_TRUE(j.faults.empty()) << j.faults.front();
  ASSERT_EQ(j.same, 3u);

  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const std::string betaRewrite =
      "network={\n\tssid=\"Beta\"\n\tpsk=\"password2\"\n\tkey_mgmt=WPA-PSK\n}\n";
  ASSERT_NE(saved->text.find(betaRewrite), std::string::npos) << saved->text;
  const std::string betaWarning =
      "line 13: only its ssid and psk kept: line 16: psk not 8 to 63 bytes between quotes "
      "without control bytes, or 64 hex digits";
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> warnings;  // none: the save's own
  } slips[] = {
      {"key management dropped, a warning naming it",
       replaced(saved->text, "\tkey_mgmt=WPA-PSK SAE\n", ""),
       {"line 1: left out frequency, key_mgmt", saved->rewritten[1].Message()}},
      {"the saved network below a kept one",
       replaced(saved->text, "priority=11", "priority=9"),
       {}},
      {"the saved network tied with a kept one",
       replaced(saved->text, "priority=11", "priority=10"),
       {}},
      {"a kept network's priority changed", replaced(saved->text, "priority=10", "priority=3"), {}},
      {"a record's priority reset to 0", replaced(saved->text, "priority=7", "priority=0"), {}},
      {"a network the tool reads written as a record of another key, a warning naming it",
       replaced(saved->text, betaRewrite, NetworkBlock({"Beta", "password1", 0}).substr(1)),
       {saved->rewritten[0].Message(), betaWarning}},
  };
  for (const auto& slip : slips) {
    SCOPED_TRACE(slip.name);
    ASSERT_NE(slip.text, saved->text);
    StoredFile doctored = *saved;
    doctored.text = slip.text;
    if (!slip.warnings.empty()) {
      doctored.rewritten.clear();
      for (const std::string& warning : slip.warnings) {
        doctored.rewritten.push_back(helpers::Error::New(warning));
      }
    }
    EXPECT_FALSE(testing::JudgeSave(stored, doctored, added, read).faults.empty());
  }
}

}  // namespace
}  // namespace wpaconf
