// Frames of the newer head protocol:
//
//   delimiter E2 address len(2, LE) crc16(2, LE) payload(len) crc32(4, LE)
//
// The delimiter is 0x55 from the base unit and 0xAA from the head. The CRC-16 covers the
// first five bytes, the CRC-32 everything before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/headsim/legacy.hpp"

namespace headsim {

inline constexpr std::uint8_t kFrameMarker = 0xE2;
inline constexpr std::size_t kFrameHeaderSize = 7;  // up to and including the CRC-16
inline constexpr std::size_t kFrameOverhead = 11;

// Ways to spoil a frame on purpose.
struct FrameDamage {
  bool HeaderCrc = false;
  bool FrameCrc = false;
};

// The frame of a payload (at most 65,535 bytes; longer ones are cut).
Bytes MarshalFrame(std::uint8_t delimiter, std::uint8_t address,
                   std::span<const std::uint8_t> payload, FrameDamage damage = {});

struct Frame {
  std::uint8_t Delimiter = 0;
  std::uint8_t Address = 0;
  Bytes Payload;
};

enum class ScanStatus : int {
  NeedMore = 0,  // a frame may start here; more bytes are needed to know
  NotAFrame,     // the bytes do not start with a delimiter and 0xE2
  BadHeaderCrc,  // the header CRC does not match (Size is 7)
  BadFrameCrc,   // the frame CRC does not match (Size is the whole frame)
  Complete,      // a whole, valid frame (Size is its length)
};

std::string_view String(ScanStatus s);

struct FrameScan {
  ScanStatus Status = ScanStatus::NeedMore;
  std::size_t Size = 0;
  Frame Value;
};

// Reads the frame that starts at the first byte.
FrameScan ScanFrame(std::span<const std::uint8_t> bytes);

}  // namespace headsim
