// The station-file check against wpa_supplicant itself: thousands of files made by changing
// ordinary ones the way people get them wrong, each judged by the check and by the tool. The
// check must never take a file the tool refuses; where it refuses one the tool takes, the
// count per reason is printed.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.hpp"
#include "internal/wifi/wpaconf/stationCheck.hpp"
#include "internal/wifi/wpaconf/stationFile.hpp"
#include "internal/wifi/wpaconf/wpaconfTestSupport.hpp"
#include "vorrel/helpers/text.hpp"

namespace wpaconf {
namespace {

using testing::Below;
using testing::Rng;

// Picks an element of a fixed array with Below; N comes from the array's type, so the bound always
// matches the array's size.
template <typename T, std::size_t N>
const T& oneOf(Rng& rng, const T (&items)[N]) {
  return items[Below(rng, N)];
}

// Splits on LF only, so any CR stays in its line. A final LF adds no empty line: "a\nb\n" gives
// {"a", "b"}, "a\n\nb" keeps the empty middle line, and an empty text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      if (start < text.size()) {
        lines.push_back(text.substr(start));
      }
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Ends every line with LF, the last one included, so a base without a final LF gains one:
// splitLines then joinLines turns "a\nb" into "a\nb\n".
std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    out += l;
    out += '\n';
  }
  return out;
}

// The index of a random line for which pred holds, or none.
std::optional<std::size_t> pickLine(Rng& rng, const std::vector<std::string>& lines,
                                    const std::function<bool(const std::string&)>& pred) {
  // Collects every matching index first, so Below draws among matches only; when nothing matches,
  // the result is none and each caller handles that in its own way.
  std::vector<std::size_t> fit;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (pred(lines[i])) {
      fit.push_back(i);
    }
  }
  if (fit.empty()) {
    return std::nullopt;
  }
  return fit[Below(rng, fit.size())];
}

// Any line with an "=" except a block's opening line, so comments, settings and block fields are
// all targets.
bool isAssignment(const std::string& l) {
  return l.find('=') != std::string::npos && l.find("network={") == std::string::npos;
}

// Changes one byte of a word: two neighbours swapped, one dropped, doubled or its case
// changed.
std::string misspell(Rng& rng, std::string word) {
  // An empty word, such as an empty value, comes back as "x".
  if (word.empty()) {
    return "x";
  }
  const std::size_t i = Below(rng, word.size());
  // Trace for "psk" with i = 1: case 0 swaps to "pks", case 1 gives "pk", case 2 gives "pssk" and
  // case 3 gives "pSk".
  switch (Below(rng, 4)) {
    case 0:
      // The last byte has no right neighbour, so that byte is dropped instead.
      if (i + 1 < word.size()) {
        std::swap(word[i], word[i + 1]);
      } else {
        word.pop_back();
      }
      break;
    case 1:
      word.erase(i, 1);
      break;
    case 2:
      word.insert(i, 1, word[i]);
      break;
    default:
      // toupper and tolower leave a byte that is not a letter as it is, so this case can return
      // the word unchanged.
      word[i] = static_cast<char>(std::isupper(static_cast<unsigned char>(word[i]))
                                      ? std::tolower(static_cast<unsigned char>(word[i]))
                                      : std::toupper(static_cast<unsigned char>(word[i])));
      break;
  }
  return word;
}

// Inserts a line inside the first network block (after its first line) or, for a setting,
// at the top.
void insertLine(Rng& rng, std::vector<std::string>& lines, const std::string& line, bool setting) {
  // Settings go before everything else, outside any block.
  if (setting) {
    lines.insert(lines.begin(), line);
    return;
  }
  // pickLine draws among all lines holding "network=", not only the first one. When there is none,
  // the field goes at the top, outside any block, and the tab is still added.
  const auto open = pickLine(
      rng, lines, [](const std::string& l) { return l.find("network={") != std::string::npos; });
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(open ? *open + 1 : 0), "\t" + line);
}

using Mutation = std::function<void(Rng&, std::vector<std::string>&)>;

// Each entry changes the lines in place and does nothing when no line fits; mutatedFiles applies
// one to three entries to each file.
const std::vector<Mutation>& mutations() {
  static const std::vector<Mutation> all = {
      // Blanks around "=".
      [](Rng& rng, std::vector<std::string>& lines) {
        // Only the first "=" is changed. A blank before it turns the name into "ssid " or a
        // similar name, and a blank after it moves the blank into the value.
        if (auto i = pickLine(rng, lines, isAssignment)) {
          std::string& l = lines[*i];
          const std::size_t eq = l.find('=');
          static const char* const kForms[] = {" =", "= ", " = ", "\t=", "=\t"};
          l.replace(eq, 1, oneOf(rng, kForms));
        }
      },
      // A misspelt field or setting name.
      [](Rng& rng, std::vector<std::string>& lines) {
        if (auto i = pickLine(rng, lines, isAssignment)) {
          std::string& l = lines[*i];
          // The name starts after the leading tab or blanks that block lines carry; eq lies past
          // that point, since an "=" is not a blank.
          const std::size_t start = l.find_first_not_of(" \t");
          const std::size_t eq = l.find('=');
          l.replace(start, eq - start, misspell(rng, l.substr(start, eq - start)));
        }
      },
      // A misspelt value.
      [](Rng& rng, std::vector<std::string>& lines) {
        if (auto i = pickLine(rng, lines, isAssignment)) {
          std::string& l = lines[*i];
          const std::size_t eq = l.find('=');
          // Everything after the first "=" counts as the value, quotes included, so a quote can be
          // swapped, dropped or doubled.
          l = l.substr(0, eq + 1) + misspell(rng, l.substr(eq + 1));
        }
      },
      // Numbers out of range and in other forms.
      [](Rng& rng, std::vector<std::string>& lines) {
        // Covers leading zeros, signs, hex, blanks, empty values and values past int's range, plus
        // flags outside their ranges; ap_scan=0 is within its range.
        static const char* const kFields[] = {
            "priority=010",        "priority=0x10", "priority=-1",
            "priority=2147483648", "priority=",     "priority= 5",
            "priority=+5",         "scan_ssid=2",   "scan_ssid=-1",
            "disabled=2",          "disabled=3",    "ieee80211w=3",
            "ieee80211w=-1",       "scan_ssid=01",  "priority=99999999999999999999"};
        static const char* const kSettings[] = {"ap_scan=3", "ap_scan=-1",     "update_config=2",
                                                "ap_scan=x", "update_config=", "ap_scan=0"};
        // One time in three a setting goes at the top; otherwise a field goes into a block.
        if (Below(rng, 3) == 0) {
          insertLine(rng, lines, oneOf(rng, kSettings), true);
        } else {
          insertLine(rng, lines, oneOf(rng, kFields), false);
        }
      },
      // Braces missing, doubled or mistyped.
      [](Rng& rng, std::vector<std::string>& lines) {
        const bool close = Below(rng, 2) == 0;
        // With close set, this picks any line holding "}", a value with a brace included;
        // otherwise it picks "network={" lines. The line found is dropped, doubled in place or
        // replaced with a near miss.
        const auto i = pickLine(rng, lines, [close](const std::string& l) {
          return l.find(close ? "}" : "network={") != std::string::npos;
        });
        if (!i) {
          return;
        }
        static const char* const kOpenForms[] = {"network= {", "network ={", "network={}",
                                                 "network {",  "Network={",  "network={{"};
        static const char* const kCloseForms[] = {"};", "}}", " }", "} x", "{", "]"};
        switch (Below(rng, 3)) {
          case 0:
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*i));
            break;
          case 1:
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*i), lines[*i]);
            break;
          default:
            lines[*i] = close ? oneOf(rng, kCloseForms) : oneOf(rng, kOpenForms);
            break;
        }
      },
      // Junk after a value.
      [](Rng& rng, std::vector<std::string>& lines) {
        // Appended at the line's end: trailing text, a stray quote or backslash, or a comment with
        // or without a blank before it.
        static const char* const kJunk[] = {" x", "\"", ";", " # c", "x", " \"", "#", "\\", "'"};
        if (auto i = pickLine(rng, lines, isAssignment)) {
          lines[*i] += oneOf(rng, kJunk);
        }
      },
      // Comments inside and after quotes, and lines commented out.
      [](Rng& rng, std::vector<std::string>& lines) {
        if (auto i = pickLine(rng, lines, [](const std::string& l) { return !l.empty(); })) {
          std::string& l = lines[*i];
          switch (Below(rng, 3)) {
            case 0:
              // There are l.size() + 1 positions, so the "#" can also land at the very end.
              l.insert(Below(rng, l.size() + 1), "#");
              break;
            case 1:
              l += " # the \"x\"";
              break;
            default:
              // Comments out the whole line, a block's opening or closing line included.
              l.insert(0, "#");
              break;
          }
        }
      },
      // Long lines.
      [](Rng& rng, std::vector<std::string>& lines) {
        // Line lengths in bytes, without the LF, spread around the check's kMaxLineLength bound.
        static const std::size_t kLengths[] = {400, 505, 509, 510, 511, 512, 600, 1990, 2100, 3000};
        const std::size_t length = oneOf(rng, kLengths);
        if (Below(rng, 2) == 0) {
          const std::string head = "\tid_str=\"";
          // head counts the tab that insertLine adds, so the line is exactly length bytes. For
          // 400: 400 - 9 - 1 = 390 "i"s, plus the tab, id_str=", the opening quote and the closing
          // quote.
          insertLine(rng, lines, "id_str=\"" + std::string(length - head.size() - 1, 'i') + "\"",
                     false);
        } else {
          // A comment line of exactly length bytes, placed at the top.
          lines.insert(lines.begin(), "#" + std::string(length - 1, 'c'));
        }
      },
      // P"..." SSIDs with escapes of every kind, around the length limits.
      [](Rng& rng, std::vector<std::string>& lines) {
        // Zero to 39 pieces: hex and octal escapes, whole, cut short or with bad digits, other
        // escapes, lone backslashes, UTF-8 and a "#".
        static const char* const kParts[] = {"\\x",   "\\x4", "\\x41", "\\xg", "\\",   "\\101",
                                             "\\777", "\\e",  "\\n",   "\\\"", "a",    "\xC3\xA9",
                                             "\\0",   "\\q",  "\\\\",  "#",    "\\x4g"};
        std::string value;
        const std::size_t n = Below(rng, 40);
        for (std::size_t k = 0; k < n; ++k) {
          value += oneOf(rng, kParts);
        }
        // Any line holding "ssid=" matches, a scan_ssid line included, and it is replaced by an
        // ssid line; with no match, nothing changes.
        if (auto i = pickLine(rng, lines, [](const std::string& l) {
              return l.find("ssid=") != std::string::npos;
            })) {
          lines[*i] = "\tssid=P\"" + value + "\"";
        }
      },
      // Hexadecimal values of odd and boundary lengths.
      [](Rng& rng, std::vector<std::string>& lines) {
        static const std::size_t kSSIDLengths[] = {0, 1, 2, 3, 62, 63, 64, 65, 66};
        static const std::size_t kPSKLengths[] = {62, 63, 64, 65, 66};
        const bool ssid = Below(rng, 2) == 0;
        // Digits come from both cases, and one time in four a "g" replaces one of them, so the
        // value is no longer all hex. The PSK lengths surround the 64 digits the check takes, and
        // for the SSID, odd counts give no whole byte.
        std::string hex(ssid ? oneOf(rng, kSSIDLengths) : oneOf(rng, kPSKLengths), 'a');
        for (char& c : hex) {
          c = "0123456789abcdefABCDEF"[Below(rng, 22)];
        }
        if (!hex.empty() && Below(rng, 4) == 0) {
          hex[Below(rng, hex.size())] = 'g';
        }
        const std::string key = ssid ? "ssid=" : "psk=";
        if (auto i = pickLine(rng, lines, [&key](const std::string& l) {
              return l.find(key) != std::string::npos;
            })) {
          // Replaces the line found; when there is none, the field is inserted into a block.
          lines[*i] = "\t" + key + hex;
        } else {
          insertLine(rng, lines, key + hex, false);
        }
      },
      // UTF-8 and control bytes.
      [](Rng& rng, std::vector<std::string>& lines) {
        // Control bytes, lone high bytes and UTF-8 sequences, inserted at any position of a
        // non-empty line, its end included.
        static const std::string kBytes[] = {"\x01",     "\x1b",     "\x7f", std::string(1, '\0'),
                                             "\xC2\x9B", "\xC3\xA9", "\t",   "\r",
                                             "\x9b",     "\xff",     "\x0b"};
        if (auto i = pickLine(rng, lines, [](const std::string& l) { return !l.empty(); })) {
          lines[*i].insert(Below(rng, lines[*i].size() + 1), oneOf(rng, kBytes));
        }
      },
      // CR LF line ends, everywhere or on one line.
      [](Rng& rng, std::vector<std::string>& lines) {
        if (Below(rng, 2) == 0) {
          // Puts a CR before the LF of every line or of one line, since joinLines writes an LF
          // after each line.
          for (std::string& l : lines) {
            l += '\r';
          }
        } else if (!lines.empty()) {
          lines[Below(rng, lines.size())] += '\r';
        }
      },
      // SSIDs and passphrases at their length limits, in ASCII and UTF-8.
      [](Rng& rng, std::vector<std::string>& lines) {
        static const std::size_t kSSIDLengths[] = {0, 1, 31, 32, 33};
        static const std::size_t kPSKLengths[] = {7, 8, 62, 63, 64};
        const bool ssid = Below(rng, 2) == 0;
        std::string value;
        const std::size_t want = ssid ? oneOf(rng, kSSIDLengths) : oneOf(rng, kPSKLengths);
        // Builds exactly want bytes: the two-byte sequence goes in only while it still fits, so a
        // 7-byte value can be "pp" + 2 + "ppp" but never overshoots to 8.
        while (value.size() < want) {
          value += Below(rng, 4) == 0 && value.size() + 2 <= want ? "\xC3\xB6" : "p";
        }
        const std::string key = ssid ? "ssid=" : "psk=";
        if (auto i = pickLine(rng, lines, [&key](const std::string& l) {
              return l.find(key) != std::string::npos;
            })) {
          lines[*i] = "\t" + key + "\"" + value + "\"";
        }
      },
      // Fields and settings the check may not know, and known ones with odd values.
      [](Rng& rng, std::vector<std::string>& lines) {
        // Names the check does not know, which it refuses whatever the tool makes of them, and
        // known names with values outside their lists or in odd forms (a doubled blank, lower
        // case, dashes in a MAC).
        static const char* const kFields[] = {"eap=PEAP",
                                              "identity=\"x\"",
                                              "mode=2",
                                              "frequency=2437",
                                              "bgscan=\"simple\"",
                                              "wps_disabled=1",
                                              "key_mgmt=WPA-EAP",
                                              "key_mgmt=OWE",
                                              "key_mgmt=FT-PSK",
                                              "key_mgmt=SAE",
                                              "proto=OSEN",
                                              "pairwise=WEP40",
                                              "group=WEP104",
                                              "auth_alg=LEAP",
                                              "auth_alg=OPEN SHARED",
                                              "bssid=any",
                                              "bssid=",
                                              "bssid=00:11:22:33:44:55:66",
                                              "ssid=NULL",
                                              "psk=NULL",
                                              "sae_password=\"x\"",
                                              "key_mgmt=NONE WPA-PSK",
                                              "pairwise=NONE",
                                              "group=GTK_NOT_USED",
                                              "id_str=\"\"",
                                              "id_str=P\"a\\x\"",
                                              "key_mgmt=WPA-PSK  SAE",
                                              "proto=WPA2 RSN",
                                              "bssid=00-11-22-33-44-55",
                                              "priority=7",
                                              "key_mgmt=wpa-psk",
                                              "pairwise=CCMP-256"};
        // Settings likewise: unknown names, country codes in lower case, too long or with a digit,
        // and ctrl_interface forms the check takes or refuses.
        static const char* const kSettings[] = {
            "p2p_disabled=1",
            "country=de",
            "country=DEU",
            "country=00",
            "ap_scan=2",
            "ctrl_interface=",
            "ctrl_interface_group=netdev",
            "update_config=0",
            "driver_param=x",
            "ctrl_interface=/run/wpa_supplicant",
            "ctrl_interface=DIR=/run/wpa_supplicant GROUP=wheel",
            "eapol_version=2",
            "country=D1"};
        if (Below(rng, 3) == 0) {
          insertLine(rng, lines, oneOf(rng, kSettings), true);
        } else {
          insertLine(rng, lines, oneOf(rng, kFields), false);
        }
      },
      // A line doubled.
      [](Rng& rng, std::vector<std::string>& lines) {
        if (!lines.empty()) {
          const std::size_t i = Below(rng, lines.size());
          // The copy goes just before the original, so a field, setting or block line is given
          // twice in a row.
          lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), lines[i]);
        }
      },
      // A closing quote dropped.
      [](Rng& rng, std::vector<std::string>& lines) {
        if (auto i = pickLine(rng, lines, [](const std::string& l) {
              return l.find('"') != std::string::npos;
            })) {
          // Removes the last quote on the line, which may sit in a trailing comment rather than in
          // the value.
          lines[*i].erase(lines[*i].rfind('"'), 1);
        }
      },
      // A byte changed or a line dropped.
      [](Rng& rng, std::vector<std::string>& lines) {
        if (lines.empty()) {
          return;
        }
        const std::size_t i = Below(rng, lines.size());
        if (Below(rng, 2) == 0 || lines[i].empty()) {
          lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          // The byte becomes 0x20 plus a value drawn below 0x5F.
          lines[i][Below(rng, lines[i].size())] = static_cast<char>(0x20 + Below(rng, 0x5F));
        }
      },
  };
  return all;
}

// The ordinary files, then `count` changed ones.
std::vector<std::string> mutatedFiles(std::size_t count) {
  // The ordinary files come first and unchanged, so indexes below their count are the files both
  // judges must take.
  const std::vector<std::string> bases = testing::OrdinaryStationFiles();
  // A fixed seed, so every run judges the same files.
  Rng rng(20261215);
  std::vector<std::string> out = bases;
  while (out.size() < bases.size() + count) {
    // Each changed file starts from a random base; if every mutation finds nothing to change, the
    // result is the base with a final LF.
    std::vector<std::string> lines = splitLines(bases[Below(rng, bases.size())]);
    const std::size_t n = 1 + Below(rng, 3);
    for (std::size_t k = 0; k < n; ++k) {
      mutations()[Below(rng, mutations().size())](rng, lines);
    }
    out.push_back(joinLines(lines));
  }
  return out;
}

// The reason of a refusal without its line number.
std::string reasonOf(const helpers::Error& err) {
  const std::string& m = err.Message();
  const std::size_t colon = m.find(": ");
  return m.starts_with("line ") && colon != std::string::npos ? m.substr(colon + 2) : m;
}

TEST(CheckStationFileAgainstTheTool, NeverTakesAFileTheToolRefuses) {
  KESTLE_REQUIRE_SUPPLICANT(tool);
  const std::vector<std::string> files = mutatedFiles(2000);
  testsupport::TempDir dir;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < files.size(); ++i) {
    paths.push_back(dir / ("case" + std::to_string(i) + ".conf"));
    // Written in binary mode, so CR, NUL and high bytes reach the tool unchanged.
    std::ofstream(paths.back(), std::ios::binary) << files[i];
  }

  // One slot per file, each written only by the worker given that index, so no lock is needed.
  std::vector<testing::Verdict> verdicts(files.size());
  testing::InParallel(files.size(), [&](platform::CommandRunner& runner, unsigned, std::size_t i) {
    verdicts[i] = testing::JudgeFile(runner, *tool, paths[i]);
  });

  std::size_t agreed = 0;
  std::size_t takenThoughRefused = 0;
  std::map<std::string, std::size_t> refusedThoughTaken;
  const std::size_t ordinary = testing::OrdinaryStationFiles().size();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const testing::Verdict& v = verdicts[i];
    // A file the tool gave no verdict on stops the test, and the tool's output is shown.
    ASSERT_TRUE(v.takes.has_value()) << "no verdict on " << helpers::Quote(files[i]) << "\n"
                                     << v.output;
    const helpers::Error err = CheckStationFile(files[i]);
    // The unchanged files must be taken by both the check and the tool.
    if (i < ordinary) {
      EXPECT_EQ(err, helpers::Error{}) << helpers::Quote(files[i]);
      EXPECT_TRUE(*v.takes) << helpers::Quote(files[i]) << "\n" << v.output;
    }
    // Only a file the check takes and the tool refuses fails the test; the opposite disagreement
    // is counted by reason and printed.
    if (!err && !*v.takes) {
      ++takenThoughRefused;
      ADD_FAILURE() << "taken, though wpa_supplicant refuses it: " << helpers::Quote(files[i])
                    << "\n"
                    << v.output;
    } else if (err && *v.takes) {
      ++refusedThoughTaken[reasonOf(err)];
    } else {
      ++agreed;
    }
  }
  std::size_t refused = 0;
  std::cout << "station files judged: " << files.size() << "\n  agreed: " << agreed
            << "\n  taken though wpa_supplicant refuses: " << takenThoughRefused
            << "\n  refused though wpa_supplicant takes, by reason:\n";
  for (const auto& [reason, count] : refusedThoughTaken) {
    std::cout << "    " << count << "  " << reason << "\n";
    refused += count;
  }
  std::cout << "    (" << refused << " in all)\n";
  EXPECT_EQ(takenThoughRefused, 0u);
}

// The same files, each the stored file of a save: wpa_supplicant, reading each before and
// after, must find every network it read the same (but for the fields a warning names), or
// absent with a warning; and no network it did not read, but with a warning.
TEST(StoreNetworkAgainstTheTool, ChangesNoNetworkTheToolReads) {
  KESTLE_REQUIRE_SUPPLICANT(tool);
  // wpa_passphrase supplies the key of the network that each save adds.
  const std::optional<std::string> passphraseTool = testing::PassphraseToolPath();
  ASSERT_TRUE(passphraseTool.has_value()) << "wpa_passphrase is not installed";
  const std::vector<std::string> files = mutatedFiles(2000);
  testsupport::TempDir dir;
  platform::ProcessRunner keyRunner;
  const testing::ToolNetwork added{
      "New", testing::KeyFromTool(keyRunner, *passphraseTool, "New", "new-pass-1")};
  // The key must be 64 characters before any save is judged against it.
  ASSERT_EQ(added.key.size(), 64u);

  // Many files share blocks: each text is read once.
  std::mutex cacheMutex;
  // Readings are keyed by the whole file text. The mutex guards only lookup and insert, so two
  // workers may run the tool on the same text at once; emplace then keeps the first reading.
  std::map<std::string, testing::ToolReading> cache;
  std::vector<testing::SaveJudgement> judged(files.size());
  std::atomic<std::size_t> refusedSaves{0};
  testing::InParallel(files.size(),
                      [&](platform::CommandRunner& runner, unsigned w, std::size_t i) {
                        // Each worker has its own file, so a text written by one worker is never
                        // overwritten by another before the tool reads it.
                        const std::string path = dir / ("worker" + std::to_string(w) + ".conf");
                        const auto read = [&](const std::string& text) {
                          {
                            std::lock_guard lock(cacheMutex);
                            if (const auto it = cache.find(text); it != cache.end()) {
                              // The lambda's return type is deduced by value, so callers get a
                              // copy made under the lock, never a reference into the map.
                              return it->second;
                            }
                          }
                          std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
                          testing::ToolReading r = testing::ReadWithTool(runner, *tool, path);
                          std::lock_guard lock(cacheMutex);
                          return cache.emplace(text, std::move(r)).first->second;
                        };
                        // A refused save is counted and leaves judged[i] at its default.
                        const auto saved = StoreNetwork(files[i], "New", "new-pass-1");
                        if (!saved) {
                          ++refusedSaves;
                          return;
                        }
                        // read is passed on, so every text JudgeSave has the tool read goes
                        // through the cache.
                        judged[i] = testing::JudgeSave(files[i], *saved, added, read);
                      });

  testing::SaveJudgement all;
  std::map<std::string, std::size_t> leftOutRules;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const testing::SaveJudgement& j = judged[i];
    // Every fault a judgement lists fails the test, together with the stored file it came from.
    for (const std::string& fault : j.faults) {
      ADD_FAILURE() << fault << "\nin the stored file " << helpers::Quote(files[i]);
    }
    all.same += j.same;
    all.leftOut += j.leftOut;
    for (const std::string& rule : j.leftOutRules) {
      ++leftOutRules[rule];
    }
    all.replaced += j.replaced;
    all.recovered += j.recovered;
    all.changed += j.changed;
    all.lost += j.lost;
    all.added += j.added;
  }
  // cache.size() is the number of distinct texts the tool read.
  std::cout << "texts read by the tool: " << cache.size() << "\n";
  std::cout << "stored files saved over: " << files.size() << " (" << refusedSaves
            << " saves refused)\n  networks the tool read, the same after: " << all.same
            << "\n  left out with a warning: " << all.leftOut
            << ", of which the tool read, by rule:\n";
  for (const auto& [rule, count] : leftOutRules) {
    std::cout << "    " << count << "  " << rule << "\n";
  }
  std::cout << "  replaced by the saved network: " << all.replaced
            << "\n  read only after, with a warning: " << all.recovered
            << "\n  changed: " << all.changed << "\n  lost without a warning: " << all.lost
            << "\n  added without a warning: " << all.added << "\n";
  // Every save must go through, and no network may change, vanish or appear without a warning;
  // left-out, replaced and recovered networks are only reported.
  EXPECT_EQ(refusedSaves, 0u);
  EXPECT_EQ(all.changed + all.lost + all.added, 0u);
}

}  // namespace
}  // namespace wpaconf
