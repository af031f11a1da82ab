// Cutting a text to a number of bytes for the About page of the base unit, without ever
// splitting a UTF-8 character. A plain function without state; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace screens {

// The text itself when it has at most limit bytes; otherwise its longest beginning of at
// most keep bytes that ends between two characters, followed by "...". A byte that does
// not belong to a valid UTF-8 sequence counts as a character of its own, so any byte
// content is cut without harm.
std::string CutUtf8Bytes(std::string_view text, std::size_t limit, std::size_t keep);

}  // namespace screens
