/*
 * Three integrity functions over a whole byte span, with no state and no lookup tables. The first
 * is an 8-bit additive checksum, the second a CRC-16 shifted MSB first, and the third a reflected
 * CRC-32 shifted LSB first with a bit-reversed polynomial.
 */
#include "tools/headsim/checksum.hpp"

namespace headsim {

namespace {

constexpr std::uint16_t kCrc16Poly = 0xD175;
constexpr std::uint32_t kCrc32Poly = 0xD419CC15;

// The polynomial with its bits in reverse order, for the reflected (LSB-first) register.
constexpr std::uint32_t reversed(std::uint32_t v) {
  // Bit i of v becomes bit 31 - i of r. The result is a constant expression, so Crc32 reverses its
  // polynomial at compile time.
  std::uint32_t r = 0;
  for (int i = 0; i < 32; ++i) {
    r = (r << 1) | ((v >> i) & 1u);
  }
  return r;
}

}  // namespace

std::uint8_t Checksum(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) {
    sum = static_cast<std::uint8_t>(sum + b);
  }
  // Truncation to 8 bits makes a sum of 0 give 0 rather than 0x100. For example, a sum of 0x30
  // gives 0xD0.
  return static_cast<std::uint8_t>(0x100 - sum);
}

std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t b : bytes) {
    // The byte enters the top 8 bits of the register, and the eight shifts then push it out
    // through bit 15.
    crc = static_cast<std::uint16_t>(crc ^ (static_cast<std::uint16_t>(b) << 8));
    for (int i = 0; i < 8; ++i) {
      crc = (crc & 0x8000u) ? static_cast<std::uint16_t>((crc << 1) ^ kCrc16Poly)
                            : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t poly = reversed(kCrc32Poly);
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) {
      crc = (crc & 1u) ? (crc >> 1) ^ poly : crc >> 1;
    }
  }
  // With the initial value and final XOR both all ones, an empty span gives 0.
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace headsim
