// The keyboard's three key sets: ten rows of five keys each, in row-major order. The fifth
// column holds the function keys ("More", "CAPS", "Space", "Delete", "Cancel" and the
// Submit key in the last cell); an empty text is an empty cell, which cannot be selected.
// The Submit cell is empty in every set: the keyboard shows "Submit" there while the text
// may be submitted.
//
// Constants and a pure function; any thread.
#pragma once

#include <array>
#include <string_view>

namespace keyboard {

// Which keys show: 0 lower case, 1 upper case, 2 special characters. Any other value shows
// the lower-case keys.
enum class KeySet : int { Lower = 0, Upper = 1, Special = 2 };

inline constexpr int kColumns = 5;
inline constexpr int kRows = 10;
inline constexpr int kKeyCount = kColumns * kRows;

using Keys = std::array<std::string_view, kKeyCount>;

// The function keys' texts.
inline constexpr std::string_view kKeyMore = "More";
inline constexpr std::string_view kKeyCaps = "CAPS";
inline constexpr std::string_view kKeySpace = "Space";
inline constexpr std::string_view kKeyDelete = "Delete";
inline constexpr std::string_view kKeyCancel = "Cancel";
inline constexpr std::string_view kKeySubmit = "Submit";

// The index of the Submit cell (row 10, column 5).
inline constexpr int kSubmitIndex = kKeyCount - 1;

// clang-format off
inline constexpr Keys lowercaseSet = {
    "1",  "2", "3", "4", kKeyMore,
    "5",  "6", "7", "8", kKeyCaps,
    "9",  "0", "a", "b", kKeySpace,
    "c",  "d", "e", "f", kKeyDelete,
    "g",  "h", "i", "j", "",
    "k",  "l", "m", "n", "",
    "o",  "p", "q", "r", "",
    "s",  "t", "u", "v", "",
    "w",  "x", "y", "z", kKeyCancel,
    "\"", ";", ":", "!", "",
};

inline constexpr Keys uppercaseSet = {
    "1", "2", "3", "4", kKeyMore,
    "5", "6", "7", "8", kKeyCaps,
    "9", "0", "A", "B", kKeySpace,
    "C", "D", "E", "F", kKeyDelete,
    "G", "H", "I", "J", "",
    "K", "L", "M", "N", "",
    "O", "P", "Q", "R", "",
    "S", "T", "U", "V", "",
    "W", "X", "Y", "Z", kKeyCancel,
    "`", ",", ".", "?", "",
};

inline constexpr Keys specialSet = {
    "!",      "@",      "#",           "$",      kKeyMore,
    "%",      "&",      "(",           ")",      kKeyCaps,
    "-",      "_",      "=",           "+",      kKeySpace,
    "\\",     ";",      ":",           "\"",     kKeyDelete,
    "*",      "/",      "\u2022",      "\u00A9", "",
    "\u20AC", "\u00A3", "\u03BC",      " ",      "",
    "<",      ">",      "[",           "]",      "",
    "{",      "}",      "|",           "\u00A6", "",
    "\u00B6", "\u00B0", "~",           "^",      kKeyCancel,
    "'",      ",",      ".",           "?",      "",
};
// clang-format on

// The keys of a set; the lower-case keys for a value that names no set.
const Keys& KeysOf(KeySet set);

}  // namespace keyboard
