/*
 * Cuts a text to a byte budget, stepping through it one decoded character at a time so the cut
 * lands between characters.
 */
#include "internal/ui/display/screens/aboutText.hpp"

#include "vorrel/helpers/strings.hpp"

namespace screens {

std::string CutUtf8Bytes(std::string_view text, std::size_t limit, std::size_t keep) {
  if (text.size() <= limit) {
    return std::string(text);
  }
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t n = helpers::DecodeRune(text.substr(end)).second;
    // Stops before the first character that would pass keep; for example, 17 "a" then a 3-byte
    // character with keep 18 stops at 17.
    if (end + n > keep) {
      break;
    }
    end += n;
  }
  return std::string(text.substr(0, end)) + "...";
}

}  // namespace screens
