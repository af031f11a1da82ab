// Texts that come from outside the program (a network name, an installer message, a
// channel name or a head's error) made fit for one line of a label: invalid UTF-8 becomes
// U+FFFD, control characters become blanks, and the text is cut after a number of
// characters, never inside a UTF-8 sequence. Also the cut to a number of bytes that the
// About page of the base unit gives its version texts.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace screens {

// More than fits on one line of the LCD at any text size the screens use.
inline constexpr std::size_t kMaxShownChars = 64;

// The text as a label shows it: at most maxChars characters, each invalid byte replaced
// by U+FFFD, each C0 or C1 control character and DEL replaced by a blank.
std::string ShownText(std::string_view text, std::size_t maxChars = kMaxShownChars);

// The text itself when it has at most limit bytes; otherwise its longest beginning of at
// most keep bytes that ends between two characters, followed by "...". A byte that does
// not belong to a valid UTF-8 sequence counts as a character of its own, so any byte
// content is cut without harm.
std::string CutUtf8Bytes(std::string_view text, std::size_t limit, std::size_t keep);

}  // namespace screens
