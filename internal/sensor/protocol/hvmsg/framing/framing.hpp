// Frames around the sensor-head messages.
//
// On the wire (N = payload length):
//   0          delimiter: 0x55 from the base unit, 0xAA from the head
//   1          0xE2
//   2          address (0 from the base unit)
//   3-4        N, little-endian
//   5-6        header CRC: HeaderCRC of bytes 0-4, little-endian
//   7..N+6     payload
//   N+7..N+10  frame CRC: FrameCRC of bytes 0..N+6, little-endian
// A frame is N + 11 bytes long; the payload may be empty.
//
// Marshal builds a frame; Decoder reads one byte by byte, skipping noise and
// resynchronising on a bad second byte, and checks both CRCs. Neither looks at the payload.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <vector>

#include "internal/platform/byteStream.hpp"
#include "internal/platform/clock.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/saturating.hpp"

namespace framing {

// The first byte of a frame: who sent it.
using Delimiter = std::uint8_t;
inline constexpr Delimiter DelimiterBase = 0x55;  // frames from the base unit
inline constexpr Delimiter DelimiterHead = 0xAA;  // frames from the head
inline constexpr std::uint8_t SecondByte = 0xE2;

inline constexpr std::size_t HeaderSize = 7;      // delimiter to header CRC
inline constexpr std::size_t FrameOverhead = 11;  // header plus frame CRC
inline constexpr std::size_t MaxPayload = 65535;  // what the length field can say

// CRC-16: polynomial 0xD175, initial 0xFFFF, not reflected, no final XOR ("123456789" →
// 0x42D6).
std::uint16_t HeaderCRC(std::span<const std::uint8_t> data);
// CRC-32: polynomial 0xD419CC15, initial 0xFFFFFFFF, reflected in and out, final XOR
// 0xFFFFFFFF ("123456789" → 0x25D4061F).
std::uint32_t FrameCRC(std::span<const std::uint8_t> data);

class Decoder;

struct Frame {
  framing::Delimiter Delimiter = 0;
  std::uint8_t Address = 0;
  std::uint16_t Length = 0;  // the payload length; the caller of Marshal sets it
  std::vector<std::uint8_t> Payload;

  // All bytes of a decoded frame as they came, both CRCs included (as far as the decode
  // came when it failed).
  const std::vector<std::uint8_t>& RawFrame() const { return rawFrame; }

 private:
  friend class Decoder;
  std::vector<std::uint8_t> rawFrame;
};

// The bytes of the frame: delimiter, 0xE2, address, the Length field as given, header CRC,
// payload, frame CRC.
std::vector<std::uint8_t> Marshal(const Frame& frame);

// The errors of a context that has ended, recognised by identity.
extern const helpers::Error ErrDeadlineExceeded;  // "context deadline exceeded"
extern const helpers::Error ErrCanceled;          // "context canceled"

// When a decode gives up: a deadline on an injectable clock, and a stop request.
class Context {
 public:
  Context(platform::Clock& clock, platform::SteadyTime deadline, std::stop_token stop = {})
      : clock_(clock), deadline_(deadline), stop_(std::move(stop)) {}

  // A context that ends `timeout` from now. A time-out beyond the clock's range ends at its
  // last instant (never, in practice) or, when negative, at its first (already ended).
  static Context WithTimeout(platform::Clock& clock, std::chrono::nanoseconds timeout,
                             std::stop_token stop = {}) {
    return Context(clock, helpers::SaturatingAdd(clock.Steady(), timeout), std::move(stop));
  }

  // ErrCanceled once a stop is requested, ErrDeadlineExceeded once the deadline is reached,
  // otherwise none.
  helpers::Error Err() const;

  // Waits for d, but not past the deadline nor after a stop request.
  void Pause(std::chrono::nanoseconds d);

 private:
  platform::Clock& clock_;
  platform::SteadyTime deadline_;
  std::stop_token stop_;
};

// Reads one byte at a time. platform::ErrEOF means "nothing there yet".
class byteReader {
 public:
  virtual ~byteReader() = default;
  virtual helpers::Result<std::uint8_t> ReadByte() = 0;
};

// A buffer in front of a platform::ByteReader, so that reading byte by byte costs no system
// call per byte. Bytes left in the buffer go when the reader goes.
class BufferedReader final : public byteReader, public platform::ByteReader {
 public:
  static constexpr std::size_t DefaultSize = 4096;

  explicit BufferedReader(platform::ByteReader& source, std::size_t size = DefaultSize);

  // The next byte; when the buffer is empty, one read of the source refills it. A read that
  // brings no bytes gives its error (ErrEOF when it gives none).
  helpers::Result<std::uint8_t> ReadByte() override;
  // Buffered bytes first; only an empty buffer reads the source.
  platform::IOResult Read(std::span<std::uint8_t> buf) override;

  std::size_t Size() const { return buf_.size(); }
  std::size_t Buffered() const { return end_ - start_; }

 private:
  // Reads the source into the empty buffer; the source's error when nothing came.
  helpers::Error fill();

  platform::ByteReader& source_;
  std::vector<std::uint8_t> buf_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  helpers::Error pendingErr_;  // a failure that came with bytes, reported once they are used
};

// Reads frames from a byteReader.
class Decoder {
 public:
  explicit Decoder(byteReader& reader) : reader_(reader) {}

  // Starts frame afresh and reads bytes until it is complete (no error), a state refuses a
  // byte ("decoding: <error>"), the reader fails ("reading bytes: <error>") or the context
  // ends (its error). ErrEOF from the reader is no failure: the decoder pauses a moment and
  // tries again. A failed decode leaves the frame as far as it came.
  helpers::Error DecodeWithContext(Context& ctx, Frame& frame);

 private:
  byteReader& reader_;
};

}  // namespace framing
