/*
 * Compares HexDump and HexDumpLines against literal expected text for rows that are full, short,
 * half full and empty.
 */
#include "vorrel/helpers/hexDump.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace helpers {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view s) {
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

TEST(HexDump, Layout) {
  // 29 bytes give a full row and a second one at offset 00000010, padded to the bar column.
  EXPECT_EQ(HexDump(bytesOf("Go is a programming language.")),
            "00000000  47 6f 20 69 73 20 61 20  70 72 6f 67 72 61 6d 6d  |Go is a programm|\n"
            "00000010  69 6e 67 20 6c 61 6e 67  75 61 67 65 2e           |ing language.|\n");
  EXPECT_EQ(HexDump(std::vector<std::uint8_t>{0x55, 0x12, 0x00, 0x99}),
            "00000000  55 12 00 99                                       |U...|\n");
  // Exactly 16 bytes make one row with no empty row after it.
  EXPECT_EQ(HexDump(bytesOf("0123456789abcdef")),
            "00000000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  |0123456789abcdef|\n");
  // Eight bytes still print the extra gap after the eighth column before the padding.
  EXPECT_EQ(HexDump(bytesOf("01234567")),
            "00000000  30 31 32 33 34 35 36 37                           |01234567|\n");
  EXPECT_EQ(HexDump({}), "");
}

TEST(HexDumpLines, DropsOnlyTheLastNewline) {
  EXPECT_EQ(HexDumpLines(bytesOf("0123456789abcdef!")),
            "00000000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  |0123456789abcdef|\n"
            "00000010  21                                                |!|");
  EXPECT_EQ(HexDumpLines({}), "");
}

}  // namespace
}  // namespace helpers
