/*
 * Exercises the simulated sensor head through its byte interface. Each test builds a Profile and
 * hands it to a Head together with the fixture's FakeClock. It then feeds request bytes through
 * Receive or Flush and checks each returned Exchange's logged request and reply bytes. Legacy
 * replies are compared against the packet builders of legacy.hpp, so the head and those encoders
 * are held to the same bytes. Framed replies are scanned with ScanFrame and parsed as protobuf
 * messages. Time-dependent states such as warm-up and zero calibration are driven by advancing the
 * clock between requests, and a last test feeds control lines to ApplyControl.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "internal/platform/clock.hpp"
#include "internal/sensor/protocol/hvmsg/proto/message.pb.h"
#include "internal/testsupport/fakeClock.hpp"
#include "tools/headsim/checksum.hpp"
#include "tools/headsim/control.hpp"
#include "tools/headsim/head.hpp"

namespace headsim {
namespace {

namespace pb = halvorn::sensorhead;
using namespace std::chrono_literals;

// Builds a gas channel in ppm whose display name is the raw name plus " display", which
// FramedIdentification checks for.
Channel channel(std::string name, int places, ValueSource src) {
  Channel c;
  c.RawName = name;
  c.DisplayName = name + " display";
  c.Type = ChannelType::GAS;
  c.Unit = SensorUnit::PPM;
  c.DecimalPlaces = places;
  c.Source = std::move(src);
  return c;
}

// A legacy-only head with three channels at 0, 1 and 3 decimal places; the CO list alternates
// between its two values with each data request, and zero calibration lasts five seconds.
Profile gasHead() {
  Profile p;
  p.Protocols = {Protocol::Legacy};
  p.Id.LegacyVersion = 23;
  p.Id.LegacyName = "GAS3";
  p.SwapId = DefaultSwapIdentity(p.Id);
  p.Channels = {channel("CO2", 0, ValueSource::Constant(412)),
                channel("CO", 1, ValueSource::List({0.5, 1.5})),
                channel("NO2", 3, ValueSource::Constant(0.021))};
  p.ZeroCalibration = 5s;
  return p;
}

// A head speaking both protocols, with four PM channels at three decimal places each; the second
// protocol makes its supported-protocol list two entries long.
Profile pmHead() {
  Profile p;
  p.Protocols = {Protocol::Legacy, Protocol::Framed};
  p.Id.ProductType = SensorType::CUBIC_PM;
  p.Id.Serial = "PM-1";
  p.Id.Name = "PM head";
  p.Id.Major = 0;
  p.Id.Minor = 4;
  p.Id.Build = 7;
  p.SwapId = DefaultSwapIdentity(p.Id);
  for (auto name : {"PM1", "PM2.5", "PM4", "PM10"}) {
    Channel c = channel(name, 3, ValueSource::Constant(0.01));
    c.Type = ChannelType::PM;
    c.Unit = SensorUnit::MG_M3;
    p.Channels.push_back(c);
  }
  // The 100 here is the fan frequency GET_CONFIGURATION reports; FramedFanAndCalibration later
  // clears Fan.Settable on a copy.
  p.Fan = {true, 100, true};
  p.ZeroCalibration = 5s;
  return p;
}

// The 15-byte standard packets of a reply.
std::vector<Bytes> packets(const Bytes& reply) {
  std::vector<Bytes> out;
  // Steps 15 bytes at a time and drops a trailing piece shorter than a packet, so a 45-byte reply
  // yields three packets and a 50-byte one also yields three.
  for (std::size_t i = 0; i + kStandardSize <= reply.size(); i += kStandardSize) {
    out.emplace_back(reply.begin() + i, reply.begin() + i + kStandardSize);
  }
  return out;
}

// Compares the last byte with the checksum of all the bytes before it; the packet must hold at
// least one byte.
bool sealed(std::span<const std::uint8_t> packet) {
  return Checksum(packet.first(packet.size() - 1)) == packet.back();
}

class HeadTest : public ::testing::Test {
 protected:
  // Sends bytes and expects exactly one exchange back.
  Exchange one(Head& head, const Bytes& bytes, const Faults& faults = {}) {
    auto ex = head.Receive(bytes, faults);
    EXPECT_EQ(ex.size(), 1u);
    // Returns a default Exchange when nothing came back, so the EXPECT above reports the failure
    // without the caller indexing an empty vector.
    return ex.empty() ? Exchange{} : ex.front();
  }
  Exchange command(Head& head, std::uint8_t code, const Faults& faults = {}) {
    return one(head, CommandPacket(code), faults);
  }
  // Serializes a command message, optionally filled in by the caller, and wraps it in a frame that
  // starts with the command delimiter, as the base unit would send it.
  Bytes frame(pb::Command cmd, const std::function<void(pb::Message&)>& fill = {}) {
    pb::Message m;
    m.set_command(cmd);
    if (fill) fill(m);
    std::string s = m.SerializeAsString();
    return MarshalFrame(kCommandStart, 0,
                        std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  }
  // The message of a reply frame.
  pb::Message reply(const Bytes& bytes) {
    FrameScan scan = ScanFrame(bytes);
    // Requires the whole buffer to be exactly one complete reply frame, with no bytes left over
    // and the reply delimiter in front.
    EXPECT_EQ(scan.Status, ScanStatus::Complete);
    EXPECT_EQ(scan.Size, bytes.size());
    EXPECT_EQ(scan.Value.Delimiter, kReplyStart);
    pb::Message m;
    EXPECT_TRUE(
        m.ParseFromArray(scan.Value.Payload.data(), static_cast<int>(scan.Value.Payload.size())));
    return m;
  }
  pb::Message framed(Head& head, pb::Command cmd,
                     const std::function<void(pb::Message&)>& fill = {},
                     const Faults& faults = {}) {
    // Chains frame, one and reply, so a framed command must produce exactly one exchange whose
    // reply parses as a message.
    return reply(one(head, frame(cmd, fill), faults).Reply);
  }

  // Shared by every Head a test builds, so one Advance moves all their timers at once.
  testsupport::FakeClock clock;
};

TEST_F(HeadTest, LegacyIdentification) {
  Head head(gasHead(), clock);
  auto protocols = command(head, kSupportedProtocolRequest);
  EXPECT_EQ(protocols.Request.Command, "SupportedProtocolRequest");
  EXPECT_EQ(protocols.Request.Via, Protocol::Legacy);
  // One protocol is listed; the checksum 0x74 brings AA+E1+01+00+74 to 0x200, which is 0 modulo
  // 256.
  EXPECT_EQ(protocols.Reply, (Bytes{0xAA, 0xE1, 0x01, 0x00, 0x74}));

  auto info = command(head, kSensorInformation).Reply;
  ASSERT_EQ(info.size(), kStandardSize);
  EXPECT_TRUE(sealed(info));
  // Version 23, display format 4 (zero decimal places), name length 4, "GAS3" zero-padded to seven
  // bytes, three channels, and a reserved zero.
  EXPECT_EQ(Bytes(info.begin(), info.end() - 1),
            (Bytes{0xAA, 0xFB, 23, 4, 4, 'G', 'A', 'S', '3', 0, 0, 0, 3, 0}));

  auto props = command(head, kSensorPropertyDownload).Reply;
  // The property download reply is a standard packet followed by the 37-byte property packet, each
  // carrying its own checksum.
  ASSERT_EQ(props.size(), kStandardSize + kPropertySize);
  EXPECT_EQ(props[1], kSensorPropertyDownload);
  EXPECT_TRUE(sealed(std::span(props).first(kStandardSize)));
  const Bytes prop(props.begin() + kStandardSize, props.end());
  const std::vector<std::pair<std::string, int>> want = {{"CO2", 0}, {"CO", 1}, {"NO2", 3}};
  EXPECT_EQ(prop, PropertyPacket(want));
}

TEST_F(HeadTest, LegacyDataOfSeveralChannelsAndOfOne) {
  Profile p = gasHead();
  // Failing channel 1 sets bit 1 of Status1, so every channel's packet carries 0x02; standby shows
  // in Status2.
  p.Channels[1].Failed = true;
  p.Status.Standby = true;
  Head head(p, clock);
  for (float co : {0.5f, 1.5f, 0.5f}) {  // the list moves on with every request
    // One data request yields one 15-byte packet per channel.
    auto ps = packets(command(head, kDataRequest).Reply);
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_EQ(ps[0],
              StandardPacket(kDataReply, MultiDataPayload(412, "CO2", 0x02, kStatus2Standby)));
    EXPECT_EQ(ps[1], StandardPacket(kDataReply, MultiDataPayload(co, "CO", 0x02, kStatus2Standby)));
    EXPECT_EQ(ps[2],
              StandardPacket(kDataReply, MultiDataPayload(0.021f, "NO2", 0x02, kStatus2Standby)));
  }

  Profile single = gasHead();
  // With a single channel the reply uses the single-data layout, where Status1 carries aging
  // rather than per-channel failure bits.
  single.Channels.resize(1);
  single.Status.Aging = true;
  Head one(single, clock);
  EXPECT_EQ(command(one, kDataRequest).Reply,
            StandardPacket(kDataReply, SingleDataPayload(412, kStatus1Aging, 0)));
}

TEST_F(HeadTest, ParameterWriteAndRead) {
  Head head(gasHead(), clock);
  Parameters p;
  p.HTR = 3.5f;
  p.Gain = 1.2f;
  // The write command only announces the parameter packet; the head acknowledges it with an empty
  // standard packet and then expects the 50 bytes.
  auto announce = command(head, kSensorParameterWrite);
  EXPECT_EQ(announce.Reply, StandardPacket(kSensorParameterWrite, Payload{}));

  // The 50-byte set packet gets no reply at all; its effect shows only in the head's state.
  auto set = one(head, ParameterPacket(kCommandStart, p));
  EXPECT_EQ(set.Request.Command, "SetParameters");
  EXPECT_EQ(set.Request.Detail, "Gain=1.2");
  EXPECT_TRUE(set.Reply.empty());
  EXPECT_EQ(head.State().Params, p);
  EXPECT_FLOAT_EQ(head.State().UserSpans[0].Gain, 1.2f);  // Gain is the span

  auto read = command(head, kSensorParameterRead).Reply;
  ASSERT_EQ(read.size(), kStandardSize + kParameterSize);
  EXPECT_EQ(Bytes(read.begin(), read.begin() + kStandardSize),
            StandardPacket(kSensorParameterRead, Payload{}));
  // The head's parameter packet starts with 0xAA instead of 0x55 but otherwise carries the values
  // that were written.
  auto back = ParseParameterPacket(std::span(read).subspan(kStandardSize));
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(read[kStandardSize], kReplyStart);
  EXPECT_EQ(*back, p);
}

TEST_F(HeadTest, ParameterPacketInPieces) {
  Head head(gasHead(), clock);
  command(head, kSensorParameterWrite);
  Parameters p;
  p.Gain = 0.75f;
  // A set-parameter packet whose first bytes happen to look like a data command.
  p.HTR = std::bit_cast<float>(std::uint32_t{0x3F91001A});
  const Bytes set = ParameterPacket(kCommandStart, p);
  // The float's low bytes are sent first, so the packet opens 55 1A 00 followed by the checksum of
  // those three bytes, which makes it identical to a data command.
  ASSERT_EQ(Bytes(set.begin(), set.begin() + 4), CommandPacket(kDataRequest));
  // Though the first 20 bytes contain a valid-looking data command, the head answers nothing and
  // keeps them pending, because after an announced write it waits for the full 50 bytes.
  EXPECT_TRUE(head.Receive(std::span(set).first(20), {}).empty());
  EXPECT_TRUE(head.HasPartial());
  auto ex = head.Receive(std::span(set).subspan(20), {});
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex[0].Request.Command, "SetParameters");
  EXPECT_FLOAT_EQ(head.State().Params.Gain, 0.75f);
  EXPECT_FALSE(head.HasPartial());
}

TEST_F(HeadTest, ZeroCalibrationLastsItsTime) {
  Head head(gasHead(), clock);
  auto ex = command(head, kZeroCalibrate);
  EXPECT_EQ(ex.Reply,
            StandardPacket(kZeroCalibrate, ZeroCalibrationPayload(0, kStatus2ZeroCalibration)));
  clock.Advance(4s);
  // Byte 13 is Status2 (offset 2 plus payload index 11); four seconds into the five-second
  // calibration the bit is still set, and at five it clears.
  EXPECT_EQ(packets(command(head, kDataRequest).Reply)[0][13], kStatus2ZeroCalibration);
  clock.Advance(1s);
  EXPECT_EQ(packets(command(head, kDataRequest).Reply)[0][13], 0);
}

TEST_F(HeadTest, WarmUpAfterStart) {
  Profile p = gasHead();
  p.WarmUp = 20s;
  Head head(p, clock);
  // Warm-up counts from the Head's construction, so a request at time zero still reports it.
  EXPECT_EQ(packets(command(head, kDataRequest).Reply)[0][13], kStatus2WarmingUp);
  clock.Advance(20s);
  EXPECT_EQ(packets(command(head, kDataRequest).Reply)[0][13], 0);
}

TEST_F(HeadTest, ValueSources) {
  Profile p = gasHead();
  p.Channels = {channel("A", 0, ValueSource::Ramp(10, 2, 20, true)),
                channel("B", 0, ValueSource::Ramp(10, 2, 20, false)),
                channel("C", 0, ValueSource::Ramp(10, -1, std::nullopt, false)),
                channel("D", 0, ValueSource::List({1, 2, 3}))};
  Head head(p, clock);
  // Expected values at absolute times: A climbs by 2 per second from 10 and is back at 10 once it
  // reaches 20 at 5s; B climbs the same way but stays at 20; C falls by 1 per second with no
  // limit, e.g. 10 − 7 = 3 at 7s.
  const struct {
    std::chrono::seconds at;
    double a, b, c;
  } cases[] = {{0s, 10, 10, 10}, {3s, 16, 16, 7}, {5s, 10, 20, 5}, {7s, 14, 20, 3}};
  auto start = clock.Steady();
  for (const auto& c : cases) {
    // Advances by the case's time minus the time already elapsed, so each case is measured from
    // start rather than from the previous case.
    clock.Advance(c.at - (clock.Steady() - start));
    EXPECT_DOUBLE_EQ(head.Value(0), c.a) << c.at.count();
    EXPECT_DOUBLE_EQ(head.Value(1), c.b) << c.at.count();
    EXPECT_DOUBLE_EQ(head.Value(2), c.c) << c.at.count();
  }
  std::vector<double> seen;
  // Reading Value does not move the list on; only a data request does, so the fourth read wraps to
  // the first entry.
  for (int i = 0; i < 4; ++i) {
    seen.push_back(head.Value(3));
    command(head, kDataRequest);
  }
  EXPECT_EQ(seen, (std::vector<double>{1, 2, 3, 1}));
}

TEST_F(HeadTest, RequestsInTheByteStream) {
  Head head(gasHead(), clock);
  // Noise, a command cut in two, then two commands in one read.
  Bytes bytes = {0x00, 0xAA, 0x13};
  const Bytes info = CommandPacket(kSensorInformation);
  bytes.insert(bytes.end(), info.begin(), info.begin() + 2);
  // The three leading bytes are reported together as one noise exchange, while the two bytes of
  // the cut command are held back unanswered.
  auto first = head.Receive(bytes, {});
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].Request.Command, "noise");
  EXPECT_EQ(first[0].Request.Detail, "3 bytes");

  Bytes rest(info.begin() + 2, info.end());
  const Bytes data = CommandPacket(kDataRequest), list = CommandPacket(kSupportedProtocolRequest);
  rest.insert(rest.end(), data.begin(), data.end());
  rest.insert(rest.end(), list.begin(), list.end());
  // These bytes complete the held command, and the two commands that follow are answered in order
  // within the same Receive.
  auto ex = head.Receive(rest, {});
  ASSERT_EQ(ex.size(), 3u);
  EXPECT_EQ(ex[0].Request.Command, "SensorInformation");
  EXPECT_EQ(ex[1].Request.Command, "DataRequestVIReport");
  EXPECT_EQ(ex[2].Request.Command, "SupportedProtocolRequest");

  // A command with a wrong checksum is noise; what follows is still answered.
  Bytes bad = {0x55, 0x1A, 0x00, 0x90};
  bad.insert(bad.end(), info.begin(), info.end());
  // The checksum here is one below the correct value, so all four bytes are dropped as noise
  // before the valid command is parsed.
  auto after = head.Receive(bad, {});
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].Request.Command, "noise");
  EXPECT_EQ(after[0].Request.Detail, "4 bytes");
  EXPECT_EQ(after[1].Request.Command, "SensorInformation");

  // A start byte whose request never comes is dropped when the reader gives up on it.
  EXPECT_TRUE(head.Receive(Bytes{0x55}, {}).empty());
  // Flush gives up on the held start byte, logs it as an incomplete request and clears HasPartial.
  auto flushed = head.Flush({});
  ASSERT_EQ(flushed.size(), 1u);
  EXPECT_EQ(flushed[0].Request.Detail, "incomplete request 0x55");
  EXPECT_FALSE(head.HasPartial());

  // An announced parameter write that does not come: the command that came instead is
  // answered once the reader gives up waiting.
  command(head, kSensorParameterWrite);
  // After the announced write, a data command is held back because it could be the start of a
  // 50-byte set packet, as in ParameterPacketInPieces.
  EXPECT_TRUE(head.Receive(data, {}).empty());
  flushed = head.Flush({});
  ASSERT_EQ(flushed.size(), 1u);
  EXPECT_EQ(flushed[0].Request.Command, "DataRequestVIReport");
  EXPECT_FALSE(flushed[0].Reply.empty());

  // An unknown command with a correct checksum is logged and not answered.
  auto unknown = command(head, 0x2A);
  // 0x2A has a name in CommandName, but IsAnsweredCommand rejects it, so it is logged without a
  // reply.
  EXPECT_EQ(unknown.Request.Command, "SensorFactorRequest");
  EXPECT_EQ(unknown.Request.Detail, "0x2A");
  EXPECT_TRUE(unknown.Reply.empty());
}

TEST_F(HeadTest, FramedIdentification) {
  Head head(pmHead(), clock);
  // Two protocols are listed this time, and AA+E1+02+00+01+72 sums to 0x200.
  EXPECT_EQ(command(head, kSupportedProtocolRequest).Reply,
            (Bytes{0xAA, 0xE1, 0x02, 0x00, 0x01, 0x72}));

  auto ex = one(head, frame(pb::GET_SENSOR_INFORMATION));
  EXPECT_EQ(ex.Request.Via, Protocol::Framed);
  EXPECT_EQ(ex.Request.Command, "GET_SENSOR_INFORMATION");
  pb::Message m = reply(ex.Reply);
  EXPECT_EQ(m.command(), pb::GET_SENSOR_INFORMATION);
  ASSERT_TRUE(m.has_info());
  EXPECT_EQ(m.info().id().type(), pb::CUBIC_PM);
  EXPECT_EQ(m.info().id().serial_number(), "PM-1");
  EXPECT_EQ(m.info().display_name(), "PM head");
  EXPECT_EQ(m.info().version().minor(), 4);
  EXPECT_EQ(m.info().version().build(), 7);
  ASSERT_EQ(m.info().channels_size(), 4);
  EXPECT_EQ(m.info().channels(1).raw_name(), "PM2.5");
  EXPECT_EQ(m.info().channels(1).display_name(), "PM2.5 display");
  EXPECT_EQ(m.info().channels(1).type(), pb::PM);
  EXPECT_EQ(m.info().channels(1).unit(), pb::MG_M3);
  EXPECT_EQ(m.info().channels(1).decimal_places(), 3);

  // A legacy-only head logs frames but does not answer them.
  Head legacy(gasHead(), clock);
  auto ignored = one(legacy, frame(pb::GET_SENSOR_INFORMATION));
  EXPECT_EQ(ignored.Request.Command, "GET_SENSOR_INFORMATION");
  EXPECT_TRUE(ignored.Reply.empty());
}

TEST_F(HeadTest, FramedDataAndStatus) {
  Profile p = pmHead();
  p.Status.Aging = true;
  p.Status.PowerUpCount = 3;
  p.Status.RunningTime = 100;
  p.Channels[2].Source = ValueSource::List({0.25, 0.5});
  Head head(p, clock);
  // Calibrating ten seconds after start makes running_time read 100 + 10 = 110 in the GET_DATA
  // that follows, while calibration is still running.
  clock.Advance(10s);
  EXPECT_FALSE(framed(head, pb::ZERO_CALIBRATE).has_error());
  pb::Message m = framed(head, pb::GET_DATA);
  ASSERT_TRUE(m.has_data());
  EXPECT_EQ(m.data().id().serial_number(), "PM-1");
  EXPECT_TRUE(m.data().status().aging());
  EXPECT_TRUE(m.data().status().zero_calibrating());
  EXPECT_FALSE(m.data().status().failed());
  EXPECT_EQ(m.data().status().power_up_count(), 3u);
  EXPECT_EQ(m.data().status().running_time(), 110u);
  ASSERT_EQ(m.data().data_size(), 4);
  EXPECT_EQ(m.data().data(2).raw_name(), "PM4");
  EXPECT_FLOAT_EQ(m.data().data(2).value(), 0.25f);
  // Five more seconds end the five-second calibration, and the list channel moves on to its second
  // value.
  clock.Advance(5s);
  m = framed(head, pb::GET_DATA);
  EXPECT_FALSE(m.data().status().zero_calibrating());
  EXPECT_FLOAT_EQ(m.data().data(2).value(), 0.5f);
}

TEST_F(HeadTest, FramedFanAndCalibration) {
  Head head(pmHead(), clock);
  EXPECT_EQ(framed(head, pb::GET_CONFIGURATION).config().fan_frequency(), 100u);
  auto fan = [](std::uint32_t hz) {
    return [hz](pb::Message& m) { m.mutable_config()->set_fan_frequency(hz); };
  };
  // Both the runtime and the persistent set change FanSpeedHz, and the reply echoes the
  // configuration now in effect.
  pb::Message m = framed(head, pb::SET_RUNTIME_CONFIGURATION, fan(120));
  EXPECT_EQ(m.command(), pb::SET_RUNTIME_CONFIGURATION);
  EXPECT_FALSE(m.has_error());
  EXPECT_EQ(m.config().fan_frequency(), 120u);
  EXPECT_EQ(framed(head, pb::SET_CONFIGURATION, fan(90)).config().fan_frequency(), 90u);
  EXPECT_EQ(head.State().FanSpeedHz, 90u);

  Profile fixed = pmHead();
  fixed.Fan.Settable = false;
  Head fixedHead(fixed, clock);
  // A refused set returns an error reason together with the unchanged 100 Hz.
  m = framed(fixedHead, pb::SET_CONFIGURATION, fan(120));
  EXPECT_EQ(m.error().reason(), "fan speed cannot be set");
  EXPECT_EQ(m.config().fan_frequency(), 100u);

  m = framed(head, pb::GET_CALIBRATION_PARAM);
  ASSERT_EQ(m.calibration_param().channels_size(), 4);
  EXPECT_FLOAT_EQ(m.calibration_param().channels(0).user().gain(), 1);
  auto span = [](std::string name, float gain) {
    return [name, gain](pb::Message& m) {
      auto* ch = m.mutable_calibration_param()->add_channels();
      ch->set_raw_name(name);
      ch->mutable_user()->set_gain(gain);
    };
  };
  auto ex = one(head, frame(pb::SET_CALIBRATION_PARAM, span("PM2.5", 1.25f)));
  // The logged detail names the channel, its gain and an offset of 0, since the request sets no
  // offset.
  EXPECT_EQ(ex.Request.Detail, "PM2.5 gain=1.25 offset=0");
  m = reply(ex.Reply);
  EXPECT_FALSE(m.has_error());
  // Channels are matched by raw name, so PM2.5 updates index 1 of both the reply and the state.
  EXPECT_FLOAT_EQ(m.calibration_param().channels(1).user().gain(), 1.25f);
  EXPECT_FLOAT_EQ(head.State().UserSpans[1].Gain, 1.25f);

  m = framed(head, pb::SET_CALIBRATION_PARAM, span("PM7", 2));
  EXPECT_EQ(m.error().reason(), "unknown channel \"PM7\"");
  EXPECT_EQ(framed(head, pb::GET_PID_CONFIGURATION).error().reason(),
            "unsupported command GET_PID_CONFIGURATION");
}

TEST_F(HeadTest, FaultsThatChangeTheReplyBytes) {
  Head head(pmHead(), clock);
  const Bytes good = command(head, kSensorInformation).Reply;

  Faults f;
  f.BadChecksum = true;
  Bytes bad = command(head, kSensorInformation, f).Reply;
  // BadChecksum spoils only the final byte, and it does so in every packet of a multi-packet
  // reply.
  EXPECT_EQ(Bytes(bad.begin(), bad.end() - 1), Bytes(good.begin(), good.end() - 1));
  EXPECT_FALSE(sealed(bad));
  for (const Bytes& p : packets(command(head, kDataRequest, f).Reply)) {
    EXPECT_FALSE(sealed(p));
  }

  f = {};
  f.WrongReply = true;
  // WrongReply answers with another command's reply: SensorInformation gets a data packet, and the
  // protocol request gets the SensorInformation reply, equal to good; framed commands shift in the
  // same way.
  auto wrong = command(head, kSensorInformation, f);
  EXPECT_EQ(wrong.Request.Detail, "answered as DataRequestVIReport");
  EXPECT_EQ(wrong.Reply[1], kDataReply);
  EXPECT_EQ(command(head, kSupportedProtocolRequest, f).Reply, good);
  EXPECT_EQ(framed(head, pb::GET_CONFIGURATION, {}, f).command(), pb::GET_SENSOR_INFORMATION);
  EXPECT_EQ(framed(head, pb::GET_SENSOR_INFORMATION, {}, f).command(), pb::GET_DATA);

  f = {};
  f.SwapIdentity = true;
  // The swapped identity from DefaultSwapIdentity appears in both framed info and data replies and
  // also changes the legacy information bytes.
  EXPECT_EQ(framed(head, pb::GET_SENSOR_INFORMATION, {}, f).info().id().serial_number(), "PM-1-2");
  EXPECT_EQ(framed(head, pb::GET_DATA, {}, f).data().id().serial_number(), "PM-1-2");
  EXPECT_NE(command(head, kSensorInformation, f).Reply, good);

  for (bool header : {false, true}) {
    f = {};
    (header ? f.BadHeaderCrc : f.BadCrc) = true;
    auto ex = one(head, frame(pb::GET_DATA), f);
    EXPECT_EQ(ScanFrame(ex.Reply).Status,
              header ? ScanStatus::BadHeaderCrc : ScanStatus::BadFrameCrc);
  }
}

TEST_F(HeadTest, DamagedRequestFrames) {
  Head head(pmHead(), clock);
  const std::uint8_t payload[] = {0x08, 0x01};
  for (bool header : {false, true}) {
    // The options spoil exactly one of the frame's two CRCs; a valid legacy command follows to
    // show that the head still parses what comes next.
    Bytes spoilt =
        MarshalFrame(kCommandStart, 0, payload, {.HeaderCrc = header, .FrameCrc = !header});
    const Bytes info = CommandPacket(kSensorInformation);
    spoilt.insert(spoilt.end(), info.begin(), info.end());
    auto ex = head.Receive(spoilt, {});
    // Only the first and last exchanges are checked: the damaged frame gets no reply, and the
    // command after it is still recognised.
    ASSERT_GE(ex.size(), 2u);
    EXPECT_EQ(ex[0].Request.Detail, header ? "bad header CRC" : "bad frame CRC");
    EXPECT_TRUE(ex[0].Reply.empty());
    EXPECT_EQ(ex.back().Request.Command, "SensorInformation");
  }
}

TEST(Control, Lines) {
  Faults f;
  StatusFlags s;
  const struct {
    const char* line;
    const char* err;  // "" for none
  } cases[] = {
      {"fault silence on", ""},
      {"fault delay 1500", ""},
      {"fault split on 50ms", ""},
      {"fault noise on 3", ""},
      {"fault badchecksum on", ""},
      {"fault badcrc on", ""},
      {"fault badheadercrc on", ""},
      {"fault wrongreply on", ""},
      {"fault swap on", ""},
      {"status warmingUp on", ""},
      {"  # comment", ""},
      {"", ""},
      {"fault silence maybe", "fault silence: want on or off, got \"maybe\""},
      {"fault delay soon", "fault delay: time: invalid duration \"soon\""},
      {"fault noise on 0", "fault noise: bad count 0"},
      {"fault gremlins on", "unknown fault \"gremlins\""},
      {"status sleepy on", "unknown status flag \"sleepy\""},
      {"reboot", "unknown control \"reboot\""},
  };
  // All lines apply to the same Faults and StatusFlags, so settings accumulate, and a failing line
  // leaves earlier values alone, e.g. NoiseBytes stays 3 after "noise on 0".
  for (const auto& c : cases) {
    auto err = ApplyControl(c.line, f, s);
    // An empty expected message means success; blank lines and comment lines are accepted.
    EXPECT_EQ(err ? err.Message() : "", c.err) << c.line;
  }
  Faults want;
  want.Silence = want.Split = want.BadChecksum = want.BadCrc = want.BadHeaderCrc = true;
  want.WrongReply = want.SwapIdentity = true;
  want.Delay = 1500ms;
  want.SplitPause = 50ms;
  want.NoiseBytes = 3;
  EXPECT_EQ(f, want);
  EXPECT_TRUE(s.WarmingUp);

  // The "off" forms reset the delay and noise count to zero, and "fault clear" returns every fault
  // to its default.
  ASSERT_FALSE(ApplyControl("fault delay off", f, s));
  ASSERT_FALSE(ApplyControl("fault noise off", f, s));
  EXPECT_EQ(f.Delay, 0ms);
  EXPECT_EQ(f.NoiseBytes, 0);
  ASSERT_FALSE(ApplyControl("fault clear", f, s));
  EXPECT_EQ(f, Faults{});
}

}  // namespace
}  // namespace headsim
