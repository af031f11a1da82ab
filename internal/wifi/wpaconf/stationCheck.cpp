#include "internal/wifi/wpaconf/stationCheck.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/wifi/wpaconf/credentials.hpp"
#include "internal/wifi/wpaconf/wpaSyntax.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/text.hpp"

namespace wpaconf {

const helpers::Error ErrNoNetworkBlock = helpers::Error::New("no complete network block");

namespace {

// A field of a network block, or a setting outside the blocks: its name, whether a value
// is one the check takes, and the rule a refused value breaks.
struct Field {
  std::string_view name;
  bool (*valid)(std::string_view value);
  std::string_view rule;
};

bool allHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return helpers::HexDigit(c).has_value(); });
}

bool validSSID(std::string_view value) {
  const auto ssid = DecodeString(value);
  return ssid && ssid->size() >= kMinSSIDLength && ssid->size() <= kMaxSSIDLength;
}

constexpr std::size_t kHexPSKLength = 64;

// The tool takes any passphrase byte but the control bytes (UTF-8 included).
bool validPSK(std::string_view value) {
  if (value.starts_with('"')) {
    const auto text = DecodeString(value);
    return text && !CheckPasswordLength(*text) &&
           std::none_of(text->begin(), text->end(), IsControlOrTab);
  }
  return value.size() == kHexPSKLength && allHex(value);
}

bool anyString(std::string_view value) {
  return DecodeString(value).has_value();
}

template <int Max>
bool upTo(std::string_view value) {
  const auto n = DecimalInt(value);
  return n && *n >= 0 && *n <= Max;
}

bool decimal(std::string_view value) {
  return DecimalInt(value).has_value();
}

// Six hex-digit pairs separated by colons, or "any" for no BSSID.
bool macAddress(std::string_view value) {
  constexpr std::size_t kLength = 17;
  if (value == "any") {
    return true;
  }
  if (value.size() != kLength) {
    return false;
  }
  for (std::size_t i = 0; i < kLength; ++i) {
    const bool colon = i % 3 == 2;
    if (colon ? value[i] != ':' : !helpers::HexDigit(value[i])) {
      return false;
    }
  }
  return true;
}

// One or more of the words, separated by blanks.
template <const auto& Words>
bool wordList(std::string_view value) {
  bool any = false;
  while (!value.empty()) {
    const std::size_t end = value.find(' ');
    const std::string_view word = value.substr(0, end);
    value.remove_prefix(end == std::string_view::npos ? value.size() : end + 1);
    if (word.empty()) {
      continue;
    }
    if (std::find(std::begin(Words), std::end(Words), word) == std::end(Words)) {
      return false;
    }
    any = true;
  }
  return any;
}

constexpr std::string_view kKeyManagement[] = {"WPA-PSK", "WPA-PSK-SHA256", "SAE", "NONE"};
constexpr std::string_view kProtocols[] = {"WPA", "RSN", "WPA2"};
constexpr std::string_view kPairwiseCiphers[] = {"CCMP",     "GCMP", "CCMP-256",
                                                 "GCMP-256", "TKIP", "NONE"};
constexpr std::string_view kGroupCiphers[] = {"CCMP", "GCMP", "CCMP-256", "GCMP-256", "TKIP"};
constexpr std::string_view kAuthAlgorithms[] = {"OPEN", "SHARED"};

constexpr Field kNetworkFields[] = {
    {"ssid", validSSID, "not 1 to 32 bytes of quoted text, P\"...\" text or hex digits"},
    {"psk", validPSK, "not 8 to 63 bytes between quotes without control bytes, or 64 hex digits"},
    {"key_mgmt", wordList<kKeyManagement>, "not a list of WPA-PSK, WPA-PSK-SHA256, SAE, NONE"},
    {"priority", decimal, "not a decimal number"},
    {"scan_ssid", upTo<1>, "not 0 or 1"},
    {"id_str", anyString, "not quoted text, P\"...\" text or hex digits"},
    {"disabled", upTo<1>, "not 0 or 1"},
    {"bssid", macAddress, "not a MAC address"},
    {"proto", wordList<kProtocols>, "not a list of WPA, RSN, WPA2"},
    {"pairwise", wordList<kPairwiseCiphers>,
     "not a list of CCMP, GCMP, CCMP-256, GCMP-256, TKIP, NONE"},
    {"group", wordList<kGroupCiphers>, "not a list of CCMP, GCMP, CCMP-256, GCMP-256, TKIP"},
    {"auth_alg", wordList<kAuthAlgorithms>, "not a list of OPEN, SHARED"},
    {"ieee80211w", upTo<2>, "not 0, 1 or 2"},
};

bool groupName(std::string_view value) {
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

// The unit's wpa_cli talks to wpa_supplicant in this folder: a file that moves the control
// interface elsewhere would leave the unit unable to reload its networks.
bool unitControlFolder(std::string_view value) {
  for (const std::string_view folder : {"/var/run/wpa_supplicant", "/run/wpa_supplicant"}) {
    const std::string dir = "DIR=" + std::string(folder);
    const std::string withGroup = dir + " GROUP=";
    if (value == folder || value == dir ||
        (value.starts_with(withGroup) && groupName(value.substr(withGroup.size())))) {
      return true;
    }
  }
  return false;
}

bool countryCode(std::string_view value) {
  return value == "00" || (value.size() == 2 && std::all_of(value.begin(), value.end(), [](char c) {
                             return c >= 'A' && c <= 'Z';
                           }));
}

constexpr Field kSettings[] = {
    {"ctrl_interface", unitControlFolder, "not the unit's control folder /var/run/wpa_supplicant"},
    {"ctrl_interface_group", groupName, "not a group name or number"},
    {"update_config", upTo<1>, "not 0 or 1"},
    {"country", countryCode, "not two capital letters or 00"},
    {"ap_scan", upTo<2>, "not 0, 1 or 2"},
};

// A name as the error quotes it: at most this many bytes of it.
constexpr std::size_t kMaxQuotedName = 32;

std::string quotedName(std::string_view name) {
  if (name.size() <= kMaxQuotedName) {
    return helpers::Quote(name);
  }
  return helpers::Quote(name.substr(0, kMaxQuotedName)) + "...";
}

helpers::Error checkBytes(const ConfigLine& line) {
  for (const char c : line.raw) {
    if (IsControlByte(c)) {
      return helpers::Errorf("line {}: control byte 0x{:02x}", line.number,
                             static_cast<unsigned char>(c));
    }
  }
  if (line.raw.size() > kMaxLineLength) {
    return helpers::Errorf("line {}: longer than {} bytes", line.number, kMaxLineLength);
  }
  return {};
}

// The fields a line may hold where it stands, and how the errors name them.
struct FieldSet {
  std::span<const Field> fields;
  std::string_view noun;      // "network field" or "setting"
  std::string_view lineNoun;  // "not a <lineNoun>=value line"
};

constexpr FieldSet kInBlock{kNetworkFields, "network field", "field"};
constexpr FieldSet kOutside{kSettings, "setting", "setting"};

// The names taken so far in a block, or outside the blocks.
using Seen = std::vector<std::string_view>;

bool has(const Seen& seen, std::string_view name) {
  return std::find(seen.begin(), seen.end(), name) != seen.end();
}

// The name of a "name=value" line, when it is a plain one: a name the errors may quote.
// Anything else before the "=" may be part of a value (a blank where the "=" belongs), so
// it is never shown.
std::string_view plainNameOf(std::string_view text) {
  const std::size_t eq = text.find('=');
  const std::string_view name = text.substr(0, eq);
  return eq != std::string_view::npos && PlainName(name) ? name : std::string_view();
}

// The field of that name among the fields, or none.
const Field* findField(std::span<const Field> fields, std::string_view name) {
  const auto field =
      std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
  return field == fields.end() ? nullptr : &*field;
}

// Checks one "name=value" line against the fields of its set; a field taken is added to
// seen.
helpers::Error checkAssignment(const ConfigLine& line, const FieldSet& set, Seen& seen) {
  // The name is everything before the first "=", as the tool takes it: "ssid " is no ssid.
  const std::string_view name = plainNameOf(line.text);
  if (name.empty()) {
    return helpers::Errorf("line {}: not a {}=value line", line.number, set.lineNoun);
  }
  const std::string_view value = line.text.substr(name.size() + 1);
  const Field* field = findField(set.fields, name);
  if (field == nullptr) {
    return helpers::Errorf("line {}: unknown {} {}", line.number, set.noun, quotedName(name));
  }
  if (has(seen, name)) {
    return helpers::Errorf("line {}: {} {} given twice", line.number, set.noun, quotedName(name));
  }
  if (!field->valid(value)) {
    return helpers::Errorf("line {}: {} {}", line.number, field->name, field->rule);
  }
  seen.push_back(name);
  return {};
}

// The block being read: its part, so far, and the fields it took.
struct OpenBlock {
  StationPart part;
  Seen fields;
};

// Judges one line of an open block, until the block's first refusal.
void checkBlockLine(OpenBlock& block, const ConfigLine& line, helpers::Error byteErr) {
  if (block.part.err) {
    return;
  }
  if (byteErr) {
    block.part.err = byteErr;
  } else if (line.text == "}") {
    if (!has(block.fields, "ssid")) {
      block.part.err = helpers::Errorf("line {}: network block without ssid", block.part.line);
    }
  } else if (!line.text.empty()) {
    block.part.err = checkAssignment(line, kInBlock, block.fields);
  }
}

// A blob or cred block being read, and the number of the last line it holds so far.
struct OpaqueBlock {
  StationPart part;
  std::size_t lastLine = 0;
};

// A block's part, its text from its first line up to `end`.
StationPart endedAt(StationPart part, const char* end) {
  const char* start = part.text.data();
  part.text = std::string_view(start, static_cast<std::size_t>(end - start));
  return part;
}

// The part of a blob or cred block, ending before `end`. Its error names its lines and kind,
// never a byte of them.
StationPart closeOpaque(OpaqueBlock& block, const char* end, bool closed) {
  StationPart part = endedAt(std::move(block.part), end);
  const std::string_view kind = part.kind == StationPart::Kind::Blob ? "blob" : "cred";
  const std::string_view state = closed ? "" : " not closed";
  part.err =
      block.lastLine == part.line
          ? helpers::Errorf("line {}: {} block{}", part.line, kind, state)
          : helpers::Errorf("lines {} to {}: {} block{}", part.line, block.lastLine, kind, state);
  return part;
}

// The last line of the file that a line read holds: the tool may have skipped lines with it.
std::size_t lastLineOf(const ConfigLine& line) {
  return line.number + static_cast<std::size_t>(std::count(line.raw.begin(), line.raw.end(), '\n'));
}

}  // namespace

FieldJudgement JudgeNetworkField(std::string_view name, std::string_view value) {
  const Field* field = findField(kNetworkFields, name);
  if (field == nullptr) {
    return FieldJudgement::Unknown;
  }
  return field->valid(value) ? FieldJudgement::Taken : FieldJudgement::Refused;
}

helpers::Error CheckNetworkLine(const ConfigLine& line) {
  if (helpers::Error err = checkBytes(line)) {
    return err;
  }
  Seen none;
  return line.text.empty() ? helpers::Error() : checkAssignment(line, kInBlock, none);
}

std::vector<StationPart> StationParts(std::string_view text) {
  std::vector<StationPart> parts;
  LineReader lines(text);
  Seen settings;
  std::optional<OpenBlock> block;
  std::optional<OpaqueBlock> opaque;
  const auto closeBlock = [&](const char* end) {
    parts.push_back(endedAt(std::move(block->part), end));
    block.reset();
  };
  while (const auto line = lines.Next()) {
    // A blob or cred block is one part, whatever its lines hold.
    if (line->section == Section::Blob || line->section == Section::Cred) {
      opaque->lastLine = lastLineOf(*line);
      if (line->text == "}") {
        parts.push_back(closeOpaque(*opaque, lines.Rest().data(), true));
        opaque.reset();
      }
      continue;
    }
    if (line->section == Section::Settings &&
        (lines.CurrentSection() == Section::Blob || lines.CurrentSection() == Section::Cred)) {
      const auto kind = lines.CurrentSection() == Section::Blob ? StationPart::Kind::Blob
                                                                : StationPart::Kind::Cred;
      opaque = OpaqueBlock{{kind, line->number, line->raw, {}, {}}, lastLineOf(*line)};
      continue;
    }
    helpers::Error byteErr = checkBytes(*line);
    // The reader follows the tool's sections: a network block from its "network={" line to
    // the "}" that ends it.
    if (line->section == Section::Network) {
      checkBlockLine(*block, *line, std::move(byteErr));
      if (line->text == "}") {
        closeBlock(lines.Rest().data());
      }
      continue;
    }
    if (line->section == Section::Settings && line->text == "network={") {
      block = OpenBlock{{StationPart::Kind::Block, line->number, line->raw, {}, byteErr}, {}};
      continue;
    }
    StationPart part{StationPart::Kind::Quiet, line->number, line->raw, {}, std::move(byteErr)};
    if (!line->text.empty()) {
      part.kind = StationPart::Kind::Setting;
      part.name = plainNameOf(line->text);
      if (!part.err) {
        part.err = checkAssignment(*line, kOutside, settings);
      }
    }
    parts.push_back(std::move(part));
  }
  if (opaque) {
    parts.push_back(closeOpaque(*opaque, text.data() + text.size(), false));
  }
  if (block) {
    if (!block->part.err) {
      block->part.err = helpers::Errorf("line {}: network block not closed", block->part.line);
    }
    closeBlock(text.data() + text.size());
  }
  return parts;
}

helpers::Error CheckStationFile(std::string_view text) {
  bool anyBlock = false;
  for (const StationPart& part : StationParts(text)) {
    if (part.err) {
      return part.err;
    }
    anyBlock = anyBlock || part.kind == StationPart::Kind::Block;
  }
  if (!anyBlock) {
    return ErrNoNetworkBlock;
  }
  return {};
}

}  // namespace wpaconf
