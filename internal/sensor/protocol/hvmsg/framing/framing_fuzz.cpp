// Fuzz target for the frame decoder: any bytes are decoded frame after frame until they are
// used up, without a crash; every complete frame reads back as it was marshalled, and its
// payload is parsed as a head message and printed as the debug lines do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/text_format.h>

#include "internal/platform/clock.hpp"
#include "internal/sensor/protocol/hvmsg/framing/framing.hpp"
#include "internal/sensor/protocol/hvmsg/proto/message.pb.h"
#include "internal/testsupport/fakeClock.hpp"

namespace {

const helpers::Error errEnd = helpers::Error::New("end of input");

// The input in uneven reads, then a failure that ends the last decode at once.
class inputLine final : public platform::ByteReader {
 public:
  inputLine(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  platform::IOResult Read(std::span<std::uint8_t> buf) override {
    if (pos_ == size_) {
      return {0, errEnd};
    }
    const std::size_t n = std::min({buf.size(), size_ - pos_, std::size_t{1} + pos_ % 251});
    std::copy_n(data_ + pos_, n, buf.begin());
    pos_ += n;
    return {n, {}};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    google::protobuf::SetLogHandler(nullptr);  // invalid UTF-8 in a string is logged otherwise
    return true;
  }();
  (void)quiet;

  testsupport::FakeClock clock;
  inputLine line(data, size);
  framing::BufferedReader buffered(line);
  framing::Decoder decoder(buffered);
  for (;;) {
    framing::Context ctx = framing::Context::WithTimeout(clock, std::chrono::seconds{1});
    framing::Frame frame;
    const helpers::Error err = decoder.DecodeWithContext(ctx, frame);
    if (helpers::Is(err, errEnd)) {
      break;
    }
    if (err) {
      if (helpers::Is(err, framing::ErrDeadlineExceeded)) {
        std::abort();  // the input never runs dry without the end failure
      }
      continue;
    }
    if (frame.Payload.size() != frame.Length ||
        frame.RawFrame().size() != frame.Payload.size() + framing::FrameOverhead ||
        framing::Marshal(frame) != frame.RawFrame()) {
      std::abort();
    }
    halvorn::sensorhead::Message msg;
    (void)msg.ParseFromArray(frame.Payload.data(), static_cast<int>(frame.Payload.size()));
    std::string text;
    google::protobuf::TextFormat::PrintToString(msg, &text);
    std::string again;
    (void)msg.SerializeToString(&again);
  }
  return 0;
}
