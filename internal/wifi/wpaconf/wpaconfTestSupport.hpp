// What the tests of the station files share: wpa_supplicant itself as the judge of a
// configuration file, where it is installed.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/platform/commandRunner.hpp"
#include "internal/wifi/wpaconf/stationFile.hpp"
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

// The random source of the generated station files, and a number below n from it (0 for n
// of 0).
using Rng = std::mt19937;

inline std::size_t Below(Rng& rng, std::size_t n) {
  return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
}

// Calls fn(runner, worker, i) for every i below count, on a few threads at once: worker is
// the thread's number, runner its own command runner.
inline void InParallel(
    std::size_t count,
    const std::function<void(platform::CommandRunner&, unsigned, std::size_t)>& fn) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  for (unsigned w = 0; w < n; ++w) {
    workers.emplace_back([&, w] {
      platform::ProcessRunner runner;
      for (std::size_t i = next++; i < count; i = next++) {
        fn(runner, w, i);
      }
    });
  }
  for (std::thread& t : workers) {
    t.join();
  }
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

// The fields wpa_supplicant printed as it parsed one network, by name in lower case
// ("frequency", "key_mgmt", "bssid", "psk (ascii passphrase)", ...), each with what it
// printed of its value (a dump's bytes). The tool prints a field it set to other than what
// it held, not one left at its default; a field given twice is held with its last value;
// an SSID set to NULL is no field.
using ToolFields = std::map<std::string, std::string>;

// What wpa_supplicant read from the configuration file at path: its verdict (as JudgeFile)
// and, from its debugging output with keys shown (-dd -K), every network it read, in order,
// with the fields it printed for each (fields[i] for networks[i]).
struct ToolReading {
  std::optional<bool> takes;
  std::vector<ToolNetwork> networks;
  std::vector<ToolFields> fields;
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

// The name of a field line the tool prints while it parses a network: "name=value (0x..)",
// "name: value", "name - hexdump(len=N): bytes" or "name - hexdump_ascii(len=N):" with the
// bytes on the lines after it. Empty for any other line.
inline std::string fieldName(std::string_view line) {
  std::size_t end = 0;
  while (end < line.size() &&
         (std::isalnum(static_cast<unsigned char>(line[end])) != 0 || line[end] == '_')) {
    ++end;
  }
  if (end == 0) {
    return {};
  }
  std::string_view name = line.substr(0, end);
  const std::string_view rest = line.substr(end);
  if (rest.starts_with(" (") && rest.find(") - hexdump") != std::string_view::npos) {
    name = line.substr(0, line.find(") - hexdump") + 1);  // "PSK (ASCII passphrase)"
  } else if (!rest.starts_with('=') && !rest.starts_with(": ") && !rest.starts_with(" - hexdump")) {
    return {};
  }
  std::string out(name);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace detail

inline ToolReading ReadWithTool(platform::CommandRunner& runner, const std::string& tool,
                                const std::string& path) {
  platform::Command cmd{{tool, "-dd", "-K", "-c", path, "-i", "kestlenone0", "-D", "nl80211"},
                        std::chrono::seconds(20)};
  const platform::CommandResult result = runner.Run(cmd);
  ToolReading r{TakesFile(result.output), {}, {}, result.output};
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < result.output.size();) {
    const std::size_t end = std::min(result.output.find('\n', start), result.output.size());
    lines.push_back(result.output.substr(start, end - start));
    start = end + 1;
  }
  constexpr std::string_view kAsciiDump = " - hexdump_ascii(len=";
  constexpr std::string_view kDump = " - hexdump(len=";
  // The fields of a network are printed from its first line to the end of the file's
  // reading: the priority groups, or the refusal.
  bool reading = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with("Line: ") && line.ends_with("start of a new network block")) {
      r.networks.emplace_back();
      r.fields.emplace_back();
      reading = true;
      continue;
    }
    if (line.starts_with("Priority group") || line.starts_with("Failed to read")) {
      reading = false;
    }
    if (reading && line == "Unset configuration string 'ssid'") {
      r.networks.back().ssid.clear();
      r.fields.back().erase("ssid");
      continue;
    }
    const std::string name = reading ? detail::fieldName(line) : std::string();
    if (name.empty()) {
      continue;
    }
    std::string value;
    if (const std::size_t at = line.find(kAsciiDump); at != std::string::npos) {
      std::size_t left = std::stoul(line.substr(at + kAsciiDump.size()));
      while (left > 0 && ++i < lines.size()) {
        const std::string bytes = detail::hexTokens(lines[i], std::min<std::size_t>(left, 16));
        value += bytes;
        left -= std::min(left, std::max<std::size_t>(bytes.size(), 1));
      }
    } else if (const std::size_t dump = line.find(kDump); dump != std::string::npos) {
      const std::size_t colon = line.find("): ", dump);
      value = colon == std::string::npos ? std::string() : line.substr(colon + 3);
    } else {
      value = line.substr(line.find_first_of("=:") + 1);
    }
    if (name == "ssid") {
      r.networks.back().ssid = value;
    } else if (name == "psk" || name == "psk (from passphrase)") {
      r.networks.back().key = HexDigits(detail::hexTokens(value, 32));
    }
    r.fields.back()[name] = value;
  }
  return r;
}

// What the tool reads of each text, read a few at once, each written to a file of its
// worker's in `folder`.
inline std::vector<ToolReading> ReadEachWithTool(const std::string& tool, const std::string& folder,
                                                 const std::vector<std::string>& texts) {
  std::vector<ToolReading> readings(texts.size());
  InParallel(texts.size(), [&](platform::CommandRunner& runner, unsigned w, std::size_t i) {
    const std::string path = folder + "/worker" + std::to_string(w) + ".conf";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << texts[i];
    readings[i] = ReadWithTool(runner, tool, path);
  });
  return readings;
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

// The errors' messages, in order.
inline std::vector<std::string> Messages(const std::vector<helpers::Error>& errors) {
  std::vector<std::string> out;
  for (const helpers::Error& err : errors) {
    out.push_back(err.Message());
  }
  return out;
}

// What a save did to the networks wpa_supplicant reads from the stored file, judged by
// the tool reading the file before and after. A save may leave a network out or write it
// again only with a warning that names its block's line (StoredFile::leftOut, rewritten);
// a network written again must read the same (its SSID, key, security and every other
// field, whatever the warning says), but that it may lack a field a save may leave out
// (kTuningFields, kLeavableFields) where the warning names it. Every kept network keeps its
// priority, records included; only a block named in StoredFile::lowered may have a lower
// one, in the same order among the kept networks. The saved network must be the one the
// tool prefers: its priority above every other.
struct SaveJudgement {
  std::size_t same = 0;     // read the same, apart from what a warning names
  std::size_t leftOut = 0;  // absent, a warning naming it
  // The rules of the warnings that left out a network the tool read, without line numbers.
  std::vector<std::string> leftOutRules;
  std::size_t replaced = 0;   // the saved network's SSID
  std::size_t recovered = 0;  // a network the tool did not read before, a warning naming it
  // Faults, each described in `faults`: a field changed that no warning may excuse; a
  // network absent or added without a warning; the saved network not above every other;
  // the stored file's blocks not the networks the tool reads of it.
  std::size_t changed = 0;
  std::size_t lost = 0;
  std::size_t added = 0;
  std::vector<std::string> faults;
};

namespace detail {

// The line number a warning begins with ("line 9: ...").
inline std::optional<std::size_t> warnedLine(const std::string& message) {
  if (!message.starts_with("line ")) {
    return std::nullopt;
  }
  return std::stoul(message.substr(5));
}

// Every line number a warning names ("line 4: 2147483647 to 2147483646, line 9: ...").
inline std::vector<std::size_t> warnedLines(const std::string& message) {
  std::vector<std::size_t> out;
  for (std::size_t at = message.find("line "); at != std::string::npos;
       at = message.find("line ", at + 1)) {
    if (at + 5 < message.size() && std::isdigit(static_cast<unsigned char>(message[at + 5]))) {
      out.push_back(std::stoul(message.substr(at + 5)));
    }
  }
  return out;
}

// The plain field names a rewrite's warning says it left out ("line 9: left out frequency,
// repeated psk, comments; ..." names frequency).
inline std::vector<std::string> namedFields(const std::string& message) {
  std::vector<std::string> names;
  const std::size_t at = message.find(": left out ");
  if (at == std::string::npos) {
    return names;
  }
  std::string list = message.substr(at + 11);
  list = list.substr(0, list.find(';'));
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t end = std::min(list.find(", ", start), list.size());
    const std::string item = list.substr(start, end - start);
    if (!item.empty() && item.find(' ') == std::string::npos) {
      names.push_back(item);
    }
    start = end + 2;
  }
  return names;
}

// A field a save may leave out of a network it keeps.
inline bool leavable(const std::string& field) {
  const auto in = [&field](const auto& names) {
    return std::find(std::begin(names), std::end(names), field) != std::end(names);
  };
  return in(kTuningFields) || in(kLeavableFields);
}

// The priority the tool printed for a network ("10 (0xa)"), 0 where it printed none.
inline long long printedPriority(const ToolFields& fields) {
  const auto it = fields.find("priority");
  return it == fields.end() ? 0 : std::stoll(it->second);
}

// Whether the last line of the field in the block sets it to the value the tool holds when
// no line sets it: the tool, reading that line alone in a block, prints nothing for it.
inline bool setsDefault(std::string_view block, const std::string& field,
                        const std::function<ToolReading(const std::string&)>& read) {
  std::string last;
  LineReader lines(block);
  while (const auto line = lines.Next()) {
    std::string name(line->text.substr(0, line->text.find('=')));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == field && line->text.find('=') != std::string_view::npos) {
      last = line->text;
    }
  }
  if (last.empty()) {
    return false;
  }
  const ToolReading r = read("network={\n\tssid=\"probe\"\n\t" + last + "\n}\n");
  return r.takes == true && r.fields.size() == 1 && !r.fields.front().contains(field);
}

}  // namespace detail

// Judges the save of `addedNetwork` (its SSID and the key the tool derives) over `stored`,
// which gave `saved`; `read` has the tool read a text. The networks before are the tool's
// reading of each block alone: what it reads of a network does not depend on the rest of
// the file, and a block alone is read even where another block makes it refuse the file.
// Where the tool takes the stored file whole, its networks must be those of the blocks.
inline SaveJudgement JudgeSave(const std::string& stored, const StoredFile& saved,
                               const ToolNetwork& addedNetwork,
                               const std::function<ToolReading(const std::string&)>& read) {
  SaveJudgement j;
  const std::vector<StationBlock> blocks = SplitStationFile(stored).blocks;
  std::vector<std::optional<std::pair<ToolNetwork, ToolFields>>> before(blocks.size());
  std::vector<ToolNetwork> blockNetworks;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const ToolReading alone = read(std::string(blocks[i].text));
    if (alone.takes == true && alone.networks.size() == 1) {
      before[i] = {alone.networks.front(), alone.fields.front()};
      blockNetworks.push_back(alone.networks.front());
    }
  }
  if (const ToolReading whole = read(stored);
      whole.takes == true && whole.networks != blockNetworks) {
    j.faults.push_back("the tool reads other networks from the stored file than from its blocks");
    return j;
  }
  const ToolReading after = read(saved.text);
  if (after.takes != true || after.networks.empty() || after.networks.front() != addedNetwork) {
    j.faults.push_back("the saved file does not give the new network first:\n" + saved.text);
    return j;
  }
  const long long savedPriority = detail::printedPriority(after.fields.front());
  for (std::size_t k = 1; k < after.networks.size(); ++k) {
    if (detail::printedPriority(after.fields[k]) >= savedPriority) {
      j.faults.push_back(
          "the saved network is not the one the tool prefers: " + after.networks[k].ssid +
          " has priority " + std::to_string(detail::printedPriority(after.fields[k])) +
          ", the saved one " + std::to_string(savedPriority));
    }
  }
  const std::vector<std::size_t> lowered =
      saved.lowered ? detail::warnedLines(saved.lowered.Message()) : std::vector<std::size_t>{};
  // The priorities before and after of each network kept.
  std::vector<std::pair<long long, long long>> priorities;
  std::size_t next = 1;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const StationBlock& b = blocks[i];
    const std::size_t lines =
        static_cast<std::size_t>(std::count(b.text.begin(), b.text.end(), '\n')) +
        (b.text.ends_with('\n') ? 0 : 1);
    const auto inBlock = [&](const helpers::Error& err) {
      const auto n = detail::warnedLine(err.Message());
      return n && *n >= b.line && *n < b.line + lines;
    };
    const bool leftOut = std::any_of(saved.leftOut.begin(), saved.leftOut.end(), inBlock);
    std::optional<std::string> rewrite;
    for (const helpers::Error& err : saved.rewritten) {
      if (detail::warnedLine(err.Message()) == b.line) {
        rewrite = err.Message();
      }
    }
    const std::string where = "block at line " + std::to_string(b.line) + ": ";
    const bool replaced = before[i] ? before[i]->first.ssid == addedNetwork.ssid
                                    : b.ssid == addedNetwork.ssid ||
                                          (b.record && b.record->SSID == addedNetwork.ssid);
    if (replaced) {
      ++j.replaced;
      continue;
    }
    if (leftOut) {
      ++j.leftOut;
      if (before[i]) {
        for (const helpers::Error& err : saved.leftOut) {
          if (inBlock(err)) {
            const std::string& m = err.Message();
            j.leftOutRules.push_back(m.substr(std::min(m.find(": ") + 2, m.size())));
          }
        }
      }
      continue;
    }
    if (next >= after.networks.size()) {
      ++j.lost;
      j.faults.push_back(where + "absent without a warning");
      continue;
    }
    const ToolNetwork& now = after.networks[next];
    const ToolFields& nowFields = after.fields[next];
    ++next;
    if (!before[i]) {
      if (rewrite) {
        ++j.recovered;
      } else {
        ++j.added;
        j.faults.push_back(where + "read now, not before, and no warning names it");
      }
      continue;
    }
    const auto& [was, wasFields] = *before[i];
    const std::vector<std::string> named =
        rewrite ? detail::namedFields(*rewrite) : std::vector<std::string>{};
    // A block named as lowered has a lower priority after, judged with the others' below.
    const bool wasLowered = std::find(lowered.begin(), lowered.end(), b.line) != lowered.end();
    priorities.emplace_back(detail::printedPriority(wasFields), detail::printedPriority(nowFields));
    const auto compared = [wasLowered](const ToolFields& fields) {
      ToolFields out;
      for (const auto& [name, value] : fields) {
        if (name != "ssid" && !name.starts_with("psk") && (name != "priority" || !wasLowered)) {
          out[name] = value;
        }
      }
      return out;
    };
    // The tool prints a field only where a line sets it to other than what it holds: a
    // field set back to its default by its last line is printed before, from an earlier
    // line, and not after, where only the last line stays. Such a field reads the same, and
    // so does one a save may leave out that the warning names.
    ToolFields wasCompared = compared(wasFields);
    for (auto it = wasCompared.begin(); it != wasCompared.end();) {
      const bool excused = detail::leavable(it->first) &&
                           std::find(named.begin(), named.end(), it->first) != named.end();
      if (!nowFields.contains(it->first) &&
          (excused || detail::setsDefault(b.text, it->first, read))) {
        it = wasCompared.erase(it);
      } else {
        ++it;
      }
    }
    const ToolFields nowCompared = compared(nowFields);
    if (now != was || nowCompared != wasCompared) {
      ++j.changed;
      std::string diff;
      for (const auto& [name, value] : wasCompared) {
        if (!nowCompared.contains(name) || nowCompared.at(name) != value) {
          diff += " " + name;
        }
      }
      for (const auto& [name, value] : nowCompared) {
        if (!wasCompared.contains(name)) {
          diff += " +" + name;
        }
      }
      j.faults.push_back(where + "changed (" + (now != was ? "SSID or key;" : "") + diff +
                         ") with " + (rewrite ? *rewrite : "no warning"));
      continue;
    }
    ++j.same;
  }
  for (; next < after.networks.size(); ++next) {
    ++j.added;
    j.faults.push_back("a network no stored block gives: " + after.networks[next].ssid);
  }
  // The networks kept keep their order of priority: higher, equal or lower than each other
  // as before.
  for (std::size_t a = 0; a < priorities.size(); ++a) {
    for (std::size_t b = a + 1; b < priorities.size(); ++b) {
      const auto order = [](long long x, long long y) { return (x > y) - (x < y); };
      if (order(priorities[a].first, priorities[b].first) !=
          order(priorities[a].second, priorities[b].second)) {
        ++j.changed;
        j.faults.push_back("the kept networks " + std::to_string(a + 1) + " and " +
                           std::to_string(b + 1) + " changed their order of priority");
      }
    }
  }
  return j;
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
