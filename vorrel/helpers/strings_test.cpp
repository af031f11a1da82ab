#include "vorrel/helpers/strings.hpp"

#include <gtest/gtest.h>

namespace helpers {
namespace {

TEST(Strings, DecodeRuneAndCount) {
  const struct {
    std::string_view text;
    char32_t rune;
    std::size_t size;
  } cases[] = {
      {"a", 'a', 1},
      {"\u00b5g", 0xB5, 2},
      {"\u2082", 0x2082, 3},
      {"\U0001F600", 0x1F600, 4},
      {"\xff", kRuneError, 1},
      {"\xc0\xaf", kRuneError, 1},      // overlong
      {"\xed\xa0\x80", kRuneError, 1},  // surrogate
      {"\xe2\x82", kRuneError, 1},      // truncated
      {"", kRuneError, 0},
  };
  for (const auto& c : cases) {
    const auto [r, n] = DecodeRune(c.text);
    EXPECT_EQ(r, c.rune);
    EXPECT_EQ(n, c.size);
  }
  EXPECT_EQ(RuneCount("PM\u2082.\u2085"), 5u);
  EXPECT_EQ(RuneCount("a\xff\xfe"), 3u);
}

TEST(Strings, CutToBytesEndsBetweenCharacters) {
  const struct {
    std::string_view text;
    std::size_t max;
    std::string_view want;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abc", 2, "ab"},
      {"abc", 0, ""},
      {"a\u20ac", 3, "a"},  // a 3-byte character that does not fit is left out whole
      {"a\u20ac", 4, "a\u20ac"},
      {"ab\u00e9", 3, "ab"},
      {"\U0001F600x", 3, ""},
      // A byte outside a valid sequence counts one: a lead byte without its continuation
      // neither takes the bytes after it along nor is completed by the cut.
      {"a\xe2xyz", 3, "a\xe2x"},
      {"a\xe2\x82z", 3, "a\xe2\x82"},
      {"\x80\x80\x80\x80", 3, "\x80\x80\x80"},
      {"a\xe2\x82\xac", 3, "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CutToBytes(c.text, c.max), c.want) << c.text << " " << c.max;
  }
}

TEST(Strings, ToValidUTF8ReplacesEachInvalidRun) {
  const struct {
    std::string_view text;
    std::string_view want;
  } cases[] = {
      {"", ""},
      {"caf\u00e9 \u20ac\U0001F600", "caf\u00e9 \u20ac\U0001F600"},
      {"a\xffz", "a\ufffdz"},
      {"a\xff\xfe\x80z", "a\ufffdz"},      // one run, one replacement
      {"a\xe2\x82", "a\ufffd"},            // a character cut short
      {"\xe2\x82z\xc3", "\ufffdz\ufffd"},  // two runs
      {"\xed\xa0\x80", "\ufffd"},          // a surrogate
      {"\ufffd\xff", "\ufffd\ufffd"},      // a real U+FFFD stays as it is
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToValidUTF8(c.text), c.want) << c.text;
  }
}

TEST(Strings, TrimSplitAndCase) {
  EXPECT_EQ(TrimSpace(" \t\u00a0x y\u3000\r\n"), "x y");
  EXPECT_EQ(TrimSpace("\ufeffx"), "\ufeffx");  // a byte-order mark is not white space
  EXPECT_EQ(TrimSpace(" \n "), "");
  EXPECT_EQ(Split("a,b,,c", ","), (std::vector<std::string_view>{"a", "b", "", "c"}));
  EXPECT_EQ(Split("", ","), (std::vector<std::string_view>{""}));
  EXPECT_EQ(Split("a\tb", "\t"), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(ToLower("AbC-\u00c9"), "abc-\u00c9");
  EXPECT_EQ(ToUpper("pm2.5"), "PM2.5");
  EXPECT_TRUE(EqualFold("PollInterval", "POLLINTERVAL"));
  EXPECT_FALSE(EqualFold("Poll", "Pol"));
}

}  // namespace
}  // namespace helpers
