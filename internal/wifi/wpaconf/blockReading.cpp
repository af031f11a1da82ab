#include "internal/wifi/wpaconf/blockReading.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "internal/wifi/wpaconf/credentials.hpp"
#include "internal/wifi/wpaconf/stationCheck.hpp"
#include "internal/wifi/wpaconf/wpaSyntax.hpp"
#include "vorrel/helpers/numbers.hpp"

namespace wpaconf {

namespace {

// The tool's key_mgmt words and their bits, as wpa_supplicant 2.10 prints them.
struct KeyMgmtWord {
  std::string_view word;
  unsigned bit;
  bool checked;  // a word the station-file check takes
};

constexpr KeyMgmtWord kKeyMgmtWords[] = {
    {"WPA-EAP", 0x1, false},
    {"WPA-PSK", 0x2, true},
    {"NONE", 0x4, true},
    {"IEEE8021X", 0x8, false},
    {"WPA-NONE", 0x10, false},
    {"FT-EAP", 0x20, false},
    {"FT-PSK", 0x40, false},
    {"WPA-EAP-SHA256", 0x80, false},
    {"WPA-PSK-SHA256", 0x100, true},
    {"WPS", 0x200, false},
    {"SAE", 0x400, true},
    {"FT-SAE", 0x800, false},
    {"OSEN", 0x8000, false},
    {"WPA-EAP-SUITE-B", 0x10000, false},
    {"WPA-EAP-SUITE-B-192", 0x20000, false},
    {"FILS-SHA256", 0x40000, false},
    {"FILS-SHA384", 0x80000, false},
    {"FT-FILS-SHA256", 0x100000, false},
    {"FT-FILS-SHA384", 0x200000, false},
    {"OWE", 0x400000, false},
    {"DPP", 0x800000, false},
    {"FT-EAP-SHA384", 0x1000000, false},
};

// White space to C's isspace in the tool's C locale.
bool cSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A quoted passphrase runs from after its first quote to the last quote on the line (the
// caller has made sure a second quote is there); 64 hex digits are a key as they stand.
std::optional<NetworkKey> pskValue(std::string_view value) {
  if (value.starts_with('"')) {
    const std::string_view passphrase = value.substr(1, value.rfind('"') - 1);
    if (passphrase.size() < kMinPasswordLength || passphrase.size() > kMaxPasswordLength ||
        std::any_of(passphrase.begin(), passphrase.end(), IsControlOrTab)) {
      return std::nullopt;
    }
    return NetworkKey{NetworkKey::Kind::Passphrase, std::string(passphrase)};
  }
  constexpr std::size_t kHexKeyDigits = 64;
  if (value.size() != kHexKeyDigits) {
    return std::nullopt;
  }
  const std::optional<std::string> key = DecodeString(value);
  if (!key) {
    return std::nullopt;
  }
  return NetworkKey{NetworkKey::Kind::Hex, *key};
}

// The bits of a key_mgmt value: its words split at blanks and tabs.
FieldReading keyMgmtValue(std::string_view value, unsigned& bits) {
  unsigned out = 0;
  bool unknown = false;
  std::size_t i = 0;
  while (i < value.size()) {
    if (value[i] == ' ' || value[i] == '\t') {
      ++i;
      continue;
    }
    const std::size_t end = std::min(value.find_first_of(" \t", i), value.size());
    const std::string_view word = value.substr(i, end - i);
    const auto known = std::find_if(std::begin(kKeyMgmtWords), std::end(kKeyMgmtWords),
                                    [word](const KeyMgmtWord& k) { return k.word == word; });
    if (known == std::end(kKeyMgmtWords)) {
      unknown = true;
    } else {
      out |= known->bit;
    }
    i = end;
  }
  if (unknown) {
    return FieldReading::Unsure;  // a word of a later version of the tool, perhaps
  }
  if (out == 0) {
    return FieldReading::Refused;  // no word at all
  }
  bits = out;
  return FieldReading::Taken;
}

}  // namespace

FieldReading ReadNetworkField(std::string_view name, std::string_view value, NetworkReading& n) {
  if (!PlainName(name)) {
    return FieldReading::Refused;  // no field the tool knows
  }
  // The tool refuses a quote that is never closed, whatever the field.
  if (value.starts_with('"') && value.find('"', 1) == std::string_view::npos) {
    return FieldReading::Refused;
  }
  if (name == "ssid") {
    if (value == "NULL") {
      n.ssid.reset();
      return FieldReading::Taken;
    }
    std::optional<std::string> ssid = DecodeString(value);
    if (!ssid || ssid->size() > kMaxSSIDLength) {
      return FieldReading::Refused;
    }
    n.ssid = std::move(ssid);
    return FieldReading::Taken;
  }
  if (name == "psk") {
    std::optional<NetworkKey> key = pskValue(value);
    if (!key) {
      return FieldReading::Refused;
    }
    n.key = std::move(*key);
    return FieldReading::Taken;
  }
  if (name == "key_mgmt") {
    return keyMgmtValue(value, n.keyMgmt);
  }
  if (name == "priority") {
    const std::optional<int> priority = ToolInt(value);
    if (!priority) {
      return FieldReading::Refused;
    }
    n.priority = *priority;
    return FieldReading::Taken;
  }
  // Any other field: the check's rules are stricter than the tool's, so a value the check
  // takes is one the tool takes; of any other value nothing is known here.
  return JudgeNetworkField(name, value) == FieldJudgement::Taken ? FieldReading::Taken
                                                                 : FieldReading::Unsure;
}

std::optional<int> ToolInt(std::string_view value) {
  // strtol(value, &end, 0) on the boards' 64-bit long, then the value cut to an int; the
  // tool refuses the value when anything is left after the number.
  std::size_t i = 0;
  while (i < value.size() && cSpace(value[i])) {
    ++i;
  }
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
    negative = value[i] == '-';
    ++i;
  }
  unsigned base = 10;
  if (i < value.size() && value[i] == '0') {
    base = 8;
    if (i + 2 < value.size() && (value[i + 1] == 'x' || value[i + 1] == 'X') &&
        helpers::HexDigit(value[i + 2])) {
      base = 16;
      i += 2;
    }
  }
  const std::size_t digitsStart = i;
  // The magnitude, held at the first value past what a long holds.
  constexpr std::uint64_t kPastLong =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  std::uint64_t magnitude = 0;
  for (; i < value.size(); ++i) {
    const std::optional<int> digit = helpers::HexDigit(value[i]);
    if (!digit || static_cast<unsigned>(*digit) >= base) {
      break;
    }
    const auto d = static_cast<std::uint64_t>(*digit);
    magnitude = magnitude > (kPastLong - d) / base ? kPastLong : magnitude * base + d;
  }
  if (i == digitsStart) {
    // No digits: strtol reads nothing, and only an empty value leaves nothing behind.
    return value.empty() ? std::optional<int>(0) : std::nullopt;
  }
  if (i != value.size()) {
    return std::nullopt;
  }
  // strtol saturates; the int the tool keeps is the long's low 32 bits.
  std::int64_t asLong = 0;
  if (negative) {
    asLong = magnitude >= kPastLong ? std::numeric_limits<std::int64_t>::min()
                                    : -static_cast<std::int64_t>(magnitude);
  } else {
    asLong = magnitude >= kPastLong ? std::numeric_limits<std::int64_t>::max()
                                    : static_cast<std::int64_t>(magnitude);
  }
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(asLong)));
}

BlockReading ReadNetworkBlock(std::string_view blockText, std::size_t firstLine) {
  BlockReading out;
  LineReader lines(blockText);
  lines.Next();  // "network={"
  bool closed = false;
  std::optional<std::size_t> refused;
  std::optional<std::size_t> unsure;
  while (const std::optional<ConfigLine> line = lines.Next()) {
    if (line->text.empty()) {
      continue;
    }
    if (line->text == "}") {
      closed = true;
      break;
    }
    const std::size_t number = line->number + firstLine - 1;
    const std::size_t eq = line->text.find('=');
    const FieldReading verdict =
        eq == std::string_view::npos
            ? FieldReading::Refused
            : ReadNetworkField(line->text.substr(0, eq), line->text.substr(eq + 1), out.network);
    if (verdict == FieldReading::Refused && !refused) {
      refused = number;
    } else if (verdict == FieldReading::Unsure && !unsure) {
      unsure = number;
    }
  }
  if (!closed && !refused) {
    refused = firstLine;
  }
  if (refused) {
    out.verdict = BlockVerdict::Refuses;
    out.line = *refused;
  } else if (unsure) {
    out.verdict = BlockVerdict::Unsure;
    out.line = *unsure;
  }
  return out;
}

std::optional<std::string> CheckedKeyMgmtWords(unsigned bits) {
  std::string out;
  unsigned covered = 0;
  for (const KeyMgmtWord& k : kKeyMgmtWords) {
    if (k.checked && (bits & k.bit) != 0) {
      out += out.empty() ? "" : " ";
      out += k.word;
      covered |= k.bit;
    }
  }
  if (covered != bits || out.empty()) {
    return std::nullopt;
  }
  return out;
}

}  // namespace wpaconf
