#include "internal/wifi/wpaconf/wpaSyntax.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "vorrel/helpers/numbers.hpp"

namespace wpaconf {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

bool isOctal(char c) {
  return c >= '0' && c <= '7';
}

// The text between the opening quote (already removed) and a closing quote that is the last
// byte; none when the last byte is not a quote.
std::optional<std::string_view> closedQuote(std::string_view afterOpening) {
  if (afterOpening.empty() || afterOpening.back() != '"') {
    return std::nullopt;
  }
  return afterOpening.substr(0, afterOpening.size() - 1);
}

// wpa_supplicant skips the rest of a cut line with a buffer of this size.
constexpr std::size_t kSkipBuffer = 100;

// What fgets reads into a buffer of that size: up to one byte less, and through the first
// LF.
std::string_view fgetsPiece(std::string_view rest, std::size_t buffer) {
  std::size_t n = std::min(rest.size(), buffer - 1);
  if (const std::size_t lf = rest.substr(0, n).find('\n'); lf != std::string_view::npos) {
    n = lf + 1;
  }
  return rest.substr(0, n);
}

// The piece up to its first NUL: what the tool takes of it as a C string.
std::string_view cString(std::string_view piece) {
  return piece.substr(0, piece.find('\0'));
}

// Whether the tool takes a piece read into a buffer of that size for a whole line: not when
// it is empty as a C string, nor when it filled the buffer without an LF at its end.
bool wholeLine(std::string_view piece, std::size_t buffer) {
  const std::string_view s = cString(piece);
  return !s.empty() && !(s.size() == buffer - 1 && s.back() != '\n');
}

// The size of the buffer the tool reads a line of the section into.
std::size_t lineBuffer(Section section) {
  constexpr std::size_t kSettings = 512;
  constexpr std::size_t kNetwork = 2000;
  constexpr std::size_t kCredOrBlob = 256;
  return section == Section::Settings  ? kSettings
         : section == Section::Network ? kNetwork
                                       : kCredOrBlob;
}

}  // namespace

std::optional<ConfigLine> LineReader::Next() {
  if (rest_.empty()) {
    return std::nullopt;
  }
  const std::string_view start = rest_;
  const std::size_t buffer = lineBuffer(section_);
  const std::string_view piece = fgetsPiece(rest_, buffer);
  rest_.remove_prefix(piece.size());
  if (!wholeLine(piece, buffer)) {
    // The tool skips to the end of the line, a piece at a time.
    while (!rest_.empty()) {
      const std::string_view skipped = fgetsPiece(rest_, kSkipBuffer);
      rest_.remove_prefix(skipped.size());
      if (wholeLine(skipped, kSkipBuffer)) {
        break;
      }
    }
  }
  std::string_view raw = start.substr(0, start.size() - rest_.size());
  const std::size_t lineEnds = static_cast<std::size_t>(std::count(raw.begin(), raw.end(), '\n'));
  if (raw.ends_with('\n')) {
    raw.remove_suffix(1);
    if (raw.ends_with('\r')) {
      raw.remove_suffix(1);
    }
  }
  // The piece's LF, or the CR before it, is white space to the tool: leaving it out of read
  // changes nothing it takes.
  const std::string_view read = raw.substr(0, std::min(cString(piece).size(), raw.size()));
  ConfigLine line{number_, raw, read, MeaningfulText(read), section_};
  number_ += lineEnds;
  if (section_ == Section::Settings) {
    if (line.text == "network={") {
      section_ = Section::Network;
    } else if (line.text == "cred={") {
      section_ = Section::Cred;
    } else if (line.text.starts_with("blob-base64-") &&
               line.text.find('=') != std::string_view::npos) {
      section_ = Section::Blob;
    }
  } else if (line.text == "}") {
    section_ = Section::Settings;
  }
  return line;
}

std::string_view MeaningfulText(std::string_view line) {
  // The tool reads the line as a C string: nothing after a NUL byte.
  line = line.substr(0, line.find('\0'));
  while (!line.empty() && isBlank(line.front())) {
    line.remove_prefix(1);
  }
  if (line.empty() || line.front() == '#') {
    return {};
  }
  // A "#" between a double quote and the next one is part of a value; any other "#" starts
  // the comment (also after a quote that is never closed).
  std::size_t hash = line.find('#');
  std::size_t from = 0;
  while (hash != std::string_view::npos) {
    const std::size_t open = line.find('"', from);
    if (open == std::string_view::npos || open > hash) {
      break;
    }
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) {
      break;
    }
    from = close + 1;
    if (from > hash) {
      hash = line.find('#', from);
    }
  }
  line = line.substr(0, hash);
  // The first byte is never white space here, so at least it stays.
  while (line.size() > 1 && isBlank(line.back())) {
    line.remove_suffix(1);
  }
  return line;
}

bool IsControlByte(char c) {
  return c != '\t' && IsControlOrTab(c);
}

bool IsControlOrTab(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

bool CleanLine(std::string_view raw) {
  return raw.size() <= kMaxLineLength && std::none_of(raw.begin(), raw.end(), IsControlByte);
}

bool PlainName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string PrintfDecode(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '\\') {
      out.push_back(s[i++]);
      continue;
    }
    ++i;
    if (i == s.size()) {
      break;
    }
    const char e = s[i];
    switch (e) {
      case '\\':
      case '"':
        out.push_back(e);
        ++i;
        break;
      case 'n':
        out.push_back('\n');
        ++i;
        break;
      case 'r':
        out.push_back('\r');
        ++i;
        break;
      case 't':
        out.push_back('\t');
        ++i;
        break;
      case 'e':
        out.push_back('\x1b');
        ++i;
        break;
      case 'x': {
        ++i;
        const auto hi = i < s.size() ? helpers::HexDigit(s[i]) : std::nullopt;
        if (!hi) {
          break;  // the byte after "\x" is read as itself
        }
        const auto lo = i + 1 < s.size() ? helpers::HexDigit(s[i + 1]) : std::nullopt;
        if (lo) {
          out.push_back(static_cast<char>(*hi << 4 | *lo));
          i += 2;
        } else {
          out.push_back(static_cast<char>(*hi));
          ++i;
        }
        break;
      }
      default:
        if (isOctal(e)) {
          unsigned value = static_cast<unsigned>(e - '0');
          ++i;
          for (int k = 0; k < 2 && i < s.size() && isOctal(s[i]); ++k, ++i) {
            value = value * 8 + static_cast<unsigned>(s[i] - '0');
          }
          out.push_back(static_cast<char>(value & 0xFF));
        }
        // Any other byte after a backslash is read as itself.
        break;
    }
  }
  return out;
}

std::optional<std::string> DecodeString(std::string_view value) {
  if (value.starts_with('"')) {
    if (auto text = closedQuote(value.substr(1))) {
      return std::string(*text);
    }
    return std::nullopt;
  }
  if (value.starts_with("P\"")) {
    if (auto text = closedQuote(value.substr(2))) {
      return PrintfDecode(*text);
    }
    return std::nullopt;
  }
  if (value.size() % 2 != 0) {
    return std::nullopt;
  }
  std::string out;
  for (std::size_t i = 0; i < value.size(); i += 2) {
    const auto hi = helpers::HexDigit(value[i]);
    const auto lo = helpers::HexDigit(value[i + 1]);
    if (!hi || !lo) {
      return std::nullopt;
    }
    out.push_back(static_cast<char>(*hi << 4 | *lo));
  }
  return out;
}

std::optional<std::string> QuotedValue(std::string_view name, std::string_view bytes) {
  std::string value = "\"";
  value += bytes;
  value += '"';
  const std::string line = "\t" + std::string(name) + "=" + value;
  const bool control = std::any_of(line.begin() + 1, line.end(), IsControlOrTab);
  if (control || line.size() > kMaxLineLength ||
      MeaningfulText(line) != std::string_view(line).substr(1) || DecodeString(value) != bytes) {
    return std::nullopt;
  }
  return value;
}

std::string HexDigits(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
  return out;
}

std::optional<int> DecimalInt(std::string_view value) {
  const std::string_view digits = value.starts_with('-') ? value.substr(1) : value;
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0') ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int out = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
  if (ec != std::errc() || end != value.data() + value.size()) {
    return std::nullopt;
  }
  return out;
}

}  // namespace wpaconf
