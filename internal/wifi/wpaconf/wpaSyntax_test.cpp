#include "internal/wifi/wpaconf/wpaSyntax.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorrel/helpers/text.hpp"

namespace wpaconf {
namespace {

using namespace std::string_literals;

TEST(WpaSyntax, MeaningfulTextAsTheToolReadsALine) {
  const struct {
    std::string line;
    std::string want;
  } cases[] = {
      {"\t  ssid=\"Home\"  \t\r", "ssid=\"Home\""},
      {"# only a comment", ""},
      {"   # indented comment", ""},
      {" \t ", ""},
      {"key_mgmt=NONE # open", "key_mgmt=NONE"},
      {"ssid=\"a#b\" # the lab", "ssid=\"a#b\""},
      // Quotes pair up left to right, whatever stands before them.
      {"ssid=\"abc\" # the \"x\"", "ssid=\"abc\""},
      {"ssid=P\"a\\\"b#c\\\"d\"", "ssid=P\"a\\\"b"},
      {"ssid=\"a\"b\"#c\"", "ssid=\"a\"b\"#c\""},
      {"ssid=\"a\"b\"c\"#d\"", "ssid=\"a\"b\"c\""},
      {"ssid=#\"abc\"", "ssid="},
      {"ssid=4142 # \"x", "ssid=4142"},
      // A quote never closed protects no "#".
      {"ssid=\"ab#c", "ssid=\"ab"},
      {"network={ # home", "network={"},
      {"psk=\"x\0y\"", "psk=\"x"},  // a C string ends at NUL
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MeaningfulText(c.line), c.want) << helpers::Quote(c.line);
  }
}

TEST(WpaSyntax, LineReaderNumbersLinesAndTakesCRLFAsLineEnd) {
  LineReader reader("a=1\r\n\r\nb=2\rc\nlast");
  std::vector<std::string> raws;
  std::size_t last = 0;
  while (const auto line = reader.Next()) {
    raws.emplace_back(line->raw);
    last = line->number;
  }
  EXPECT_EQ(raws, (std::vector<std::string>{"a=1", "", "b=2\rc", "last"}));
  EXPECT_EQ(last, 4u);
}

TEST(WpaSyntax, PrintfDecodeAsTheToolDecodes) {
  const struct {
    std::string escaped;
    std::string want;
  } cases[] = {
      {"plain", "plain"},
      {R"(\\ \" \n \r \t \e)", "\\ \" \n \r \t \x1b"},
      {R"(\x41\x4a\x4A)", "AJJ"},
      {R"(\x4g)", "\x04g"},  // one hex digit
      {R"(\xg)", "g"},       // none: the byte is read as itself
      {R"(ab\x)", "ab"},     // nothing after \x gives nothing
      {R"(ab\)", "ab"},      // nor a backslash at the end
      {R"(\101\0\7x)", "A\0\x07x"s},
      {R"(\1234)", "S4"},   // three octal digits at most
      {R"(\777)", "\xFF"},  // modulo 256
      {R"(\q\ )", "q "},    // any other escaped byte is itself
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrintfDecode(c.escaped), c.want) << c.escaped;
  }
}

TEST(WpaSyntax, DecodeStringForms) {
  const struct {
    std::string value;
    std::optional<std::string> want;
  } cases[] = {
      {"\"Home\"", "Home"},
      {"\"\"", ""},
      {"\"a\"b\"", "a\"b"},
      {"\"Home\" x", std::nullopt},
      {"\"Home", std::nullopt},
      {"\"", std::nullopt},
      {"P\"caf\\xc3\\xa9\"", "caf\xC3\xA9"},
      {"P\"x", std::nullopt},
      {"4b6573", "Kes"},
      {"4B6573", "Kes"},
      {"", ""},
      {"4b6", std::nullopt},
      {"4g", std::nullopt},
      {" \"Home\"", std::nullopt},
      {"NULL", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeString(c.value), c.want) << c.value;
  }
}

TEST(WpaSyntax, DecimalInt) {
  EXPECT_EQ(DecimalInt("0"), 0);
  EXPECT_EQ(DecimalInt("-12"), -12);
  EXPECT_EQ(DecimalInt("2147483647"), 2147483647);
  for (const char* bad : {"", "-", "010", "0x10", "+1", " 1", "1 ", "2147483648", "1e3"}) {
    EXPECT_EQ(DecimalInt(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace wpaconf
