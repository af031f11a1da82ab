// Text helpers with the semantics the system's texts have always had (Go's strings and
// unicode/utf8 packages): UTF-8 decoding, white-space trimming, splitting and ASCII case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace helpers {

inline constexpr char32_t kRuneError = 0xFFFD;

// The UTF-8 character at the front of s and its length in bytes. An empty, invalid or
// truncated sequence gives U+FFFD and a length of 1 (0 for an empty text).
std::pair<char32_t, std::size_t> DecodeRune(std::string_view s);

// The number of characters; every byte of an invalid sequence counts as one.
std::size_t RuneCount(std::string_view s);

// The text with each run of bytes outside valid UTF-8 sequences replaced by U+FFFD; valid
// text is unchanged.
std::string ToValidUTF8(std::string_view s);

// The longest start of s of at most maxBytes bytes that ends between two characters as
// DecodeRune reads them: a valid UTF-8 character is kept whole or left out, never split, and
// a byte outside a valid sequence is a character of its own (so a stray lead byte does not
// take the bytes after it along, nor does a run of continuation bytes hold the cut back).
std::string_view CutToBytes(std::string_view s, std::size_t maxBytes);

// White space as Unicode defines it (the ASCII blanks, NEL, NBSP and the space separators).
bool IsSpace(char32_t r);

// The text without white space at either end.
std::string_view TrimSpace(std::string_view s);

// The parts between the separators (a text without one gives one part; an empty text one
// empty part). An empty separator is not allowed.
std::vector<std::string_view> Split(std::string_view s, std::string_view sep);

// ASCII letters changed, every other byte kept.
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);

// Equal when ASCII letters are compared without regard to case.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace helpers
