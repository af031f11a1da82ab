/*
 * Lays out each row of up to 16 bytes as offset, hexadecimal columns and printable text;
 * HexDumpLines trims the final newline.
 */
#include "vorrel/helpers/hexDump.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace helpers {

std::string HexDump(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::size_t line = 0; line < bytes.size(); line += 16) {
    const auto row = bytes.subspan(line, std::min<std::size_t>(16, bytes.size() - line));
    out += fmt::format("{:08x}  ", line);
    for (std::size_t i = 0; i < 16; ++i) {
      // Padding of three blanks per missing byte keeps the bar column aligned on a short last row.
      out += i < row.size() ? fmt::format("{:02x} ", row[i]) : std::string("   ");
      if (i == 7) out.push_back(' ');
    }
    out += " |";
    for (const std::uint8_t b : row)
      out.push_back(b >= 32 && b <= 126 ? static_cast<char>(b) : '.');
    out += "|\n";
  }
  return out;
}

std::string HexDumpLines(std::span<const std::uint8_t> bytes) {
  std::string out = HexDump(bytes);
  if (!out.empty()) {
    // Only the newline after the last row goes; an empty dump stays empty.
    out.pop_back();
  }
  return out;
}

}  // namespace helpers
