/*
 * Builds and recognises frames of the newer head protocol. MarshalFrame appends the header, its
 * CRC-16, the payload and a CRC-32 over everything before it, and can flip the low bit of either
 * CRC to make a damaged frame. ScanFrame checks a buffer in the order the bytes are laid out:
 * delimiter and marker, then header CRC, then the total size taken from the length, then frame
 * CRC. A caller can therefore stop on NeedMore and skip exactly Size bytes on a bad frame CRC.
 */
#include "tools/headsim/frame.hpp"

#include <algorithm>
#include <array>

#include "tools/headsim/checksum.hpp"
#include "vorrel/helpers/text.hpp"

namespace headsim {

namespace {

// Walks from the last byte to the first, so the span {0x34, 0x12} gives 0x1234.
std::uint32_t readLE(std::span<const std::uint8_t> b) {
  std::uint32_t v = 0;
  for (std::size_t i = b.size(); i > 0; --i) {
    v = (v << 8) | b[i - 1];
  }
  return v;
}

// Appends the low n bytes of v, lowest byte first.
void appendLE(Bytes& out, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) {
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
}

bool isDelimiter(std::uint8_t b) {
  return b == kCommandStart || b == kReplyStart;
}

}  // namespace

Bytes MarshalFrame(std::uint8_t delimiter, std::uint8_t address,
                   std::span<const std::uint8_t> payload, FrameDamage damage) {
  // The payload is cut to 65,535 bytes so its length fits the two-byte field; the same n limits
  // the payload copy below.
  const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(payload.size(), 0xFFFF));
  Bytes f{delimiter, kFrameMarker, address};
  appendLE(f, n, 2);
  std::uint16_t headerCrc = Crc16(f);
  if (damage.HeaderCrc) {
    headerCrc ^= 0x0001;
  }
  appendLE(f, headerCrc, 2);
  f.insert(f.end(), payload.begin(), payload.begin() + n);
  std::uint32_t frameCrc = Crc32(f);
  if (damage.FrameCrc) {
    frameCrc ^= 0x00000001;
  }
  appendLE(f, frameCrc, 4);
  return f;
}

std::string_view String(ScanStatus s) {
  static constexpr std::array<std::string_view, 5> texts = {
      "need more", "not a frame", "bad header CRC", "bad frame CRC", "complete"};
  return helpers::TableText(texts, s, "unknown scan status");
}

FrameScan ScanFrame(std::span<const std::uint8_t> bytes) {
  FrameScan scan;
  if (bytes.empty()) {
    return scan;
  }
  // A lone delimiter byte stays NeedMore, because the marker cannot be checked yet.
  if (!isDelimiter(bytes[0]) || (bytes.size() >= 2 && bytes[1] != kFrameMarker)) {
    scan.Status = ScanStatus::NotAFrame;
    return scan;
  }
  if (bytes.size() < kFrameHeaderSize) {
    return scan;
  }
  // The header CRC is checked before the length field is trusted to size the frame.
  if (Crc16(bytes.first(5)) != readLE(bytes.subspan(5, 2))) {
    scan.Status = ScanStatus::BadHeaderCrc;
    scan.Size = kFrameHeaderSize;
    return scan;
  }
  const std::size_t n = readLE(bytes.subspan(3, 2));
  // Header plus payload plus the four-byte CRC-32, so a 3-byte payload makes a 14-byte frame.
  const std::size_t size = n + kFrameOverhead;
  if (bytes.size() < size) {
    return scan;
  }
  scan.Size = size;
  if (Crc32(bytes.first(size - 4)) != readLE(bytes.subspan(size - 4, 4))) {
    scan.Status = ScanStatus::BadFrameCrc;
    return scan;
  }
  scan.Status = ScanStatus::Complete;
  scan.Value.Delimiter = bytes[0];
  scan.Value.Address = bytes[2];
  scan.Value.Payload.assign(bytes.begin() + kFrameHeaderSize, bytes.begin() + (size - 4));
  return scan;
}

}  // namespace headsim
