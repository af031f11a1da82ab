/*
 * Unit tests of the line and value syntax, each a table of inputs run through one function and
 * compared with the expected result. MeaningfulText is checked for blanks, comments, quote pairing
 * and NUL bytes. LineReader is checked for line numbers, line ends, and the cuts and skips its
 * section buffers cause. PrintfDecode, DecodeString and DecimalInt are checked for each form they
 * accept and for inputs they refuse. Nothing here starts wpa_supplicant, so these tests run
 * without it.
 */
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
  // Quotes pair from the left. In ssid="a"b"#c" the first two quotes close around a, and the third
  // opens a pair that the last one closes, so the "#" between them stays part of the text.
  for (const auto& c : cases) {
    EXPECT_EQ(MeaningfulText(c.line), c.want) << helpers::Quote(c.line);
  }
}

TEST(WpaSyntax, LineReaderNumbersLinesAndTakesCRLFAsLineEnd) {
  // A CR LF ends a line as an LF does, but a lone CR does not, so b=2, CR, c stays one raw line.
  // The empty line between still gets a number, and the last line needs no LF.
  LineReader reader("a=1\r\n\r\nb=2\rc\nlast");
  std::vector<std::string> raws;
  std::size_t last = 0;
  while (const auto line = reader.Next()) {
    raws.emplace_back(line->raw);
    last = line->number;
  }
  EXPECT_EQ(raws, (std::vector<std::string>{"a=1", "", "b=2\rc", "last"}));
  // Four lines, numbered 1 to 4: number_ grows by the LFs each line consumed, one per line here.
  EXPECT_EQ(last, 4u);
}

// Lines as wpa_supplicant's fgets-based reader cuts them (the edges measured against the
// tool in wpaSyntaxTool_test.cpp).
TEST(WpaSyntax, LineReaderCutsAndSkipsAsTheTool) {
  struct Line {
    std::size_t number;
    std::string raw;
    std::string read;
    std::string text;
    Section section;
  };
  const std::string longRest(100, 'r');
  const struct {
    const char* name;
    std::string text;
    std::vector<Line> want;
  } cases[] = {
      {"a NUL ends what the tool reads of a line",
       "a=1\0b=2\nc=3\n"s,
       {{1, "a=1\0b=2"s, "a=1", "a=1", Section::Settings},
        {2, "c=3", "c=3", "c=3", Section::Settings}}},
      {"a line that starts with NUL takes the next line with it",
       "\0x\nskipped=1\r\nnext=2"s,
       {{1, "\0x\nskipped=1"s, "", "", Section::Settings},
        {3, "next=2", "next=2", "next=2", Section::Settings}}},
      {"outside the blocks a line is cut after 511 bytes, the rest skipped",
       std::string(509, ' ') + "a=1234\nb=1",
       {{1, std::string(509, ' ') + "a=1234",
         std::string(509, ' ') + "a=", "a=", Section::Settings},
        {2, "b=1", "b=1", "b=1", Section::Settings}}},
      {"in a network block after 1999 bytes",
       "network={\n" + std::string(1997, ' ') + "a=1234\n}\n",
       {{1, "network={", "network={", "network={", Section::Settings},
        {2, std::string(1997, ' ') + "a=1234",
         std::string(1997, ' ') + "a=", "a=", Section::Network},
        {3, "}", "}", "}", Section::Network}}},
      {"a NUL within the buffer: what the buffer did not hold is a line of its own",
       "x\0"s + std::string(509, ' ') + "b=2" + longRest + "\n",
       {{1, "x\0"s + std::string(509, ' '), "x", "x", Section::Settings},
        {1, "b=2" + longRest, "b=2" + longRest, "b=2" + longRest, Section::Settings}}},
  };
  // In the 509-blank case the line is 515 bytes. The 512-byte buffer takes 511 of them, ending in
  // "a=", with no LF, so the skip consumes "1234" and its LF and raw still holds the whole line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineReader reader(c.text);
    std::vector<Line> got;
    while (const auto line = reader.Next()) {
      got.push_back({line->number, std::string(line->raw), std::string(line->read),
                     std::string(line->text), line->section});
      // Unread must agree with the sizes of read and raw for every line, whether it was cut or
      // not.
      EXPECT_EQ(line->Unread(), line->read.size() < line->raw.size());
    }
    // In the last case the first piece holds 511 bytes with a NUL at index 1. That makes it a
    // whole line, so nothing is skipped, and the rest is read as a line of its own with the same
    // number, as no LF came between.
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].number, c.want[i].number) << i;
      EXPECT_EQ(got[i].raw, c.want[i].raw) << i;
      EXPECT_EQ(got[i].read, c.want[i].read) << i;
      EXPECT_EQ(got[i].text, c.want[i].text) << i;
      EXPECT_EQ(got[i].section, c.want[i].section) << i;
    }
  }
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
  // Octal escapes take three digits at most: backslash 1234 gives octal 123, which is 83 or "S",
  // followed by a plain 4. Backslash 777 is 511, and 511 & 0xFF gives 255.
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
  // Only the last byte must be the closing quote, so a quote inside is kept. The empty value is
  // zero hex digits and gives the empty text. NULL has an even length but holds no hex digits, and
  // the value with a leading blank neither starts with a quote nor has an even length.
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeString(c.value), c.want) << c.value;
  }
}

TEST(WpaSyntax, DecimalInt) {
  EXPECT_EQ(DecimalInt("0"), 0);
  EXPECT_EQ(DecimalInt("-12"), -12);
  EXPECT_EQ(DecimalInt("2147483647"), 2147483647);
  // 2147483648 passes the digit check but overflows int in from_chars. 010 has a leading zero and
  // a lone minus has no digits, so both fail before parsing.
  for (const char* bad : {"", "-", "010", "0x10", "+1", " 1", "1 ", "2147483648", "1e3"}) {
    EXPECT_EQ(DecimalInt(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace wpaconf
