// The frame decoder: a small state machine that takes one byte per step.
#include <array>
#include <chrono>

#include "internal/sensor/protocol/hvmsg/framing/framing.hpp"

namespace framing {

namespace {

// How long the decoder waits before asking again when nothing has arrived. A serial port
// blocks in its read for a while anyway; this keeps a reader that answers "nothing yet" at
// once from spinning the processor until the deadline.
constexpr std::chrono::milliseconds kIdlePause{1};

std::uint16_t le16(const std::uint8_t* b) {
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t le32(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

bool isDelimiter(std::uint8_t b) {
  return b == DelimiterBase || b == DelimiterHead;
}

// The states of one decode. Each fills the frame it was started with; length, headCRC and
// frameCRC also collect their own bytes.
enum class state : int { first, second, address, length, headCRC, payload, frameCRC, complete };

bool isDone(state s) {
  return s == state::complete;
}

struct machine {
  Frame& frame;
  std::vector<std::uint8_t>& raw;
  std::array<std::uint8_t, 4> collected{};
  std::size_t count = 0;

  // Takes one byte in state s; the next state, or the reason the byte is refused.
  helpers::Result<state> parse(state s, std::uint8_t b) {
    switch (s) {
      case state::first:
        if (isDelimiter(b)) {
          frame.Delimiter = b;
          return state::second;
        }
        return state::first;
      case state::second:
        if (b == SecondByte) {
          return state::address;
        }
        if (isDelimiter(b)) {  // a new frame starts here
          frame.Delimiter = b;
          return state::second;
        }
        return state::first;
      case state::address:
        frame.Address = b;
        count = 0;
        return state::length;
      case state::length:
        collected[count++] = b;
        if (count < 2) {
          return state::length;
        }
        raw.insert(raw.end(),
                   {frame.Delimiter, SecondByte, frame.Address, collected[0], collected[1]});
        frame.Length = le16(collected.data());
        count = 0;
        return state::headCRC;
      case state::headCRC: {
        collected[count++] = b;
        if (count < 2) {
          return state::headCRC;
        }
        count = 0;
        const std::uint16_t expected = HeaderCRC(raw);
        const std::uint16_t got = le16(collected.data());
        if (expected != got) {
          return helpers::Fail(
              helpers::Errorf("invalid header crc expected: {:04x}, got: {:04x}", expected, got));
        }
        raw.insert(raw.end(), collected.begin(), collected.begin() + 2);
        raw.reserve(frame.Length + FrameOverhead);
        return frame.Length == 0 ? state::frameCRC : state::payload;
      }
      case state::payload:
        raw.push_back(b);
        return raw.size() == frame.Length + HeaderSize ? state::frameCRC : state::payload;
      case state::frameCRC: {
        collected[count++] = b;
        if (count < 4) {
          return state::frameCRC;
        }
        count = 0;
        frame.Payload.assign(raw.begin() + HeaderSize, raw.end());
        const std::uint32_t expected = FrameCRC(raw);
        raw.insert(raw.end(), collected.begin(), collected.end());
        const std::uint32_t got = le32(collected.data());
        if (expected != got) {
          return helpers::Fail(
              helpers::Errorf("invalid frame crc expected: {:04x}, got: {:04x}", expected, got));
        }
        return state::complete;
      }
      case state::complete:
        break;
    }
    return helpers::Fail(helpers::Error::New("already complete"));
  }
};

}  // namespace

helpers::Error Decoder::DecodeWithContext(Context& ctx, Frame& frame) {
  frame = Frame{};
  machine m{frame, frame.rawFrame};
  state current = state::first;
  for (;;) {
    if (helpers::Error err = ctx.Err()) {
      return err;
    }
    helpers::Result<std::uint8_t> b = reader_.ReadByte();
    if (!b) {
      if (helpers::Is(b.error(), platform::ErrEOF)) {
        ctx.Pause(kIdlePause);
        continue;
      }
      return helpers::Wrap(b.error(), "reading bytes");
    }
    helpers::Result<state> next = m.parse(current, *b);
    if (!next) {
      return helpers::Wrap(next.error(), "decoding");
    }
    current = *next;
    if (isDone(current)) {
      return {};
    }
  }
}

}  // namespace framing
