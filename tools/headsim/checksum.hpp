// The integrity checks of the two head protocols, written out bit by bit so that they do not
// share code with the base unit's drivers.
#pragma once

#include <cstdint>
#include <span>

namespace headsim {

// The legacy packet checksum: the two's complement of the 8-bit sum of the bytes, so that a
// packet (its bytes followed by this one) adds up to 0 modulo 256.
std::uint8_t Checksum(std::span<const std::uint8_t> bytes);

// The frame header CRC: width 16, polynomial 0xD175, initial value 0xFFFF, no reflection,
// no final XOR. Check value of "123456789": 0x42D6.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes);

// The whole-frame CRC: width 32, polynomial 0xD419CC15, initial value 0xFFFFFFFF, input and
// output reflected, final XOR 0xFFFFFFFF. Check value of "123456789": 0x25D4061F.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

}  // namespace headsim
