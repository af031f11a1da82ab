/*
 * Implements the simulated head. Received bytes collect in in_, and parse cuts them into frames,
 * legacy command packets, set-parameter packets and noise, handing each to framedExchange,
 * legacyExchange or setParameters. Those read and change the shared profile_ state: dataRequests_
 * moves list values on, and awaitingParameters_ links a parameter-write command to the packet that
 * follows it. Flush lets the caller give up on a stuck partial request. Warm-up, zero calibration,
 * ramps and running time are measured from start_ on the steady clock, while log timestamps use
 * clock_.Now().
 */
#include "tools/headsim/head.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "tools/headsim/checksum.hpp"
#include "vorrel/helpers/saturating.hpp"
#include "vorrel/helpers/text.hpp"

namespace headsim {

namespace {

// Legacy replies describe at most this many channels; any further channels are left out.
constexpr std::size_t kLegacyChannels = 5;  // the most a legacy head reports

// Spoils the checksum of a packet (its last byte).
void spoil(Bytes& packet) {
  // Adding one wraps at 256, so a checksum byte of 0xFF becomes 0x00.
  packet.back() = static_cast<std::uint8_t>(packet.back() + 1);
}

// Needs the start byte, a zero third byte and a checksum over the first three bytes that matches
// the fourth.
bool isCommandPacket(std::span<const std::uint8_t> b) {
  return b.size() >= kCommandSize && b[0] == kCommandStart && b[2] == 0x00 &&
         Checksum(b.first(3)) == b[3];
}

std::string hexByte(std::uint8_t b) {
  return fmt::format("0x{:02X}", b);
}

}  // namespace

std::string Received::String() const {
  std::string s = helpers::FormatTime(Time, "2006-01-02T15:04:05.000Z07:00", helpers::Zone::UTC());
  s += ' ';
  s += headsim::String(Via);
  s += ' ';
  s += Command;
  if (!Detail.empty()) {
    s += ' ';
    s += Detail;
  }
  return s;
}

Head::Head(Profile profile, const platform::Clock& clock)
    : profile_(std::move(profile)), clock_(clock), start_(clock.Steady()) {
  // A head without a fan reports 0 Hz whatever speed the profile holds.
  fanSpeedHz_ = profile_.Fan.Present ? profile_.Fan.SpeedHz : 0;
  // Starts the legacy parameter gain equal to the first channel's user gain, the pairing that
  // setParameters and SET_CALIBRATION_PARAM keep up.
  if (!profile_.Channels.empty()) {
    profile_.Params.Gain = profile_.Channels.front().UserSpan.Gain;
  }
}

HeadState Head::State() const {
  HeadState s;
  s.Params = profile_.Params;
  for (const auto& c : profile_.Channels) {
    s.UserSpans.push_back(c.UserSpan);
  }
  s.FanSpeedHz = fanSpeedHz_;
  s.ZeroCalibrating = zeroCalibrating();
  s.DataRequests = dataRequests_;
  return s;
}

double Head::Value(std::size_t channel) const {
  const ValueSource& src = profile_.Channels.at(channel).Source;
  switch (src.Type) {
    case ValueSource::Kind::Constant:
      return src.Value;
    case ValueSource::Kind::List:
      // Cycles through the list by data-request count: with {1, 2, 3} and 4 requests so far, it
      // gives 2.
      return src.Values.empty() ? 0 : src.Values[dataRequests_ % src.Values.size()];
    case ValueSource::Kind::Ramp: {
      const double t = std::chrono::duration<double>(clock_.Steady() - start_).count();
      double v = src.Start + src.Step * t;
      // With no Max or a zero Step, the ramp grows without limit.
      if (!src.Max || src.Step == 0) {
        return v;
      }
      const double range = *src.Max - src.Start;
      // Past means v has reached Max in the direction of Step.
      const bool past = src.Step > 0 ? v >= *src.Max : v <= *src.Max;
      if (!past) {
        return v;
      }
      // Stops at Max unless wrapping is on and Max lies on the side Step moves toward.
      if (!src.Wrap || range == 0 || (range > 0) != (src.Step > 0)) {
        return *src.Max;
      }
      // With Start 0, Step 2, Max 10 and 6 seconds elapsed, v is 12, past Max, and fmod(12, 10)
      // gives 2.
      return src.Start + std::fmod(v - src.Start, range);
    }
  }
  return 0;
}

const Identity& Head::identity(const Faults& faults) const {
  return faults.SwapIdentity ? profile_.SwapId : profile_.Id;
}

bool Head::warmingUp() const {
  // The head is warming up while the profile flag is set or during the profile's warm-up time
  // after start.
  return profile_.Status.WarmingUp || clock_.Steady() - start_ < profile_.WarmUp;
}

bool Head::zeroCalibrating() const {
  return clock_.Steady() < zeroCalibrationEnd_;
}

std::uint32_t Head::runningTime() const {
  const auto up = std::chrono::duration_cast<std::chrono::seconds>(clock_.Steady() - start_);
  return profile_.Status.RunningTime + static_cast<std::uint32_t>(up.count());
}

std::uint8_t Head::status1() const {
  const auto& s = profile_.Status;
  std::uint8_t b = 0;
  // A single-channel head uses the failed and aging bits; a multi-channel head puts one failed bit
  // per channel, for the first three channels only.
  if (profile_.Channels.size() == 1) {
    if (s.Failed || profile_.Channels.front().Failed) b |= kStatus1Failed;
    if (s.Aging) b |= kStatus1Aging;
    return b;
  }
  for (std::size_t i = 0; i < profile_.Channels.size() && i < 3; ++i) {
    // With three channels and only channel 1 failed, b is 0x02.
    if (s.Failed || profile_.Channels[i].Failed) b |= static_cast<std::uint8_t>(1u << i);
  }
  return b;
}

std::uint8_t Head::status2() const {
  const auto& s = profile_.Status;
  std::uint8_t b = 0;
  if (warmingUp()) b |= kStatus2WarmingUp;
  if (zeroCalibrating()) b |= kStatus2ZeroCalibration;
  if (s.Calibrating) b |= kStatus2Calibration;
  if (s.Standby) b |= kStatus2Standby;
  return b;
}

Received Head::received(Protocol via, std::string command, std::string detail) const {
  return Received{clock_.Now(), via, std::move(command), std::move(detail)};
}

std::vector<Exchange> Head::Receive(std::span<const std::uint8_t> bytes, const Faults& faults) {
  in_.insert(in_.end(), bytes.begin(), bytes.end());
  return parse(faults);
}

std::vector<Exchange> Head::Flush(const Faults& faults) {
  std::vector<Exchange> out;
  if (in_.empty()) {
    return out;
  }
  // parse never takes the announced parameter packet before the full parameter size is there, so
  // clearing the flag is enough to read the bytes anew.
  if (awaitingParameters_) {
    // The announced parameter packet did not come: read the bytes as anything else.
    awaitingParameters_ = false;
  } else {
    // Otherwise the leading 0x55 that parse stopped on is dropped so that parse can move past it.
    out.push_back(
        {received(Protocol::Legacy, "noise", "incomplete request " + hexByte(in_[0])), {}});
    in_.erase(in_.begin());
  }
  auto more = parse(faults);
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  return out;
}

// Requests start with 0x55. A frame is 55 E2 with a valid header CRC. After a parameter-write
// announcement the next 50 bytes are taken for the set-parameter packet (its first bytes may
// look like a command); otherwise a command packet is 55 code 00 cs, and 50 bytes with a
// valid checksum are an unannounced set-parameter packet. Anything else is noise and is
// skipped a byte at a time.
std::vector<Exchange> Head::parse(const Faults& faults) {
  std::vector<Exchange> out;
  std::size_t noise = 0;
  // Runs of skipped bytes are counted and reported as one noise exchange, placed before the next
  // real request so the order is kept.
  auto reportNoise = [&] {
    if (noise > 0) {
      out.push_back({received(Protocol::Legacy, "noise", fmt::format("{} bytes", noise)), {}});
      noise = 0;
    }
  };
  while (!in_.empty()) {
    // Everything up to the next 0x55 is skipped as noise in one step.
    if (in_[0] != kCommandStart) {
      auto next = std::find(in_.begin(), in_.end(), kCommandStart);
      noise += static_cast<std::size_t>(next - in_.begin());
      in_.erase(in_.begin(), next);
      continue;
    }
    // One 0x55 alone cannot yet be told apart from a frame or a packet, so the loop waits.
    if (in_.size() < 2) {
      break;
    }
    if (in_[1] == kFrameMarker) {
      FrameScan scan = ScanFrame(in_);
      if (scan.Status == ScanStatus::NeedMore) {
        break;
      }
      if (scan.Status == ScanStatus::Complete) {
        reportNoise();
        // The whole frame is removed before answering, so the exchange order matches the bytes.
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(scan.Size));
        out.push_back(framedExchange(scan.Value, faults));
        continue;
      }
      if (scan.Status == ScanStatus::BadFrameCrc) {
        reportNoise();
        // A frame whose header is valid but whose CRC-32 is wrong is dropped whole, as its size is
        // known.
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(scan.Size));
        out.push_back({received(Protocol::Framed, "frame", "bad frame CRC"), {}});
        continue;
      }
      // A bad header CRC: not a frame; perhaps the set-parameter packet.
      if (!awaitingParameters_) {
        // Only the 0x55 is dropped, so a request starting one byte later can still be found.
        reportNoise();
        out.push_back({received(Protocol::Framed, "frame", "bad header CRC"), {}});
        in_.erase(in_.begin());
        continue;
      }
    }
    if (awaitingParameters_) {
      if (in_.size() < kParameterSize) {
        break;
      }
      // Without a valid checksum, the flag is cleared and the loop reads the same bytes again
      // through the checks below.
      if (Checksum(std::span(in_).first(kParameterSize - 1)) == in_[kParameterSize - 1]) {
        reportNoise();
        out.push_back(setParameters(std::span(in_).first(kParameterSize)));
        in_.erase(in_.begin(), in_.begin() + kParameterSize);
        continue;
      }
      awaitingParameters_ = false;  // not the announced packet: read the bytes as anything else
      continue;
    }
    if (in_.size() < kCommandSize) {
      break;
    }
    if (isCommandPacket(in_)) {
      reportNoise();
      const std::uint8_t code = in_[1];
      in_.erase(in_.begin(), in_.begin() + kCommandSize);
      out.push_back(legacyExchange(code, faults));
      continue;
    }
    // A parameter-sized run with a valid checksum counts as a set-parameter packet even without an
    // announcement; setParameters marks it so.
    if (in_.size() >= kParameterSize &&
        Checksum(std::span(in_).first(kParameterSize - 1)) == in_[kParameterSize - 1]) {
      reportNoise();
      out.push_back(setParameters(std::span(in_).first(kParameterSize)));
      in_.erase(in_.begin(), in_.begin() + kParameterSize);
      continue;
    }
    // A 0x55 that begins no request is dropped one byte at a time, so a real start just after it
    // is not lost.
    ++noise;
    in_.erase(in_.begin());
  }
  reportNoise();
  return out;
}

Exchange Head::setParameters(std::span<const std::uint8_t> packet) {
  Exchange ex;
  auto params = ParseParameterPacket(packet);
  // The flag is read before it is cleared, so the log can mark writes that were not announced; a
  // packet that fails to parse clears it too.
  const bool announced = awaitingParameters_;
  awaitingParameters_ = false;
  if (!params) {
    ex.Request = received(Protocol::Legacy, "SetParameters", params.error().Message());
    return ex;
  }
  profile_.Params = *params;
  if (!profile_.Channels.empty()) {
    // Mirrors the new gain into the first channel's user span.
    profile_.Channels.front().UserSpan.Gain = params->Gain;
  }
  ex.Request = received(Protocol::Legacy, "SetParameters",
                        fmt::format("Gain={}{}", helpers::FormatFloat(params->Gain, 32),
                                    announced ? "" : " (not announced)"));
  return ex;
}

Exchange Head::legacyExchange(std::uint8_t code, const Faults& faults) {
  Exchange ex;
  ex.Request = received(Protocol::Legacy, std::string(CommandName(code)));
  // Commands the head does not answer are logged with their code and get no reply.
  if (!IsAnsweredCommand(code)) {
    ex.Request.Detail = hexByte(code);
    return ex;
  }
  std::uint8_t answer = code;
  if (faults.WrongReply) {
    // Under WrongReply a sensor-information request is answered as a data request; every other
    // answered command is answered as sensor information.
    answer = code == kSensorInformation ? kDataRequest : kSensorInformation;
    ex.Request.Detail = fmt::format("answered as {}", CommandName(answer));
  }
  ex.Reply = legacyReply(answer, faults);
  return ex;
}

Bytes Head::legacyReply(std::uint8_t code, const Faults& faults) {
  const Identity& id = identity(faults);
  const auto& channels = profile_.Channels;
  const std::size_t n = std::min(channels.size(), kLegacyChannels);
  std::vector<Bytes> packets;
  switch (code) {
    case kSupportedProtocolRequest: {
      std::vector<std::uint8_t> list;
      for (Protocol p : profile_.Protocols) {
        list.push_back(static_cast<std::uint8_t>(p));
      }
      packets.push_back(ProtocolListPacket(list));
      break;
    }
    case kSensorInformation:
      packets.push_back(
          StandardPacket(code, InformationPayload(id.LegacyVersion, channels.front().DecimalPlaces,
                                                  id.LegacyName, static_cast<std::uint8_t>(n))));
      break;
    case kSensorPropertyDownload: {
      std::vector<std::pair<std::string, int>> props;
      for (std::size_t i = 0; i < n; ++i) {
        props.emplace_back(channels[i].RawName, channels[i].DecimalPlaces);
      }
      // Property and parameter reads send an empty acknowledgement packet first, then the data
      // packet.
      packets.push_back(StandardPacket(code, Payload{}));
      packets.push_back(PropertyPacket(props));
      break;
    }
    case kSensorParameterRead:
      packets.push_back(StandardPacket(code, Payload{}));
      packets.push_back(ParameterPacket(kReplyStart, profile_.Params));
      break;
    case kSensorParameterWrite:
      packets.push_back(StandardPacket(code, Payload{}));
      // Makes parse take the next parameter-sized bytes as the set-parameter packet, even if they
      // look like a command.
      awaitingParameters_ = true;
      break;
    case kZeroCalibrate:
      // The zero-calibration bit in status2 stays set until the new end time passes.
      zeroCalibrationEnd_ = helpers::SaturatingAdd(clock_.Steady(), profile_.ZeroCalibration);
      packets.push_back(StandardPacket(code, ZeroCalibrationPayload(status1(), status2())));
      break;
    case kDataRequest: {
      const std::uint8_t s1 = status1(), s2 = status2();
      // A single-channel head sends one data packet without a channel name; otherwise there is one
      // named packet per reported channel.
      if (channels.size() == 1) {
        packets.push_back(
            StandardPacket(kDataReply, SingleDataPayload(static_cast<float>(Value(0)), s1, s2)));
      } else {
        for (std::size_t i = 0; i < n; ++i) {
          packets.push_back(StandardPacket(
              kDataReply,
              MultiDataPayload(static_cast<float>(Value(i)), channels[i].RawName, s1, s2)));
        }
      }
      // Counted after the values are read, so list sources use this request's position.
      ++dataRequests_;
      break;
    }
    default:
      break;
  }
  Bytes reply;
  for (Bytes& p : packets) {
    // Each packet of a multi-packet reply is spoiled separately.
    if (faults.BadChecksum) {
      spoil(p);
    }
    reply.insert(reply.end(), p.begin(), p.end());
  }
  return reply;
}

}  // namespace headsim
