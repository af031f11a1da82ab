/*
 * Formats floats and escapes text in the forms Go's strconv prints. FormatFloat writes the
 * shortest round-trip digits. Quote and QuoteASCII make double-quoted literals, and EscapeControls
 * rewrites only control characters. Unquote reads string, raw and character literals back. Quote
 * and EscapeControls step through UTF-8 with DecodeRune and share appendControlEscape, so a
 * control character gets the same escape in both.
 */
#include "vorrel/helpers/text.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/strings.hpp"

namespace helpers {

std::string FormatFloat(double v, int bits) {
  if (std::isnan(v)) {
    return "NaN";
  }
  if (std::isinf(v)) {
    return v > 0 ? "+Inf" : "-Inf";
  }
  // Shortest round-trip digits in scientific form: "-1.2345e+06".
  char buf[64];
  std::to_chars_result res{};
  if (bits == 32) {
    res =
        std::to_chars(buf, buf + sizeof buf, static_cast<float>(v), std::chars_format::scientific);
  } else {
    res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  }
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = sci.find('e');
  std::string_view mant = sci.substr(0, e);
  // Scientific form always writes an exponent, so e is found; exp is the decimal power of the
  // first digit.
  const int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());

  std::string out;
  if (!mant.empty() && mant[0] == '-') {
    out.push_back('-');
    mant.remove_prefix(1);
  }
  std::string digits;
  for (char c : mant) {
    if (c != '.') {
      digits.push_back(c);
    }
  }
  // Exponents below -4 or from 6 up keep the e form with at least two exponent digits: 1234567
  // gives "1.234567e+06".
  if (exp < -4 || exp >= 6) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(exp < 0 ? '-' : '+');
    const int a = std::abs(exp);
    if (a < 10) {
      out.push_back('0');
    }
    out += std::to_string(a);
    return out;
  }
  // Plain notation otherwise: 0.05 is "5e-02" with exp -2, giving "0.", one zero, then "5".
  if (exp < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out += digits;
    return out;
  }
  // exp + 1 digits go before the point. "1.5e+03" pads "15" to "1500", and "1.25e+01" splits as
  // "12.5".
  const auto intDigits = static_cast<std::size_t>(exp + 1);
  if (digits.size() <= intDigits) {
    out += digits;
    out.append(intDigits - digits.size(), '0');
  } else {
    out.append(digits, 0, intDigits);
    out.push_back('.');
    out.append(digits, intDigits);
  }
  return out;
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

// `prefix` (\x or \u00) and the two hexadecimal digits of b.
void appendHexEscape(std::string& out, std::string_view prefix, unsigned b) {
  out += prefix;
  out.push_back(kHex[(b >> 4) & 0xF]);
  out.push_back(kHex[b & 0xF]);
}

// Go's escape of a control character (C0, DEL or C1) appended to out; false, with nothing
// appended, for any other character.
bool appendControlEscape(std::string& out, char32_t cp) {
  static constexpr std::string_view kNamed[] = {"\\a", "\\b", "\\t", "\\n", "\\v", "\\f", "\\r"};
  if (cp >= '\a' && cp <= '\r') {
    out += kNamed[cp - '\a'];
  } else if (cp < 0x20 || cp == 0x7F) {
    appendHexEscape(out, "\\x", static_cast<unsigned>(cp));
  } else if (cp >= 0x80 && cp <= 0x9F) {
    appendHexEscape(out, "\\u00", static_cast<unsigned>(cp));
  } else {
    return false;
  }
  return true;
}

// A tab always passes unescaped; a line feed passes only when the caller keeps line feeds.
bool isKeptControl(unsigned char b, LineFeeds lf) {
  return b == '\t' || (b == '\n' && lf == LineFeeds::Keep);
}

// True when none of the eight bytes in x is below 0x20, DEL or from 0x80 on: printable ASCII
// only. (A byte below n makes (b - n) & ~b borrow into bit 7, and only such a byte does.)
bool printableASCII(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  // For example, a byte 0x1F becomes 0xFF after subtracting 0x20, and ~x keeps its bit 7. A borrow
  // spills into the next byte only from a byte already below 0x20, so the answer for the whole
  // word stays exact. del is zero exactly in DEL bytes, which the same test with n = 1 finds.
  const std::uint64_t below20 = (x - kOnes * 0x20) & ~x;
  const std::uint64_t del = x ^ (kOnes * 0x7F);
  const std::uint64_t isDel = (del - kOnes) & ~del;
  return ((x | below20 | isDel) & kHigh) == 0;
}

// The position of the first character EscapeControls changes, at or after `from`; npos when
// there is none. Printable ASCII is passed over eight bytes at a time.
std::size_t firstControl(std::string_view s, std::size_t from, LineFeeds lf) {
  for (std::size_t i = from; i < s.size();) {
    if (s.size() - i >= 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, s.data() + i, sizeof chunk);
      if (printableASCII(chunk)) {
        i += 8;
        continue;
      }
    }
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if ((b < 0x20 && !isKeptControl(b, lf)) || b == 0x7F) {
        return i;
      }
      ++i;
      continue;
    }
    if (b <= 0x9F) {
      return i;  // a byte 0x80 to 0x9F outside a sequence
    }
    // U+0080 to U+009F are encoded C2 80 to C2 9F. Any other lead byte, valid or not, is skipped
    // by its decoded length, the same step appendEscaped takes.
    if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      return i;  // U+0080 to U+009F
    }
    i += DecodeRune(s.substr(i)).second;
  }
  return std::string_view::npos;
}

// The escaped form of s appended to out.
void appendEscaped(std::string& out, std::string_view s, LineFeeds lf) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (isKeptControl(b, lf) || !appendControlEscape(out, b)) {
        out.push_back(s[i]);
      }
      ++i;
      continue;
    }
    if (b <= 0x9F) {
      appendHexEscape(out, "\\x", b);
      ++i;
      continue;
    }
    const auto [cp, n] = DecodeRune(s.substr(i));
    if (!appendControlEscape(out, cp)) {
      out.append(s.substr(i, n));  // an invalid byte too
    }
    i += n;
  }
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    const auto [cp, n] = DecodeRune(s.substr(i));
    // An invalid byte is shown by its hexadecimal value. A real U+FFFD, which decodes with length
    // 3, is copied.
    if (cp == kRuneError && n == 1) {
      appendHexEscape(out, "\\x", static_cast<unsigned char>(s[i]));
    } else if (cp == '\\' || cp == '"') {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else if (!appendControlEscape(out, cp)) {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  out.push_back('"');
  return out;
}

std::string EscapeControls(std::string_view s, LineFeeds lf) {
  std::string out(s);
  EscapeControlsFrom(out, 0, lf);
  return out;
}

void EscapeControlsFrom(std::string& s, std::size_t from, LineFeeds lf) {
  const std::size_t first = firstControl(s, from, lf);
  if (first == std::string::npos) {
    return;
  }
  std::string tail;
  // Everything before first is left untouched and only the tail is rebuilt; twice its size is a
  // reservation hint, not a bound.
  tail.reserve((s.size() - first) * 2);
  appendEscaped(tail, std::string_view(s).substr(first), lf);
  s.replace(first, std::string::npos, tail);
}

std::string QuoteASCII(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    // Bytes below 0x20 and from 0x80 up, each byte of a multibyte character separately, become \x
    // escapes, so the result holds only ASCII.
    if (b >= 0x80 || b < 0x20) {
      appendHexEscape(out, "\\x", b);
      continue;
    }
    if (ch == '"' || ch == '\\') {
      out.push_back('\\');
    }
    out.push_back(ch);
  }
  out.push_back('"');
  return out;
}

namespace {

// The UTF-8 encoding of r appended to out.
void appendUTF8(std::string& out, char32_t r) {
  // Callers pass code points up to U+10FFFF without surrogates, as unquoteChar checks before
  // calling.
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

// One character of a quoted text's body (an escape or a literal character) appended to
// out; false for a syntax error. `s` loses what was read.
bool unquoteChar(std::string_view& s, char quote, std::string& out) {
  const char c = s.front();
  // A bare quote would end the literal early, and a raw line feed may not appear inside one, so
  // both are syntax errors.
  if (c == quote || c == '\n') {
    return false;
  }
  if (static_cast<unsigned char>(c) >= 0x80) {
    const auto [r, n] = DecodeRune(s);
    if (r == kRuneError && n == 1) {
      appendUTF8(out, kRuneError);  // an invalid byte reads as the replacement character
    } else {
      out.append(s.substr(0, n));
    }
    s.remove_prefix(n);
    return true;
  }
  if (c != '\\') {
    out.push_back(c);
    s.remove_prefix(1);
    return true;
  }
  // A backslash as the last byte has nothing to escape.
  if (s.size() < 2) {
    return false;
  }
  const char e = s[1];
  s.remove_prefix(2);
  switch (e) {
    case 'a':
      out.push_back('\a');
      return true;
    case 'b':
      out.push_back('\b');
      return true;
    case 'f':
      out.push_back('\f');
      return true;
    case 'n':
      out.push_back('\n');
      return true;
    case 'r':
      out.push_back('\r');
      return true;
    case 't':
      out.push_back('\t');
      return true;
    case 'v':
      out.push_back('\v');
      return true;
    case '\\':
      out.push_back('\\');
      return true;
    case '\'':
    case '"':
      // \' is allowed only in a character literal and \" only in a string literal.
      if (e != quote) {
        return false;
      }
      out.push_back(e);
      return true;
    case 'x':
    case 'u':
    case 'U': {
      const std::size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      if (s.size() < n) {
        return false;
      }
      char32_t v = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::optional<int> d = HexDigit(s[i]);
        if (!d) {
          return false;
        }
        v = v * 16 + static_cast<char32_t>(*d);
      }
      s.remove_prefix(n);
      if (e == 'x') {
        // \x gives one raw byte, so "\xff" yields a byte that is not valid UTF-8 on its own.
        out.push_back(static_cast<char>(v));  // a byte, not a character
        return true;
      }
      if (v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) {
        return false;
      }
      appendUTF8(out, v);
      return true;
    }
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    // Octal escapes take exactly three digits: \377 is 255, the largest, while \400 is 256 and
    // refused.
    case '7': {
      if (s.size() < 2) {
        return false;
      }
      unsigned v = static_cast<unsigned>(e - '0');
      for (int i = 0; i < 2; ++i) {
        if (s[i] < '0' || s[i] > '7') {
          return false;
        }
        v = v * 8 + static_cast<unsigned>(s[i] - '0');
      }
      if (v > 255) {
        return false;
      }
      s.remove_prefix(2);
      out.push_back(static_cast<char>(v));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

std::optional<std::string> Unquote(std::string_view in) {
  // The text must hold at least the two quote characters, with the same one at both ends.
  if (in.size() < 2 || in.front() != in.back()) {
    return std::nullopt;
  }
  const char quote = in.front();
  std::string_view body = in.substr(1, in.size() - 2);
  std::string out;
  switch (quote) {
    case '`':
      if (body.find('`') != std::string_view::npos) {
        return std::nullopt;
      }
      // A raw literal keeps every byte except carriage returns and reads no escapes.
      for (char c : body) {
        if (c != '\r') {
          out.push_back(c);
        }
      }
      return out;
    case '"':
      while (!body.empty()) {
        if (!unquoteChar(body, quote, out)) {
          return std::nullopt;
        }
      }
      return out;
    case '\'':
      if (body.empty() || !unquoteChar(body, quote, out) || !body.empty()) {
        return std::nullopt;  // exactly one character
      }
      return out;
    default:
      return std::nullopt;
  }
}

}  // namespace helpers
