/*
 * Makes outside text fit a one-line label, or shortens it to a byte budget. Both functions return
 * new strings and keep no state.
 */
#include "internal/ui/display/screens/shownText.hpp"

#include <algorithm>

#include "vorrel/helpers/strings.hpp"

namespace screens {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool isControl(char32_t r) {
  return r < 0x20 || (r >= 0x7F && r < 0xA0);
}

}  // namespace

std::string ShownText(std::string_view text, std::size_t maxChars) {
  std::string out;
  // A UTF-8 character takes at most four bytes, so this bounds the usual output size; it is only a
  // size hint.
  out.reserve(std::min(text.size(), maxChars * 4));
  std::size_t chars = 0;
  while (!text.empty() && chars < maxChars) {
    const auto [rune, length] = helpers::DecodeRune(text);
    // Only a one-byte error result counts as invalid. Each such byte becomes U+FFFD and counts as
    // one character toward maxChars.
    if (rune == helpers::kRuneError && length == 1) {
      out.append(kReplacement);
    } else if (isControl(rune)) {
      out.push_back(' ');
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
    ++chars;
  }
  return out;
}

std::string CutUtf8Bytes(std::string_view text, std::size_t limit, std::size_t keep) {
  if (text.size() <= limit) {
    return std::string(text);
  }
  return std::string(helpers::CutToBytes(text, keep)) + "...";
}

}  // namespace screens
