/*
 * Checks that Buffer::Write appends each supported value as little-endian bytes in argument order,
 * that floats keep their IEEE bit patterns, that values without a fixed-size encoding add nothing,
 * and that Take and Reset leave it empty.
 */
#include "vorrel/memory/buffer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace memory {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the span into a vector so EXPECT_EQ can compare and print it.
Bytes bytesOf(const Buffer& b) {
  return Bytes(b.Bytes().begin(), b.Bytes().end());
}

enum class Code : std::uint8_t { A = 0x55 };

TEST(Buffer, AppendsLittleEndianEncodings) {
  Buffer b;
  const std::array<std::uint8_t, 2> arr{0xAB, 0xCD};
  const Bytes vec{0x01, 0x02};
  const std::uint8_t raw[] = {0x7F};
  b.Write(std::uint8_t{0x12}, std::int8_t{-1}, std::uint16_t{0x1234}, std::int32_t{-2},
          std::uint64_t{0x0102030405060708}, 1.0f, true, Code::A,
          std::span<const std::uint8_t>(arr), vec, raw);
  // For example, int32 -2 becomes FE FF FF FF, and 1.0f (bits 0x3F800000) becomes 00 00 80 3F.
  EXPECT_EQ(bytesOf(b), (Bytes{0x12, 0xFF, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x08,
                               0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00,
                               0x80, 0x3F, 0x01, 0x55, 0xAB, 0xCD, 0x01, 0x02, 0x7F}));
  EXPECT_EQ(b.Len(), 27u);
}

TEST(Buffer, FloatsAreIeeeSingleAndDoubleIeeeDouble) {
  Buffer b;
  b.Write(-2.5f, 1.0);
  // -2.5f has bits 0xC0200000; 1.0 has bits 0x3FF0000000000000, so six zero bytes come before F0
  // 3F.
  EXPECT_EQ(bytesOf(b), (Bytes{0x00, 0x00, 0x20, 0xC0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

TEST(Buffer, SkipsValuesWithoutFixedSizeEncodingAndResets) {
  Buffer b;
  // Neither std::string nor a vector of strings has a fixed-size encoding, so only the byte 1 is
  // written.
  b.Write(std::string("text"), std::uint8_t{1}, std::vector<std::string>{"x"});
  EXPECT_EQ(bytesOf(b), Bytes{1});
  EXPECT_EQ(b.Take(), Bytes{1});
  EXPECT_EQ(b.Len(), 0u);
  b.Write(std::uint8_t{2});
  b.Reset();
  EXPECT_TRUE(b.Bytes().empty());
}

}  // namespace
}  // namespace memory
