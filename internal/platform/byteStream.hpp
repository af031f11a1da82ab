// Byte streams: what a protocol driver needs of a serial line, so that drivers, the serial
// port and test doubles meet through one small contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "vorrel/helpers/errors.hpp"

namespace platform {

// End-of-input: a read that delivered no bytes and no failure ("nothing arrived yet").
// Recognised by identity.
extern const helpers::Error ErrEOF;  // "EOF"

// How many bytes were moved, and the failure that stopped the call. Both can be set: a
// failure may follow some bytes.
struct IOResult {
  std::size_t n = 0;
  helpers::Error err;
};

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads once, at most buf.size() bytes.
  virtual IOResult Read(std::span<std::uint8_t> buf) = 0;
};

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  virtual IOResult Write(std::span<const std::uint8_t> data) = 0;
};

}  // namespace platform
