/*
 * Drives a SensorHead through a fake serial line and a fake clock, checking the order of requests,
 * pacing, reply handling, debug lines and locking. headLine keeps every written frame and hands
 * out queued reply frames; requestOf decodes a written frame back into its request; the reply
 * builders make head messages; the fixture's exchange advances the clock by the poll interval,
 * polls, checks the request and answers it. Each test starts from New's first request,
 * GET_SENSOR_INFORMATION, and most call identify to reach GET_DATA. Fake time moves only when a
 * test advances it, or while ProcessResponse waits on the clock.
 */
#include "internal/sensor/protocol/hvmsg/sensorHead.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <thread>

#include "internal/logging/logging.hpp"
#include "internal/sensor/protocol/hvmsg/framing/framing.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"

namespace hvmsg {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The driver's poll interval; pollLater advances the fake clock by exactly this, so a GET_DATA
// request is always due in exchange.
constexpr helpers::Duration kPoll = 2s;
// The response time-out; Pacing expects an unanswered ProcessResponse to move the fake steady
// clock by exactly this much.
constexpr helpers::Duration kResponse = 500ms;

// The serial line with a head at its other end: every write is kept as one frame, reads
// deliver the replies put on the line (then "nothing yet").
class headLine final : public platform::ByteReader, public platform::ByteWriter {
 public:
  platform::IOResult Write(std::span<const std::uint8_t> data) override {
    // The hook runs before anything is recorded, so a probe sees the driver in the middle of a
    // send.
    if (onWrite) {
      onWrite();
    }
    // The write is counted before writeErr is checked, so failed attempts show in writes while
    // frames holds only successful ones.
    ++writes;
    if (writeErr) {
      return {0, writeErr};
    }
    frames.emplace_back(data.begin(), data.end());
    return {data.size(), {}};
  }

  platform::IOResult Read(std::span<std::uint8_t> buf) override {
    if (onRead) {
      onRead();
    }
    const std::size_t n = std::min(buf.size(), pending.size());
    // An empty queue answers with ErrEOF at once instead of blocking.
    if (n == 0) {
      return {0, platform::ErrEOF};
    }
    std::copy_n(pending.begin(), n, buf.begin());
    // Delivered bytes are removed, so each frame is read only once and the rest of the queue stays
    // for later reads.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
    return {n, {}};
  }

  // Frames a reply as a head would: the head delimiter by default, address 1 and the serialized
  // message as payload, appended to the pending bytes.
  void Put(const pb::Message& reply, framing::Delimiter delimiter = framing::DelimiterHead) {
    framing::Frame f;
    f.Delimiter = delimiter;
    f.Address = 1;
    std::string payload = reply.SerializeAsString();
    f.Payload.assign(payload.begin(), payload.end());
    f.Length = static_cast<std::uint16_t>(payload.size());
    const Bytes bytes = framing::Marshal(f);
    pending.insert(pending.end(), bytes.begin(), bytes.end());
  }

  // Each entry holds the bytes of one Write call; requestOf expects each to be exactly one frame.
  std::vector<Bytes> frames;  // one per write
  Bytes pending;
  int writes = 0;
  // While set, every Write fails with this error and keeps nothing.
  helpers::Error writeErr;
  // Called at the start of each Write and Read; CallsOutWithoutTheLock probes the driver's lock
  // from these.
  std::function<void()> onWrite;
  std::function<void()> onRead;
};

// The request in a written frame; the frame must be a valid one from the base unit.
pb::Message requestOf(const Bytes& bytes) {
  // A byte reader over the written bytes that reports ErrEOF at their end, so a short frame fails
  // to decode instead of waiting.
  class memory final : public framing::byteReader {
   public:
    explicit memory(const Bytes& b) : b_(b) {}
    helpers::Result<std::uint8_t> ReadByte() override {
      if (pos_ == b_.size()) {
        return helpers::Fail(platform::ErrEOF);
      }
      return b_[pos_++];
    }

   private:
    const Bytes& b_;
    std::size_t pos_ = 0;
  } reader(bytes);
  // The clock is never advanced here, so the decoder's one-second limit is not reached by passing
  // time.
  testsupport::FakeClock clock;
  framing::Context ctx = framing::Context::WithTimeout(clock, 1s);
  framing::Frame f;
  const helpers::Error err = framing::Decoder(reader).DecodeWithContext(ctx, f);
  EXPECT_FALSE(err) << err.Message();
  // Requests carry the base delimiter and address 0, the mirror of what Put uses for replies.
  EXPECT_EQ(f.Delimiter, framing::DelimiterBase);
  EXPECT_EQ(f.Address, 0);
  // The whole write must be one frame, with no bytes left after it.
  EXPECT_EQ(f.RawFrame().size(), bytes.size());
  pb::Message msg;
  // A parse failure is recorded but the message is still returned, so the caller's own checks fail
  // as well.
  EXPECT_TRUE(msg.ParseFromArray(f.Payload.data(), static_cast<int>(f.Payload.size())));
  return msg;
}

pb::ID id(pb::SensorType type, const std::string& serial) {
  pb::ID out;
  out.set_type(type);
  out.set_serial_number(serial);
  return out;
}

// Defaults to version 0.4, which FanCapabilitiesFollowTheVersion shows sets every fan flag; the
// head has one channel, pm25.
pb::Message infoReply(pb::SensorType type, const std::string& serial, int major = 0,
                      int minor = 4) {
  pb::Message m;
  m.set_command(pb::GET_SENSOR_INFORMATION);
  pb::SensorInfo* info = m.mutable_info();
  *info->mutable_id() = id(type, serial);
  info->set_display_name("Test head");
  info->mutable_version()->set_major(major);
  info->mutable_version()->set_minor(minor);
  info->add_channels()->set_raw_name("pm25");
  return m;
}

// The command can be overridden to give a reply whose command matches the request but whose
// content is a configuration.
pb::Message configReply(std::uint32_t hz, pb::Command command = pb::GET_CONFIGURATION) {
  pb::Message m;
  m.set_command(command);
  m.mutable_config()->set_fan_frequency(hz);
  return m;
}

// Channels pm25 (with a user span), pm10 (without) and a second pm25 record.
pb::Message calibrationReply(pb::Command command = pb::GET_CALIBRATION_PARAM) {
  pb::Message m;
  m.set_command(command);
  pb::Calibration* cal = m.mutable_calibration_param();
  cal->set_rh_correction_coefficient(0.5f);
  pb::ChannelCalibration* pm25 = cal->add_channels();
  pm25->set_raw_name("pm25");
  pm25->mutable_factory()->set_gain(1.0f);
  pm25->mutable_user()->set_gain(1.1f);
  pm25->mutable_user()->set_offset(0.25f);
  cal->add_channels()->set_raw_name("pm10");
  // A second pm25 record with its own user gain lets SpanWrite check that only the first record of
  // a name is changed.
  pb::ChannelCalibration* again = cal->add_channels();
  again->set_raw_name("pm25");
  again->mutable_user()->set_gain(9.0f);
  return m;
}

// The ID decides whether the data counts as coming from the identified head; warming_up lets tests
// see that the status is kept.
pb::Message dataReply(const pb::ID& from, float pm25 = 0.012f) {
  pb::Message m;
  m.set_command(pb::GET_DATA);
  pb::SensorData* data = m.mutable_data();
  *data->mutable_id() = from;
  data->mutable_status()->set_warming_up(true);
  pb::Data* d = data->add_data();
  d->set_raw_name("pm25");
  d->set_value(pm25);
  return m;
}

// Only the command is set, which is enough to answer set and zero-calibration requests.
pb::Message plainReply(pb::Command command) {
  pb::Message m;
  m.set_command(command);
  return m;
}

// Fails the process when the driver's lock is held: another thread must get through.
void expectUnlocked(SensorHead& head) {
  // Both calls read state guarded by the driver's mutex, so the probe finishes only when the
  // calling thread does not hold it.
  auto probe = std::async(std::launch::async, [&head] {
    (void)head.Information();
    (void)head.ZeroCalibProgress();
  });
  // Returning on a time-out would block in the future's destructor on the stuck probe, so the
  // process is aborted instead.
  if (probe.wait_for(5s) == std::future_status::timeout) {
    std::fprintf(stderr, "the driver's lock is held while calling out\n");
    std::abort();
  }
}

class SensorHeadTest : public ::testing::Test {
 protected:
  // Polls now; the request written (a failed expectation when nothing was).
  pb::Message poll() {
    // Comparing frame counts tells a real write from a Poll that reported success without writing.
    const std::size_t before = line.frames.size();
    const helpers::Result<bool> sent = head->Poll(line);
    EXPECT_TRUE(sent.has_value() && *sent) << (sent ? "not sent" : sent.error().Message());
    if (line.frames.size() != before + 1) {
      ADD_FAILURE() << "no frame written";
      return {};
    }
    return requestOf(line.frames.back());
  }

  // Lets the poll interval pass, then polls.
  pb::Message pollLater() {
    // Advancing first makes a GET_DATA request due, since it waits for the poll interval since the
    // last send.
    clock.Advance(kPoll);
    return poll();
  }

  ResponseResult answer(const pb::Message& reply) {
    // The reply is queued before ProcessResponse, so the driver's first read finds the whole
    // frame.
    line.Put(reply);
    return head->ProcessResponse(line);
  }

  // Polls (after the poll interval), expects `want`, answers with `reply`.
  void exchange(pb::Command want, const pb::Message& reply) {
    const pb::Message req = pollLater();
    // Comparing names makes a failure print the commands rather than their numbers.
    ASSERT_EQ(CommandName(req.command()), CommandName(want));
    const ResponseResult res = answer(reply);
    // Both flags must be set, as they are together for every valid reply.
    ASSERT_TRUE(res.Responded && res.Changed);
  }

  // Identifies the head; GET_DATA is next.
  void identify(pb::SensorType type = pb::KVX, const std::string& serial = "KX0042", int major = 0,
                int minor = 4, std::uint32_t fanHz = 100) {
    // The three requests a new head gets, in the order the driver picks them; GET_DATA follows the
    // calibration reply.
    exchange(pb::GET_SENSOR_INFORMATION, infoReply(type, serial, major, minor));
    exchange(pb::GET_CONFIGURATION, configReply(fanHz));
    exchange(pb::GET_CALIBRATION_PARAM, calibrationReply());
  }

  testsupport::FakeClock clock;
  testsupport::MemorySink sink;
  logging::Logger log{sink.sink(), clock};
  headLine line;
  // Tests that need other settings replace head; the fixture's log, line and clock are declared
  // earlier, so they outlive it.
  std::unique_ptr<SensorHead> head = New(log, kPoll, kResponse, 5s, clock);
};

TEST_F(SensorHeadTest, IdentifiesTheHeadThenPollsData) {
  identify();
  const helpers::Time identified = clock.Now();
  SensorHeadInfo info = head->Information();
  ASSERT_TRUE(info.Head && info.Calibration);
  EXPECT_EQ(info.Head->id().serial_number(), "KX0042");
  EXPECT_EQ(info.Calibration->channels_size(), 3);
  EXPECT_EQ(info.FanInfo, (FanInfo{true, true, 100, true}));
  EXPECT_EQ(info.InfoUpdateTime, identified);
  // Identification alone sets neither ConcUpdateTime nor Status; only data replies do.
  EXPECT_TRUE(helpers::IsZero(info.ConcUpdateTime));
  EXPECT_FALSE(info.Status);

  exchange(pb::GET_DATA, dataReply(id(pb::KVX, "KX0042"), 0.5f));
  exchange(pb::GET_DATA, dataReply(id(pb::KVX, "KX0042"), 0.25f));
  info = head->Information();
  // Values holds the last data reply only: 0.25 replaced 0.5.
  EXPECT_EQ(info.Values, (std::map<std::string, float>{{"pm25", 0.25f}}));
  ASSERT_TRUE(info.Status);
  EXPECT_TRUE(info.Status->warming_up());
  EXPECT_EQ(info.ConcUpdateTime, clock.Now());
  EXPECT_EQ(head->LastReceiveTime(), clock.Now());

  // Data from another head (or without an ID) starts the identification again.
  exchange(pb::GET_DATA, dataReply(id(pb::KVX, "KX0043")));
  exchange(pb::GET_SENSOR_INFORMATION, infoReply(pb::KVX, "KX0043"));
  exchange(pb::GET_CONFIGURATION, configReply(100));
  exchange(pb::GET_CALIBRATION_PARAM, calibrationReply());
  // A data reply with no ID at all is treated like one from another head.
  pb::Message noID = dataReply(id(pb::KVX, "KX0043"));
  noID.mutable_data()->clear_id();
  exchange(pb::GET_DATA, noID);
  EXPECT_EQ(CommandName(pollLater().command()), "GET_SENSOR_INFORMATION");
}

// Response time-outs at the ends of the duration range: the longest still waits for and
// reads every reply, so the head is identified and polled; the most negative one has ended
// before the reply is looked at.
TEST_F(SensorHeadTest, ResponseTimeoutsAtTheEndsOfTheRange) {
  // With the largest time-out the driver still returns once a reply frame is read, so the
  // exchanges complete.
  head = New(log, kPoll, helpers::Duration::max(), 5s, clock);
  identify();
  exchange(pb::GET_DATA, dataReply(id(pb::KVX, "KX0042"), 0.5f));
  exchange(pb::GET_DATA, dataReply(id(pb::KVX, "KX0042"), 0.25f));
  const SensorHeadInfo info = head->Information();
  EXPECT_EQ(info.Values, (std::map<std::string, float>{{"pm25", 0.25f}}));
  EXPECT_EQ(info.ConcUpdateTime, clock.Now());

  // With the most negative time-out the wait has ended before any read, so the queued reply is not
  // taken and the steady clock stays put.
  head = New(log, kPoll, helpers::Duration::min(), 5s, clock);
  EXPECT_EQ(CommandName(poll().command()), "GET_SENSOR_INFORMATION");
  line.Put(infoReply(pb::KVX, "KX0042"));
  const auto before = clock.Steady();
  EXPECT_FALSE(head->ProcessResponse(line).Responded);
  EXPECT_EQ(clock.Steady(), before);
}

TEST_F(SensorHeadTest, HeadWithoutSerialNumberIsAskedForItsInformationAgain) {
  // A reply with an empty serial number counts as a valid, changing reply but leaves the head
  // unidentified, so the same request comes again.
  for (int i = 0; i < 4; ++i) {
    exchange(pb::GET_SENSOR_INFORMATION, infoReply(pb::CUBIC_PM, ""));
  }
  // A reply with the right command but configuration content instead of info also leaves the head
  // unidentified.
  exchange(pb::GET_SENSOR_INFORMATION, configReply(100, pb::GET_SENSOR_INFORMATION));
  EXPECT_EQ(CommandName(pollLater().command()), "GET_SENSOR_INFORMATION");
}

TEST_F(SensorHeadTest, FanCapabilitiesFollowTheVersion) {
  // Expected FanInfo per version with an 80 Hz configuration: 0.2 reports a fan with speed 0, 0.3
  // adds the second flag and the 80 Hz, 0.4 and 1.0 add the last flag.
  const struct {
    int major, minor;
    FanInfo want;
  } cases[] = {
      {0, 2, {true, false, 0, false}},
      {0, 3, {true, true, 80, false}},
      {0, 4, {true, true, 80, true}},
      {1, 0, {true, true, 80, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
    head = New(log, kPoll, kResponse, 5s, clock);
    std::vector<std::uint32_t> told;
    head->RegisterFanSpeedCallback([&](std::uint32_t hz) { told.push_back(hz); });
    identify(pb::KVX, "KX0042", c.major, c.minor, 80);
    EXPECT_EQ(head->Information().FanInfo, c.want);
    // The callback is told 80 once, from the configuration reply during identification, whenever
    // HasFan is set.
    EXPECT_EQ(told, c.want.HasFan ? std::vector<std::uint32_t>{80} : std::vector<std::uint32_t>{});
  }
}

TEST_F(SensorHeadTest, FanSpeedChange) {
  // Turns on the f letter so the fan-speed lines reach the sink.
  log.SetConditional("f");
  const struct {
    bool save;
    pb::Command set;
    const char* line;
  } cases[] = {
      {true, pb::SET_CONFIGURATION,
       "Send config msg to head to SAVE fan-speed to 120Hz (current value from head = 100)"},
      {false, pb::SET_RUNTIME_CONFIGURATION,
       "Send config msg to head to update runtime fan-speed to 120Hz (current value from head = "
       "100)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.save);
    head = New(log, kPoll, kResponse, 5s, clock);
    sink.Clear();
    identify();
    // The speed is only recorded here; the line is logged and the set request chosen when the next
    // GET_DATA is answered.
    head->SetDesiredFanSpeed(120, c.save);
    exchange(pb::GET_DATA, dataReply(id(pb::KVX, "KX0042")));
    EXPECT_TRUE(sink.Contains(std::string("msg=[f]") + c.line)) << sink.Lines().back();

    const pb::Message set = pollLater();
    // save picks SET_CONFIGURATION, otherwise SET_RUNTIME_CONFIGURATION.
    EXPECT_EQ(CommandName(set.command()), CommandName(c.set));
    EXPECT_EQ(set.config().fan_frequency(), 120u);
    // Only the fan frequency is sent; other configuration fields stay at zero.
    EXPECT_EQ(set.config().averaging_period(), 0u);
    ASSERT_TRUE(answer(plainReply(c.set)).Responded);
    // The set reply alone makes SpeedHz the requested 120, before the configuration is read back.
    EXPECT_EQ(head->Information().FanInfo.SpeedHz, 120u);

    // The configuration is read back; a head at the wanted speed ends the change.
    exchange(pb::GET_CONFIGURATION, configReply(120));
    EXPECT_TRUE(sink.Contains("msg=[f]Received Config from head with fan-speed = 120"));
    EXPECT_EQ(CommandName(pollLater().command()), "GET_DATA");
  }
}

TEST_F(SensorHeadTest, UnconfirmedFanSpeedIsReadBackAfterTheTimeout) {
  identify();
  head->SetDesiredFanSpeed(100, false);  // already the head's speed: nothing to send
  exchange(pb::GET_DATA, dataReply(id(pb::KVX, "KX0042")));  // 2 s since the request
  exchange(pb::GET_DATA, dataReply(id(pb::KVX, "KX0042")));  // 4 s
  exchange(pb::GET_DATA, dataReply(id(pb::KVX, "KX0042")));  // 6 s
  // About 6 s after the request, past the 5 s config-set time-out, the configuration is read back
  // although nothing was sent.
  exchange(pb::GET_CONFIGURATION, configReply(100));
  // The read-back at 100 Hz ends the request, so data polling continues even 10 s later.
  clock.Advance(10s);
  exchange(pb::GET_DATA, dataReply(id(pb::KVX, "KX0042")));
  EXPECT_EQ(CommandName(pollLater().command()), "GET_DATA");
}

TEST_F(SensorHeadTest, ReplyToAnotherCommandLeavesTheRequestOutstanding) {
  exchange(pb::GET_SENSOR_INFORMATION, infoReply(pb::KVX, "KX0042"));
  const pb::Message req = pollLater();
  ASSERT_EQ(CommandName(req.command()), "GET_CONFIGURATION");
  // A data reply to the GET_CONFIGURATION request is still applied to the information.
  const ResponseResult res = answer(dataReply(id(pb::KVX, "KX0042"), 7.0f));
  EXPECT_TRUE(res.Responded && res.Changed);
  EXPECT_EQ(head->Information().Values.at("pm25"), 7.0f);
  // The unanswered request is sent again at once, since only GET_DATA waits for the poll interval.
  EXPECT_EQ(CommandName(poll().command()), "GET_CONFIGURATION");  // no pacing: sent again now
}

// A caller's buffered reader is used as it is, so bytes after the frame stay for the next
// call; with a plain reader they go when the call ends.
TEST_F(SensorHeadTest, CallersBufferKeepsTheNextFrame) {
  for (const bool buffered : {true, false}) {
    SCOPED_TRACE(buffered);
    head = New(log, kPoll, kResponse, 5s, clock);
    framing::BufferedReader reader(line);
    platform::ByteReader& from = buffered ? static_cast<platform::ByteReader&>(reader) : line;
    ASSERT_EQ(CommandName(poll().command()), "GET_SENSOR_INFORMATION");
    // Both readers see the same two frames: a configuration reply, then the info reply that
    // answers the request.
    line.Put(configReply(90));  // not the answer
    line.Put(infoReply(pb::KVX, "KX0042"));
    EXPECT_TRUE(head->ProcessResponse(from).Responded);
    // The caller's BufferedReader keeps the second frame between calls; with the plain line the
    // driver's own buffer took it and it went when the first call ended.
    EXPECT_EQ(head->ProcessResponse(from).Responded, buffered);
    EXPECT_EQ(head->Information().Head.has_value(), buffered);
    // Drops leftovers so the next case starts with an empty line.
    line.pending.clear();
  }
}

TEST_F(SensorHeadTest, ZeroCalibration) {
  const struct {
    pb::SensorType type;
    bool complete;
  } cases[] = {{pb::KVX, true}, {pb::CUBIC_PM, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(pb::SensorType_Name(c.type));
    head = New(log, kPoll, kResponse, 5s, clock);
    identify(c.type);
    EXPECT_TRUE(head->ZeroCalibrate());
    // A second request while one is flagged is refused.
    EXPECT_FALSE(head->ZeroCalibrate());
    EXPECT_TRUE(head->ZeroCalibProgress().Flagged);
    exchange(pb::GET_DATA, dataReply(id(c.type, "KX0042")));
    EXPECT_FALSE(head->ZeroCalibProgress().Flagged);  // taken when the request was chosen
    exchange(pb::ZERO_CALIBRATE, plainReply(pb::ZERO_CALIBRATE));
    const ZeroCalibState first = head->ZeroCalibProgress();
    EXPECT_FALSE(first.Flagged);
    EXPECT_EQ(first.Complete, c.complete);
    EXPECT_FALSE(head->ZeroCalibProgress().Complete);  // reported once
    EXPECT_EQ(CommandName(pollLater().command()), "GET_DATA");
  }
}

TEST_F(SensorHeadTest, CancelDropsZeroCalibrationAndFanSpeed) {
  identify();
  EXPECT_TRUE(head->ZeroCalibrate());
  head->SetDesiredFanSpeed(150, true);
  // Cancelling before the next reply means neither ZERO_CALIBRATE nor a fan-speed set is chosen
  // after it.
  head->CancelAnyCalibration();
  EXPECT_FALSE(head->ZeroCalibProgress().Flagged);
  exchange(pb::GET_DATA, dataReply(id(pb::KVX, "KX0042")));
  EXPECT_EQ(CommandName(pollLater().command()), "GET_DATA");
}

TEST_F(SensorHeadTest, SpanWrite) {
  head->SetSpan("pm25", 2.0f);  // no calibration known yet: nothing
  identify();
  head->SetSpan("pm10", 2.0f);  // no user span record: nothing
  head->SetSpan("co2", 2.0f);   // no such channel: nothing
  exchange(pb::GET_DATA, dataReply(id(pb::KVX, "KX0042")));

  head->SetSpan("pm25", 1.25f);
  // The span write waits for the outstanding GET_DATA to be answered; the set request comes on the
  // poll after that.
  exchange(pb::GET_DATA, dataReply(id(pb::KVX, "KX0042")));
  const pb::Message set = pollLater();
  ASSERT_EQ(CommandName(set.command()), "SET_CALIBRATION_PARAM");
  const pb::Calibration& cal = set.calibration_param();
  // The written calibration carries the channels with an rh correction coefficient of zero, not
  // the 0.5 the head reported.
  EXPECT_EQ(cal.rh_correction_coefficient(), 0.0f);
  ASSERT_EQ(cal.channels_size(), 3);
  EXPECT_EQ(cal.channels(0).user().gain(), 1.25f);
  // The channel's offset is kept; only the user gain changes.
  EXPECT_EQ(cal.channels(0).user().offset(), 0.25f);
  EXPECT_FALSE(cal.channels(1).has_user());
  EXPECT_EQ(cal.channels(2).user().gain(), 9.0f);  // only the first record of the name
  ASSERT_TRUE(answer(plainReply(pb::SET_CALIBRATION_PARAM)).Responded);
  // After the write is acknowledged the calibration is read back before data polling resumes.
  exchange(pb::GET_CALIBRATION_PARAM, calibrationReply());
  EXPECT_EQ(CommandName(pollLater().command()), "GET_DATA");
}

TEST_F(SensorHeadTest, Pacing) {
  // A request that is not answered is sent again on every pass.
  const helpers::Result<bool> first = head->Poll(line);
  ASSERT_TRUE(first && *first);
  const auto waitStart = clock.Steady();
  EXPECT_FALSE(head->ProcessResponse(line).Responded);
  // An unanswered wait moves the fake steady clock by exactly the response time-out.
  EXPECT_EQ(clock.Steady() - waitStart, kResponse);
  EXPECT_EQ(CommandName(poll().command()), "GET_SENSOR_INFORMATION");
  EXPECT_EQ(CommandName(poll().command()), "GET_SENSOR_INFORMATION");
  // Three frames: the first Poll and two immediate resends, none waiting for the poll interval.
  EXPECT_EQ(line.frames.size(), 3u);

  // Not a reply: an echo of our own frame, a broken frame. The request stays outstanding.
  line.Put(infoReply(pb::KVX, "KX0042"), framing::DelimiterBase);
  EXPECT_FALSE(head->ProcessResponse(line).Responded);
  line.Put(infoReply(pb::KVX, "KX0042"));
  // Flipping one bit inside the frame must get it rejected.
  line.pending[9] ^= 0x01;
  EXPECT_FALSE(head->ProcessResponse(line).Responded);
  // Neither frame counted as a reply, so LastReceiveTime is still zero.
  EXPECT_TRUE(helpers::IsZero(head->LastReceiveTime()));
  line.pending.clear();

  identify();
  // GET_DATA waits for the poll interval since the last send.
  clock.Advance(kPoll);
  ASSERT_EQ(CommandName(poll().command()), "GET_DATA");
  EXPECT_FALSE(head->ProcessResponse(line).Responded);  // no reply: stays outstanding
  // The unanswered wait already used 500 ms, so 500 ms plus 1499 ms puts the clock 1 ms short of
  // the poll interval since the GET_DATA was sent.
  clock.Advance(kPoll - kResponse - 1ms);
  const std::size_t sent = line.frames.size();
  EXPECT_FALSE(*head->Poll(line));
  EXPECT_EQ(line.frames.size(), sent);
  clock.Advance(1ms);
  EXPECT_EQ(CommandName(poll().command()), "GET_DATA");
  ASSERT_TRUE(answer(dataReply(id(pb::KVX, "KX0042"))).Responded);
  // Once answered, nothing is due before the next poll interval, and with nothing outstanding
  // ProcessResponse returns without waiting.
  EXPECT_FALSE(*head->Poll(line));
  EXPECT_FALSE(head->ProcessResponse(line).Responded);  // nothing outstanding: no wait
}

TEST_F(SensorHeadTest, DebugLines) {
  // With c and C each direction gives a hex dump and a text line; the error reply adds one more
  // line.
  log.SetConditional("cC");
  const helpers::Result<bool> sent = head->Poll(line);
  ASSERT_TRUE(sent && *sent);
  pb::Message refused = plainReply(pb::GET_SENSOR_INFORMATION);
  refused.mutable_error()->set_reason("busy");
  ASSERT_TRUE(answer(refused).Responded);
  std::vector<std::string> got = sink.Messages();
  // Five lines: Tx dump, Sent text, Rx dump, Response text and the error reason.
  ASSERT_EQ(got.size(), 5u);
  // Only the start of the Rx dump is checked.
  EXPECT_EQ(got[2].rfind("level=debug msg=[c]COM Rx HVMsg frame GET_SENSOR_INFORMATION:\n"
                         "00000000  aa e2 01 0a 00 ",
                         0),
            0u)
      << got[2];
  // The Rx dump is taken out so the other lines can be compared whole.
  got.erase(got.begin() + 2);
  EXPECT_EQ(got, (std::vector<std::string>{
                     "level=debug msg=[c]COM Tx HVMsg frame GET_SENSOR_INFORMATION:\n"
                     "00000000  55 e2 00 02 00 40 39 08  02 7a 89 e3 26           |U....@9..z..&|",
                     "level=debug msg=[C]COM Sent: command: GET_SENSOR_INFORMATION",
                     "level=debug msg=[C]COM Response: command: GET_SENSOR_INFORMATION\n"
                     "error {\n  reason: \"busy\"\n}",
                     "level=debug msg=[c]Received error response: \"busy\"",
                 }));

  // i leaves the GET_DATA exchanges out.
  identify();
  // With i added, a GET_DATA exchange logs nothing under c or C.
  log.SetConditional("cCi");
  sink.Clear();
  exchange(pb::GET_DATA, dataReply(id(pb::KVX, "KX0042")));
  EXPECT_TRUE(sink.Lines().empty());
}

// A failed write is tried again after the poll interval, not on every pass.
TEST_F(SensorHeadTest, FailedSendWaitsForThePollInterval) {
  line.writeErr = helpers::Error::New("write /dev/ttymxc1: input/output error");
  const helpers::Result<bool> failed = head->Poll(line);
  ASSERT_FALSE(failed);
  // Poll hands back the writer's own error.
  EXPECT_EQ(failed.error(), line.writeErr);
  // Nothing went out, so nothing awaits a reply and ProcessResponse does not wait.
  EXPECT_FALSE(head->ProcessResponse(line).Responded);  // nothing went out: no wait
  // Ten passes 10 ms apart, 100 ms in all, stay inside the poll interval and write nothing.
  for (int pass = 0; pass < 10; ++pass) {
    clock.Advance(10ms);
    const helpers::Result<bool> quiet = head->Poll(line);
    ASSERT_TRUE(quiet);
    EXPECT_FALSE(*quiet);
  }
  // Only the first failed attempt reached the writer.
  EXPECT_EQ(line.writes, 1);
  clock.Advance(kPoll);
  // After the interval the send is tried again, and fails again.
  EXPECT_FALSE(head->Poll(line));
  EXPECT_EQ(line.writes, 2);

  line.writeErr = {};
  clock.Advance(kPoll);
  EXPECT_EQ(CommandName(poll().command()), "GET_SENSOR_INFORMATION");
  // Once a send succeeds, an unanswered request goes out on every pass again.
  EXPECT_EQ(CommandName(poll().command()), "GET_SENSOR_INFORMATION");  // back to every pass
}

// The lock is not held while writing, reading, logging or calling the fan-speed callback.
TEST_F(SensorHeadTest, CallsOutWithoutTheLock) {
  log.SetConditional("cCf");
  int probes = 0;
  auto probe = [&] {
    ++probes;
    expectUnlocked(*head);
  };
  line.onWrite = probe;
  line.onRead = probe;
  // A logger whose sink probes the lock, so every line the driver logs checks that mu_ is not held
  // while logging.
  logging::Logger probing{[&](std::string_view) { probe(); }, clock};
  probing.SetConditional("cCf");
  head = New(probing, kPoll, kResponse, 5s, clock);
  head->RegisterFanSpeedCallback([&](std::uint32_t) { probe(); });
  identify();
  // More than ten call-outs were probed during identification, so the check covered writes, reads,
  // logging and the callback.
  EXPECT_GT(probes, 10);
}

// The user interface sets span, fan speed and calibration while the main loop runs.
TEST_F(SensorHeadTest, SettersFromAnotherThread) {
  identify();
  std::atomic<bool> done{false};
  std::thread ui([&] {
    // The UI thread loops until the main loop ends, varying span, fan speed and save flag, asking
    // for zero calibrations and cancelling on every fifth pass.
    for (std::uint32_t i = 0; !done; ++i) {
      head->SetSpan("pm25", static_cast<float>(i % 7));
      head->SetDesiredFanSpeed(100 + i % 3, i % 2 == 0);
      (void)head->ZeroCalibrate();
      (void)head->ZeroCalibProgress();
      if (i % 5 == 0) {
        head->CancelAnyCalibration();
      }
      const SensorHeadInfo info = head->Information();
      (void)info.Values.size();
    }
  });
  // The main loop answers each request with a fitting reply, so every request is answered whatever
  // the setters led to.
  for (int pass = 0; pass < 300; ++pass) {
    clock.Advance(kPoll);
    const helpers::Result<bool> sent = head->Poll(line);
    ASSERT_TRUE(sent && *sent);
    const pb::Message req = requestOf(line.frames.back());
    pb::Message reply;
    switch (req.command()) {
      case pb::GET_DATA:
        reply = dataReply(id(pb::KVX, "KX0042"));
        break;
      case pb::GET_CONFIGURATION:
        reply = configReply(100);
        break;
      case pb::GET_CALIBRATION_PARAM:
        reply = calibrationReply();
        break;
      default:
        reply = plainReply(req.command());
    }
    ASSERT_TRUE(answer(reply).Responded);
  }
  done = true;
  ui.join();
}

TEST(SensorHeadTexts, Names) {
  EXPECT_EQ(CommandName(pb::SET_RUNTIME_CONFIGURATION), "SET_RUNTIME_CONFIGURATION");
  // A command number outside the schema is printed as its number.
  EXPECT_EQ(CommandName(static_cast<pb::Command>(42)), "42");
  // The error text is checked exactly as defined.
  EXPECT_EQ(ErrPayloadTooLarge.Message(), "payload to large for framing");
}

}  // namespace
}  // namespace hvmsg
