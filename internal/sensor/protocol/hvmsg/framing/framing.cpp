/*
 * Builds frames and gives a decode its limits and its input. Marshal grows one vector: header
 * bytes, then the header CRC over them, then the payload, then the frame CRC over everything
 * before it. Context joins a stop token with a deadline on an injected clock. BufferedReader
 * refills a fixed buffer from its source only once the buffer is empty, and holds back a source
 * error that came with bytes until those bytes are used.
 */
#include "internal/sensor/protocol/hvmsg/framing/framing.hpp"

#include <algorithm>

#include <boost/crc.hpp>

namespace framing {

const helpers::Error ErrDeadlineExceeded = helpers::Error::New("context deadline exceeded");
const helpers::Error ErrCanceled = helpers::Error::New("context canceled");

std::uint16_t HeaderCRC(std::span<const std::uint8_t> data) {
  // The template arguments are width, polynomial, initial value, final XOR, reflect input and
  // reflect output.
  boost::crc_optimal<16, 0xD175, 0xFFFF, 0x0000, false, false> crc;
  crc.process_bytes(data.data(), data.size());
  return crc.checksum();
}

std::uint32_t FrameCRC(std::span<const std::uint8_t> data) {
  boost::crc_optimal<32, 0xD419CC15, 0xFFFFFFFF, 0xFFFFFFFF, true, true> crc;
  crc.process_bytes(data.data(), data.size());
  return crc.checksum();
}

std::vector<std::uint8_t> Marshal(const Frame& frame) {
  std::vector<std::uint8_t> out;
  out.reserve(FrameOverhead + frame.Payload.size());
  out.push_back(frame.Delimiter);
  out.push_back(SecondByte);
  out.push_back(frame.Address);
  out.push_back(static_cast<std::uint8_t>(frame.Length & 0xff));
  out.push_back(static_cast<std::uint8_t>(frame.Length >> 8));
  // Covers exactly bytes 0-4, so it must be taken before anything else is pushed; for 55 E2 00 02
  // 00 it is 0x3940, stored as 40 39.
  const std::uint16_t head = HeaderCRC(out);
  out.push_back(static_cast<std::uint8_t>(head & 0xff));
  out.push_back(static_cast<std::uint8_t>(head >> 8));
  // The length bytes came from frame.Length, not Payload.size(); nothing here checks that they
  // agree.
  out.insert(out.end(), frame.Payload.begin(), frame.Payload.end());
  // Covers the header CRC bytes too, and is emitted least significant byte first by the loop
  // below.
  const std::uint32_t whole = FrameCRC(out);
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>((whole >> shift) & 0xff));
  }
  return out;
}

helpers::Error Context::Err() const {
  // Stop is checked first, so a context that is both stopped and past its deadline reports
  // ErrCanceled.
  if (stop_.stop_requested()) {
    return ErrCanceled;
  }
  // Reaching the deadline counts as ended, so a deadline equal to now has already ended.
  if (clock_.Steady() >= deadline_) {
    return ErrDeadlineExceeded;
  }
  return {};
}

void Context::Pause(std::chrono::nanoseconds d) {
  const platform::SteadyTime now = clock_.Steady();
  // Returning before the sum keeps a deadline at the clock's first instant from reaching the
  // subtraction below.
  if (now >= deadline_) {
    return;
  }
  // The deadline lies between now and now + d, so the time left is below d and fits.
  if (helpers::SaturatingAdd(now, d) > deadline_) {
    d = deadline_ - now;
  }
  clock_.SleepFor(d, stop_);
}

// The size is raised to at least 1, so a reader built with size 0 still makes progress.
BufferedReader::BufferedReader(platform::ByteReader& source, std::size_t size)
    : source_(source), buf_(std::max<std::size_t>(size, 1)) {
}

helpers::Error BufferedReader::fill() {
  // Emptied first, so every error path leaves the buffer empty.
  start_ = end_ = 0;
  // The error held back from the previous fill is returned once, without asking the source again.
  if (pendingErr_) {
    return std::exchange(pendingErr_, helpers::Error{});
  }
  const platform::IOResult r = source_.Read(buf_);
  // Clamped in case the source reports more bytes than the buffer holds.
  end_ = std::min(r.n, buf_.size());
  if (end_ == 0) {
    return r.err ? r.err : platform::ErrEOF;
  }
  // An ErrEOF that came with bytes is dropped, since the next fill asks the source again.
  if (r.err && !helpers::Is(r.err, platform::ErrEOF)) {
    pendingErr_ = r.err;
  }
  return {};
}

helpers::Result<std::uint8_t> BufferedReader::ReadByte() {
  if (start_ == end_) {
    if (helpers::Error err = fill()) {
      return helpers::Fail(err);
    }
  }
  return buf_[start_++];
}

platform::IOResult BufferedReader::Read(std::span<std::uint8_t> buf) {
  if (buf.empty()) {
    return {};
  }
  if (start_ == end_) {
    if (helpers::Error err = fill()) {
      return {0, err};
    }
  }
  // Gives at most what is buffered, so a read can be shorter than buf.
  const std::size_t n = std::min(buf.size(), end_ - start_);
  std::copy_n(buf_.begin() + static_cast<std::ptrdiff_t>(start_), n, buf.begin());
  start_ += n;
  return {n, {}};
}

}  // namespace framing
