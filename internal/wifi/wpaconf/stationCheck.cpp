#include "internal/wifi/wpaconf/stationCheck.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

#include "internal/wifi/wpaconf/credentials.hpp"
#include "vorrel/helpers/numbers.hpp"

namespace wpaconf {

const helpers::Error ErrNoNetworkBlock = helpers::Error::New("no complete network block");

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

bool allHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return helpers::HexDigit(c).has_value(); });
}

// The line without its comment and the white space around it. A "#" starts a comment
// unless it stands between two double quotes.
std::string_view meaningful(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else if (line[i] == '#' && !quoted) {
      line = line.substr(0, i);
      break;
    }
  }
  while (!line.empty() && isBlank(line.front())) {
    line.remove_prefix(1);
  }
  while (!line.empty() && isBlank(line.back())) {
    line.remove_suffix(1);
  }
  return line;
}

// The text between the first and the last double quote of a value that begins and ends
// with one; none for any other value.
std::optional<std::string_view> quotedText(std::string_view value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
    return std::nullopt;
  }
  return value.substr(1, value.size() - 2);
}

// The length of P"..." text once its printf escapes are decoded: \\ \" \n \r \t \e, \x
// with one or two hex digits, and one to three octal digits each stand for one byte.
std::size_t escapedLength(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      ++i;
      continue;
    }
    const char e = s[i + 1];
    i += 2;
    if (e == 'x') {
      for (int k = 0; k < 2 && i < s.size() && helpers::HexDigit(s[i]); ++k) {
        ++i;
      }
    } else if (e >= '0' && e <= '7') {
      for (int k = 0; k < 2 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k) {
        ++i;
      }
    }
  }
  return n;
}

bool ssidLengthFits(std::size_t n) {
  return n >= kMinSSIDLength && n <= kMaxSSIDLength;
}

bool validSSID(std::string_view value) {
  if (auto text = quotedText(value)) {
    return ssidLengthFits(text->size());
  }
  if (value.starts_with('P')) {
    if (auto text = quotedText(value.substr(1))) {
      return ssidLengthFits(escapedLength(*text));
    }
    return false;
  }
  return value.size() % 2 == 0 && allHex(value) && ssidLengthFits(value.size() / 2);
}

constexpr std::size_t kHexPSKLength = 64;

bool validPSK(std::string_view value) {
  if (auto text = quotedText(value)) {
    return !ValidatePassword(*text) && !CheckPasswordCharacters(*text);
  }
  return value.size() == kHexPSKLength && allHex(value);
}

// A control byte other than tab, CR and LF.
bool isControl(unsigned char b) {
  return (b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F;
}

}  // namespace

helpers::Error CheckStationFile(std::string_view text) {
  std::size_t lineNo = 0;
  std::size_t blocks = 0;
  std::size_t openedAt = 0;  // the line of the open block's "network={"; 0 outside one
  bool hasSSID = false;
  while (!text.empty()) {
    ++lineNo;
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    for (const char c : raw) {
      if (isControl(static_cast<unsigned char>(c))) {
        return helpers::Errorf("line {}: control byte 0x{:02x}", lineNo,
                               static_cast<unsigned char>(c));
      }
    }
    const std::string_view line = meaningful(raw);
    if (line.empty()) {
      continue;
    }
    if (openedAt == 0) {
      if (line == "network={") {
        openedAt = lineNo;
        hasSSID = false;
      }
      continue;
    }
    if (line == "}") {
      if (!hasSSID) {
        return helpers::Errorf("line {}: network block without ssid", openedAt);
      }
      ++blocks;
      openedAt = 0;
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      return helpers::Errorf("line {}: not a key=value line in a network block", lineNo);
    }
    std::string_view key = line.substr(0, eq);
    while (!key.empty() && isBlank(key.back())) {
      key.remove_suffix(1);
    }
    const std::string_view value = meaningful(line.substr(eq + 1));
    if (key == "ssid") {
      if (!validSSID(value)) {
        return helpers::Errorf(
            "line {}: ssid not 1 to 32 bytes of quoted text, P\"...\" text or hex digits", lineNo);
      }
      hasSSID = true;
    } else if (key == "psk" && !validPSK(value)) {
      return helpers::Errorf("line {}: psk not 8 to 63 printable characters or 64 hex digits",
                             lineNo);
    }
  }
  if (openedAt != 0) {
    return helpers::Errorf("line {}: network block not closed", openedAt);
  }
  if (blocks == 0) {
    return ErrNoNetworkBlock;
  }
  return {};
}

}  // namespace wpaconf
