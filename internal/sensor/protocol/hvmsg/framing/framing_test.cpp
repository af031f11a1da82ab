/*
 * Tests the framing layer with a scripted line on a fake clock. The cases cover the CRC check
 * values, Marshal's byte layout, and decoding through noise and bad second bytes. They also cover
 * CRC faults, truncated input, reader failures, stop requests, time-outs that saturate,
 * BufferedReader's held-back error and a randomised round trip. The tests expect the fake clock to
 * move only while the decoder pauses, so a decode that found its bytes takes no time and one that
 * starves takes exactly its time-out.
 */
#include "internal/sensor/protocol/hvmsg/framing/framing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

#include "internal/testsupport/fakeClock.hpp"
#include "vorrel/helpers/duration.hpp"

namespace framing {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A line that delivers at most `chunk` bytes per read, then "nothing yet" (ErrEOF); or a
// failure once its bytes are used up.
class scriptedLine final : public platform::ByteReader {
 public:
  explicit scriptedLine(Bytes data, std::size_t chunk = 1000)
      : data_(std::move(data)), chunk_(chunk) {}

  platform::IOResult Read(std::span<std::uint8_t> buf) override {
    // Counts every call, including the ones that deliver nothing.
    ++reads;
    // At the end of the data n is 0, whatever the buffer or chunk size.
    const std::size_t n = std::min({buf.size(), chunk_, data_.size() - pos_});
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buf.begin());
    pos_ += n;
    if (n == 0) {
      // Without failAtEnd the line looks merely idle, and the decoder keeps pausing until its
      // context ends.
      return {0, failAtEnd ? failAtEnd : platform::ErrEOF};
    }
    return {n, {}};
  }

  std::size_t Consumed() const { return pos_; }
  helpers::Error failAtEnd;
  int reads = 0;

 private:
  Bytes data_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

Bytes frameBytes(Delimiter delimiter, Bytes payload, std::uint8_t address = 0) {
  Frame f;
  f.Delimiter = delimiter;
  f.Address = address;
  // Length is set from the payload, so the header Marshal writes matches the payload it appends.
  f.Length = static_cast<std::uint16_t>(payload.size());
  f.Payload = std::move(payload);
  return Marshal(f);
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) {
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

TEST(CRC, CheckValues) {
  const std::string_view digits = "123456789";
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(digits.data()),
                                           digits.size());
  // These are the check values the header gives for the two CRCs.
  EXPECT_EQ(HeaderCRC(data), 0x42D6);
  EXPECT_EQ(FrameCRC(data), 0x25D4061Fu);
}

TEST(Marshal, LayoutOfARequest) {
  const Bytes out = frameBytes(DelimiterBase, {0x08, 0x01});
  ASSERT_EQ(out.size(), 13u);
  // 13 bytes are the 2-byte payload plus the 11 of overhead. The header CRC 0x3940 is stored low
  // byte first.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 7), (Bytes{0x55, 0xE2, 0x00, 0x02, 0x00, 0x40, 0x39}));
  EXPECT_EQ(Bytes(out.begin() + 7, out.begin() + 9), (Bytes{0x08, 0x01}));
  // The frame CRC covers the 7 header bytes and the 2 payload bytes.
  const std::uint32_t crc = FrameCRC(std::span(out).first(9));
  EXPECT_EQ(Bytes(out.begin() + 9, out.end()),
            (Bytes{static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                   static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)}));
}

struct decodeCase {
  const char* name;
  Bytes input;
  // A null err marks the frame-CRC case, whose message holds a computed value and is checked
  // separately.
  const char* err;       // "" for a complete frame
  Delimiter delimiter;   // of the complete frame
  Bytes payload;         // of the complete frame
  std::size_t consumed;  // bytes the decode took from the line
};

TEST(Decoder, Cases) {
  const Bytes req = frameBytes(DelimiterBase, {0x08, 0x01});
  const Bytes reply = frameBytes(DelimiterHead, {0x01, 0x02, 0x03}, 7);
  const Bytes empty = frameBytes(DelimiterHead, {});
  Bytes badHead = req;
  // Turns the received header CRC from 0x3940 into 0x3941, so the decode stops after byte 7.
  badHead[5] ^= 0x01;
  Bytes badFrame = reply;
  // The fault lies in the last byte, so all 14 bytes are read before the check fails.
  badFrame.back() ^= 0x80;
  Bytes longer = req;
  // The computed CRC becomes 0x7a8a while the received one stays 0x3940, so the fault shows at
  // byte 7, before any payload.
  longer[3] = 0x03;  // header says 3 bytes, CRC left as for 2
  // Consumed counts: 4 noise bytes plus the 14-byte reply make 18. One stray AA plus the reply
  // make 15. One AA plus the 13-byte request make 14. 55 00 plus the reply make 16. The request
  // that is followed by the reply takes only its own 13 bytes.
  const std::vector<decodeCase> cases = {
      {"plain", req, "", DelimiterBase, {0x08, 0x01}, 13},
      {"noise skipped",
       concat({{0x00, 0xE2, 0x13, 0xFF}, reply}),
       "",
       DelimiterHead,
       {0x01, 0x02, 0x03},
       4 + 14},
      {"AA AA E2 starts at the second AA",
       concat({{0xAA}, reply}),
       "",
       DelimiterHead,
       {0x01, 0x02, 0x03},
       15},
      {"AA 55 E2 starts at the 55", concat({{0xAA}, req}), "", DelimiterBase, {0x08, 0x01}, 14},
      {"bad second byte starts over",
       concat({{0x55, 0x00}, reply}),
       "",
       DelimiterHead,
       {0x01, 0x02, 0x03},
       16},
      {"empty payload", empty, "", DelimiterHead, {}, 11},
      {"stops after its frame", concat({req, reply}), "", DelimiterBase, {0x08, 0x01}, 13},
      {"wrong header crc ends before the payload",
       badHead,
       "decoding: invalid header crc expected: 3940, got: 3941",
       0,
       {},
       7},
      {"length field altered",
       longer,
       "decoding: invalid header crc expected: 7a8a, got: 3940",
       0,
       {},
       7},
      {"wrong frame crc", badFrame, nullptr, 0, {}, 14},
      {"no bytes", {}, "context deadline exceeded", 0, {}, 0},
      {"frame cut short",
       Bytes(req.begin(), req.end() - 1),
       "context deadline exceeded",
       0,
       {},
       12},
  };
  for (const decodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FakeClock clock;
    scriptedLine line(c.input, 5);
    // The line could give 5 bytes, but a 1-byte buffer takes one per read, so Consumed is exactly
    // what the decoder used.
    BufferedReader buffered(line, 1);  // one byte per read, so Consumed is exact
    Decoder decoder(buffered);
    Context ctx = Context::WithTimeout(clock, 1s);
    const auto start = clock.Steady();
    Frame f;
    const helpers::Error err = decoder.DecodeWithContext(ctx, f);
    EXPECT_EQ(line.Consumed(), c.consumed);
    if (c.err == nullptr) {  // frame CRC: the message names the computed and received value
      ASSERT_TRUE(err);
      EXPECT_EQ(err.Message().rfind("decoding: invalid frame crc expected: ", 0), 0u)
          << err.Message();
      // Even a failed frame keeps every byte it read, both CRCs included.
      EXPECT_EQ(f.RawFrame(), badFrame);  // kept as far as it came
      continue;
    }
    if (*c.err != '\0') {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.Message(), c.err);
      if (std::string_view(c.err) == "context deadline exceeded") {
        EXPECT_TRUE(helpers::Is(err, ErrDeadlineExceeded));
        // Exactly 1 s has passed, so the pauses were cut short at the deadline rather than
        // overshooting it.
        EXPECT_EQ(clock.Steady() - start, 1s);
      }
      continue;
    }
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(f.Delimiter, c.delimiter);
    EXPECT_EQ(f.Payload, c.payload);
    EXPECT_EQ(f.Length, c.payload.size());
    EXPECT_EQ(f.RawFrame().size(), c.payload.size() + FrameOverhead);
    // When the bytes were already there, the decoder never paused.
    EXPECT_EQ(clock.Steady(), start);  // bytes were there: no waiting
  }
}

TEST(Decoder, FrameCRCErrorNamesBothValues) {
  Bytes f = frameBytes(DelimiterHead, {});
  // For an empty payload the frame CRC covers only the 7 header bytes. f[7] is the CRC's lowest
  // byte, so the received value is good ^ 0x01.
  const std::uint32_t good = FrameCRC(std::span(f).first(7));
  f[7] ^= 0x01;
  testsupport::FakeClock clock;
  scriptedLine line(f);
  BufferedReader buffered(line);
  Decoder decoder(buffered);
  Context ctx = Context::WithTimeout(clock, 1s);
  Frame got;
  EXPECT_EQ(
      decoder.DecodeWithContext(ctx, got).Message(),
      fmt::format("decoding: invalid frame crc expected: {:04x}, got: {:04x}", good, good ^ 0x01));
}

TEST(Decoder, ReaderFailuresAndStop) {
  testsupport::FakeClock clock;
  const Bytes req = frameBytes(DelimiterBase, {0x08, 0x01});
  {
    // The line gives 4 bytes and then a hard failure. The decode reports it with a "reading bytes:
    // " prefix, and the original error stays recognisable through Is.
    scriptedLine line(Bytes(req.begin(), req.begin() + 4));
    const helpers::Error boom = helpers::Error::New("read /dev/ttymxc1: input/output error");
    line.failAtEnd = boom;
    BufferedReader buffered(line);
    Decoder decoder(buffered);
    Context ctx = Context::WithTimeout(clock, 1s);
    Frame f;
    const helpers::Error err = decoder.DecodeWithContext(ctx, f);
    EXPECT_EQ(err.Message(), "reading bytes: read /dev/ttymxc1: input/output error");
    EXPECT_TRUE(helpers::Is(err, boom));
  }
  {
    scriptedLine line({});
    BufferedReader buffered(line);
    Decoder decoder(buffered);
    std::stop_source stop;
    // The stop is requested before decoding, so ErrCanceled comes even though the deadline is a
    // second away.
    stop.request_stop();
    Context ctx = Context::WithTimeout(clock, 1s, stop.get_token());
    Frame f;
    EXPECT_EQ(decoder.DecodeWithContext(ctx, f), ErrCanceled);
  }
}

// Time-outs too long (or too negative) to add to the clock: the deadline is the clock's last
// (or first) instant, so the longest one never ends and the most negative one has ended.
TEST(Context, TimeoutsBeyondTheClockSaturate) {
  testsupport::FakeClock clock;
  {
    Context ctx = Context::WithTimeout(clock, helpers::Duration::max());
    EXPECT_FALSE(ctx.Err());
    // A year later the saturated deadline still has not come.
    clock.Advance(std::chrono::hours(24 * 365));
    EXPECT_FALSE(ctx.Err());
    const auto before = clock.Steady();
    // The deadline is far off, so the pause runs its full 5 ms.
    ctx.Pause(5ms);
    EXPECT_EQ(clock.Steady() - before, 5ms);

    scriptedLine line(frameBytes(DelimiterHead, {0x08, 0x01}), 3);
    // Chunks and buffer of 3 bytes deliver the 13-byte frame in five reads.
    BufferedReader buffered(line, 3);
    Decoder decoder(buffered);
    Frame f;
    EXPECT_FALSE(decoder.DecodeWithContext(ctx, f));
    EXPECT_EQ(f.Payload, (Bytes{0x08, 0x01}));
  }
  {
    Context ctx = Context::WithTimeout(clock, helpers::Duration::min());
    EXPECT_EQ(ctx.Err(), ErrDeadlineExceeded);
    const auto before = clock.Steady();
    // The deadline has already passed, so Pause returns without sleeping.
    ctx.Pause(5ms);
    EXPECT_EQ(clock.Steady(), before);
  }
  {
    // A deadline at the clock's first instant, paused from a later one.
    Context ctx(clock, platform::SteadyTime::min());
    EXPECT_EQ(ctx.Err(), ErrDeadlineExceeded);
    const auto before = clock.Steady();
    // Pausing for the longest duration from past the deadline must neither overflow nor sleep.
    ctx.Pause(helpers::Duration::max());
    EXPECT_EQ(clock.Steady(), before);
  }
}

TEST(BufferedReader, KeepsAFailureUntilItsBytesAreUsed) {
  class once final : public platform::ByteReader {
   public:
    platform::IOResult Read(std::span<std::uint8_t> buf) override {
      if (done_) {
        return {0, platform::ErrEOF};
      }
      done_ = true;
      // The default buffer of 4096 bytes gives room for both bytes.
      buf[0] = 1;
      buf[1] = 2;
      return {2, helpers::Error::New("gone")};
    }

   private:
    bool done_ = false;
  } source;
  BufferedReader r(source);
  // The two bytes arrive together with "gone", and the buffer holds on to the error.
  EXPECT_EQ(r.ReadByte().value(), 1);
  EXPECT_EQ(r.ReadByte().value(), 2);
  // The third read gets the held-back error without calling the source.
  EXPECT_EQ(r.ReadByte().error().Message(), "gone");
  // Only the fourth read reaches the source again and gets ErrEOF.
  EXPECT_EQ(r.ReadByte().error(), platform::ErrEOF);
}

// Frames of every size between noise that holds delimiters but never 0xE2 (so no frame can
// start inside it), delivered in uneven chunks: every frame comes back whole, in order.
TEST(Decoder, RoundTripThroughNoise) {
  // A fixed seed makes the wire the same on every run.
  std::mt19937 rng(7);
  // The largest payload fills the length field and is made only of 0xE2 bytes.
  std::vector<Bytes> payloads = {{}, {0x00}, Bytes(MaxPayload, 0xE2)};
  for (int i = 0; i < 40; ++i) {
    Bytes p(rng() % 600);
    for (auto& b : p) {
      b = static_cast<std::uint8_t>(rng());
    }
    payloads.push_back(std::move(p));
  }
  Bytes wire;
  for (const Bytes& p : payloads) {
    const std::size_t noise = rng() % 8;
    for (std::size_t i = 0; i < noise; ++i) {
      std::uint8_t b = static_cast<std::uint8_t>(rng());
      // Each 0xE2 is replaced, so noise never holds a delimiter followed by 0xE2.
      wire.push_back(b == SecondByte ? DelimiterHead : b);
    }
    const Bytes f =
        frameBytes(rng() % 2 ? DelimiterBase : DelimiterHead, p, static_cast<std::uint8_t>(rng()));
    wire.insert(wire.end(), f.begin(), f.end());
  }
  testsupport::FakeClock clock;
  scriptedLine line(wire, 97);
  // The 97-byte chunks and 64-byte buffer fall across frame edges unevenly.
  BufferedReader buffered(line, 64);
  Decoder decoder(buffered);
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    SCOPED_TRACE(i);
    Context ctx = Context::WithTimeout(clock, 1s);
    Frame f;
    ASSERT_FALSE(decoder.DecodeWithContext(ctx, f));
    EXPECT_EQ(f.Payload, payloads[i]);
    // Marshalling the decoded frame gives back the bytes it was read from.
    EXPECT_EQ(Marshal(f), f.RawFrame());
  }
  // Once the wire is used up the line only says ErrEOF, so only the deadline can end this decode.
  Context ctx = Context::WithTimeout(clock, 10ms);
  Frame f;
  EXPECT_EQ(decoder.DecodeWithContext(ctx, f), ErrDeadlineExceeded);
}

}  // namespace
}  // namespace framing
