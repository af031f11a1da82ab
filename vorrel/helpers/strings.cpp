/*
 * Decodes UTF-8 as Go's utf8 package does. Counting, repair, cutting and trimming all step with
 * this one decoder, so they agree that an invalid byte is a one-byte character. Splitting and
 * ASCII case changes work on plain bytes.
 */
#include "vorrel/helpers/strings.hpp"

#include <algorithm>

namespace helpers {

std::pair<char32_t, std::size_t> DecodeRune(std::string_view s) {
  if (s.empty()) {
    return {kRuneError, 0};
  }
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c0 = b(0);
  if (c0 < 0x80) {
    return {c0, 1};
  }
  // n is the sequence length. lo and hi bound the second byte, narrowed by the lead byte to refuse
  // overlong forms, surrogates and code points above U+10FFFF; later bytes need only lie in 0x80
  // to 0xBF.
  std::size_t n = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    n = 2;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    n = 3;
    lo = c0 == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
    hi = c0 == 0xED ? 0x9F : 0xBF;  // no surrogates
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    n = 4;
    lo = c0 == 0xF0 ? 0x90 : 0x80;
    hi = c0 == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
  } else {
    return {kRuneError, 1};
  }
  if (s.size() < n || b(1) < lo || b(1) > hi) {
    return {kRuneError, 1};
  }
  // The lead byte keeps its low 7 - n bits (mask 0x1F for n = 2). For example, C2 B5 starts at
  // 0x02, and (0x02 << 6) | 0x35 gives 0xB5.
  char32_t r = c0 & (0xFF >> (n + 1));
  for (std::size_t i = 1; i < n; ++i) {
    if (i > 1 && (b(i) < 0x80 || b(i) > 0xBF)) {
      return {kRuneError, 1};
    }
    r = (r << 6) | (b(i) & 0x3F);
  }
  return {r, n};
}

std::size_t RuneCount(std::string_view s) {
  std::size_t count = 0;
  // Each step advances at least one byte, since DecodeRune returns length 0 only for an empty
  // text.
  for (std::size_t i = 0; i < s.size(); ++count) {
    i += DecodeRune(s.substr(i)).second;
  }
  return count;
}

std::string ToValidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool inRun = false;  // the last byte copied was part of an invalid run
  for (std::size_t i = 0; i < s.size();) {
    const auto [r, n] = DecodeRune(s.substr(i));
    // Only a one-byte error counts as invalid. A real U+FFFD decodes with length 3, is copied, and
    // ends any run.
    if (r == kRuneError && n == 1) {
      if (!inRun) {
        out.append("\xEF\xBF\xBD");
      }
      inRun = true;
    } else {
      out.append(s.substr(i, n));
      inRun = false;
    }
    i += n;
  }
  return out;
}

std::string_view CutToBytes(std::string_view s, std::size_t maxBytes) {
  std::size_t end = 0;
  while (end < s.size()) {
    const std::size_t n = DecodeRune(s.substr(end)).second;
    // end never exceeds maxBytes, so the subtraction cannot wrap. For "a\xe2\x82\xac" with 3, the
    // 3-byte character at 1 gives 3 > 2, so the cut is "a".
    if (n > maxBytes - end) {
      break;
    }
    end += n;
  }
  return s.substr(0, end);
}

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string_view TrimSpace(std::string_view s) {
  std::size_t begin = s.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto [r, n] = DecodeRune(s.substr(i));
    // begin ends as the first non-space position and end as the end of the last one. A text of
    // only spaces leaves begin past end and gives an empty view.
    if (!IsSpace(r)) {
      begin = std::min(begin, i);
      end = i + n;
    }
    i += n;
  }
  return begin < end ? s.substr(begin, end - begin) : std::string_view{};
}

std::vector<std::string_view> Split(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    // When sep is absent, substr with npos has already taken the rest as the last part.
    if (at == std::string_view::npos || sep.empty()) {
      return parts;
    }
    s.remove_prefix(at + sep.size());
  }
}

namespace {
char lowerASCII(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char upperASCII(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

// Only A-Z change, so the bytes of multibyte UTF-8 characters, all 0x80 or above, stay as they
// are.
std::string ToLower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), lowerASCII);
  return out;
}

std::string ToUpper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), upperASCII);
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerASCII(x) == lowerASCII(y);
         });
}

}  // namespace helpers
