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
