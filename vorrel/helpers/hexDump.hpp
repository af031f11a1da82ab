// The hexadecimal dump of bytes in the debug log's frame lines (Go's hex.Dump layout).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace helpers {

// Lines of 16 bytes: an 8-digit hexadecimal offset, two blanks, the bytes in two groups of
// eight, and the bytes as printable ASCII ('.' for others) between bars; every line ends
// with a newline. Empty for no bytes.
//   00000000  55 12 00 99                                       |U...|
std::string HexDump(std::span<const std::uint8_t> bytes);

// HexDump without the newline after its last line, for a dump that ends a log line.
std::string HexDumpLines(std::span<const std::uint8_t> bytes);

}  // namespace helpers
