#include "internal/sensor/protocol/hvmv5/hvmv5.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal/testsupport/fakeClock.hpp"
#include "internal/vorrel/protocols/sensorhead/replies.hpp"

namespace hvmv5 {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace sh = sensorhead;

// Collects the lines written for the enabled debug letters as "[x]message".
class recordingLogger final : public dbg::Logger {
 public:
  explicit recordingLogger(std::string letters = "") : letters_(std::move(letters)) {}
  bool Enabled(dbg::Severity) const override { return false; }
  std::vector<std::string> lines;
  std::function<void()> onWrite;  // runs before a line is recorded

 protected:
  char FirstEnabledLetter(std::string_view letters) const override {
    for (const char c : letters) {
      if (letters_.find(c) != std::string::npos) return c;
    }
    return 0;
  }
  void Write(dbg::Severity, std::string_view msg) override {
    if (onWrite) onWrite();
    lines.emplace_back(msg);
  }
  [[noreturn]] void Terminate(dbg::Severity, std::string_view) override { std::abort(); }

 private:
  std::string letters_;
};

class fakeWriter final : public platform::ByteWriter {
 public:
  platform::IOResult Write(std::span<const std::uint8_t> data) override {
    ++attempts;
    if (onWrite) onWrite();
    if (fail) return {0, helpers::Error::New("broken pipe")};
    frames.emplace_back(data.begin(), data.end());
    return {data.size(), {}};
  }
  std::vector<Bytes> frames;
  int attempts = 0;
  bool fail = false;
  std::function<void()> onWrite;
};

class fakeReader final : public platform::ByteReader {
 public:
  platform::IOResult Read(std::span<std::uint8_t> buf) override {
    if (onRead) onRead();
    if (pending.empty()) return {0, platform::ErrEOF};
    const std::size_t n = std::min(buf.size(), pending.size());
    std::copy_n(pending.begin(), n, buf.begin());
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
    return {n, {}};
  }
  void push(const Bytes& b) { pending.insert(pending.end(), b.begin(), b.end()); }
  std::deque<std::uint8_t> pending;
  std::function<void()> onRead;
};

float floatAt(const Bytes& b, std::size_t offset) {
  float f = 0;
  std::memcpy(&f, b.data() + offset, sizeof f);  // little-endian host
  return f;
}

// A legacy head that answers every command.
struct simulatedHead {
  std::string name = "NO2";
  std::uint8_t numSensors = 1;
  std::vector<std::pair<std::string_view, std::uint8_t>> channels;  // its property list
  std::vector<std::string> dataChannels;  // the channels its data replies name
  sh::Parameters params{.H0 = 3, .Gain = 1.25f};
  float concentration = 1.5f;
  bool silent = false;
  bool answerInfo = true;

  Bytes operator()(const Bytes& frame) {
    if (silent) return {};
    if (frame.size() == sh::ParameterPacketSize) {  // the set-parameter packet
      params.Gain = floatAt(frame, 45);
      return {};
    }
    switch (frame[1]) {
      case 0xE1:
        return sh::EncodeProtocolList(Bytes{0});
      case 0xFB:
        return answerInfo ? sh::EncodeInfoReply(23, 2, name, numSensors) : Bytes{};
      case 0xF9:
        return sh::EncodePropertyReply(channels);
      case 0x18:
        return sh::EncodeParametersReply(params);
      case 0x19:
        return sh::EncodeStandardReply(0x19);
      case 0x12:
        return sh::EncodeZeroCalibrationReply(0, 0x04);
      case 0x1A: {
        if (dataChannels.empty()) return sh::EncodeDataReply(concentration, 0, 0x01);
        Bytes out;
        float v = concentration;
        for (const auto& ch : dataChannels) {
          const Bytes p = sh::EncodeChannelDataReply(v, ch);
          out.insert(out.end(), p.begin(), p.end());
          v += 1;
        }
        return out;
      }
    }
    return {};
  }
};

class Driver : public ::testing::Test {
 protected:
  void SetUp() override { make(); }

  void make() {
    head = std::make_unique<SensorHead>(logger, config, clock);
    start = clock.Steady();
  }

  // One main-loop pass: Poll, the head answers what was sent, ProcessResponse, 10 ms on.
  SensorHead::ResponseResult pass() {
    const std::size_t before = writer.frames.size();
    last = head->Poll(writer);
    for (std::size_t i = before; i < writer.frames.size(); ++i) {
      sent.push_back({ms(), writer.frames[i]});
      reader.push(sim(writer.frames[i]));
    }
    const auto r = head->ProcessResponse(reader);
    clock.Advance(10ms);
    return r;
  }
  void runFor(std::chrono::milliseconds d) {
    const auto end = clock.Steady() + d;
    while (clock.Steady() < end) pass();
  }
  // Runs until n more frames went out.
  void runFrames(std::size_t n) {
    const std::size_t want = sent.size() + n;
    for (int i = 0; i < 100000 && sent.size() < want; ++i) pass();
    ASSERT_GE(sent.size(), want);
  }
  long long ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.Steady() - start).count();
  }
  // The command code of each frame sent; 0x55 for the set-parameter packet.
  std::vector<int> codes() const {
    std::vector<int> out;
    for (const auto& [t, f] : sent) out.push_back(f.size() == 4 ? f[1] : f[0]);
    return out;
  }
  std::vector<long long> times() const {
    std::vector<long long> out;
    for (const auto& [t, f] : sent) out.push_back(t);
    return out;
  }

  testsupport::FakeClock clock;
  recordingLogger logger;
  fakeWriter writer;
  fakeReader reader;
  tpconfig::SensorConfig config;
  simulatedHead sim;
  std::unique_ptr<SensorHead> head;
  platform::SteadyTime start;
  std::vector<std::pair<long long, Bytes>> sent;
  SensorHead::PollResult last;
};

TEST_F(Driver, Intervals) {
  const struct {
    helpers::Duration timeout;
    int freq;
    helpers::Duration poll;
    helpers::Duration identify;
  } cases[] = {
      {1s, 5, 1s, 5s},
      {1s, 1, 1s, 2s},
      {1s, 1, 200ms, 2s},
      {3s, 2, 2500ms, 6s},
      {1s, -5, 4s, 8s},
      {std::chrono::hours(1'000'000), std::numeric_limits<int>::max(), 1s,
       helpers::Duration::max()},
  };
  for (const auto& c : cases) {
    config.ResponseTimeout = c.timeout;
    config.HVMv5IdentifyRequestFreq = c.freq;
    config.PollInterval = c.poll;
    const SensorHead h(logger, config, clock);
    EXPECT_EQ(h.IdentifyRequestInterval(), c.identify) << c.freq;
    EXPECT_EQ(h.ResponseTimeout(), c.timeout);
    EXPECT_EQ(h.PollInterval(), c.poll);
  }
}

// The longest response time-out: the head is still identified and polled; only the
// re-identification, whose interval saturates too, never comes.
TEST_F(Driver, LongestResponseTimeoutStillConnectsAndPolls) {
  config.ResponseTimeout = helpers::Duration::max();
  make();
  runFor(7500ms);
  EXPECT_EQ(codes(), (std::vector<int>{0xE1, 0xFB, 0x18, 0x1A, 0x1A, 0x1A, 0x1A, 0x1A}));
  EXPECT_EQ(times(), (std::vector<long long>{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000}));
  const SensorHeadInfo info = head->Information();
  EXPECT_EQ(info.ProductType, "NO2");
  EXPECT_EQ(info.ConcUpdateTime, clock.Now() - 500ms);  // the 7 s reply
}

TEST_F(Driver, SilentHeadIsAskedAlternatelyForProtocolsAndIdentity) {
  sim.silent = true;
  runFor(4500ms);
  EXPECT_EQ(codes(), (std::vector<int>{0xE1, 0xFB, 0xE1, 0xFB, 0xE1}));
  EXPECT_EQ(times(), (std::vector<long long>{0, 1000, 2000, 3000, 4000}));
  EXPECT_EQ(writer.frames[0], (Bytes{0x55, 0xE1, 0x00, 0xCA}));
  EXPECT_EQ(writer.frames[1], (Bytes{0x55, 0xFB, 0x00, 0xB0}));
  EXPECT_TRUE(helpers::IsZero(head->LastReceiveTime()));
}

TEST_F(Driver, OneChannelHead) {
  runFor(7500ms);
  // No 0xF9: the channel is named after the head. The re-identification at 6 s matches.
  EXPECT_EQ(codes(), (std::vector<int>{0xE1, 0xFB, 0x18, 0x1A, 0x1A, 0x1A, 0xFB, 0x1A}));
  EXPECT_EQ(times(), (std::vector<long long>{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000}));
  const SensorHeadInfo info = head->Information();
  EXPECT_EQ(info.ProductType, "NO2");
  EXPECT_EQ(info.Version, "2.3");
  EXPECT_EQ(info.DecimalPoints, 2);
  EXPECT_EQ(info.NumChannels, 1);
  EXPECT_EQ(info.SupportedProtocols, std::vector<sh::Protocol>{sh::Protocol::HVMv5});
  ASSERT_EQ(info.Channels.size(), 1u);
  const ChannelData& ch = info.Channels.at("NO2");
  EXPECT_EQ(ch.Concentration, 1.5f);
  EXPECT_EQ(ch.Span, 1.25f);
  EXPECT_EQ(ch.DecimalPoints, 2);
  EXPECT_EQ(ch.Status.String(), "w");
  ASSERT_TRUE(info.Parameters);
  EXPECT_EQ(*info.Parameters, sim.params);
  EXPECT_EQ(info.ConcUpdateTime, clock.Now() - 500ms);  // the 7 s reply
  EXPECT_EQ(head->LastReceiveTime(), clock.Now() - 500ms);
}

TEST_F(Driver, MatchingReidentificationStaysPendingUntilTheTimeout) {
  config.PollInterval = 200ms;  // identify interval max(5 × 1 s, 2 × 1 s) = 5 s
  make();
  runFor(5300ms);
  // E1, FB at 0.2 s, 18 at 0.4 s, then data every 0.2 s until FB at 5.2 s.
  ASSERT_EQ(codes().back(), 0xFB);
  EXPECT_EQ(times().back(), 5200);
  const auto before = head->Information();
  // The reply to that 0xFB was decoded but changed nothing.
  const std::size_t sentBefore = sent.size();
  runFor(890ms);  // up to 6.19 s
  EXPECT_EQ(sent.size(), sentBefore);
  runFor(20ms);
  ASSERT_EQ(sent.size(), sentBefore + 1);
  EXPECT_EQ(codes().back(), 0x1A);
  EXPECT_EQ(times().back(), 6200);
  const auto after = head->Information();
  EXPECT_EQ(after.Channels.size(), 1u);
  EXPECT_EQ(after.ProductType, before.ProductType);
}

TEST_F(Driver, ReidentificationReplyReportsNoChange) {
  runFor(5500ms);
  sim.concentration = 9;
  // The 0xFB at 6 s: its reply is decoded (responded) and changes nothing.
  clock.Advance(500ms);
  EXPECT_TRUE(head->Poll(writer).sent);
  EXPECT_EQ(writer.frames.back()[1], 0xFB);
  reader.push(sim(writer.frames.back()));
  const auto r = head->ProcessResponse(reader);
  EXPECT_TRUE(r.responded);
  EXPECT_FALSE(r.changed);
}

TEST_F(Driver, TwoChannelHeadWithThreeNamesInItsPropertyList) {
  sim.name = "MULTI";
  sim.numSensors = 2;
  sim.channels = {{"NO2", 2}, {"O3", 3}, {"CO", 1}};
  sim.dataChannels = {"NO2", "O3"};
  runFor(4500ms);
  EXPECT_EQ(codes(), (std::vector<int>{0xE1, 0xFB, 0xF9, 0x18, 0x1A}));
  const SensorHeadInfo info = head->Information();
  EXPECT_EQ(info.ProductType, "MULTI");
  EXPECT_EQ(info.NumChannels, 2);
  EXPECT_EQ(info.DecimalPoints, 2);  // the first channel's
  ASSERT_EQ(info.Channels.size(), 2u);
  EXPECT_EQ(info.Channels.at("NO2").DecimalPoints, 2);
  EXPECT_EQ(info.Channels.at("O3").DecimalPoints, 1);
  EXPECT_EQ(info.Channels.at("NO2").Concentration, 1.5f);
  EXPECT_EQ(info.Channels.at("O3").Concentration, 2.5f);
  EXPECT_EQ(info.Channels.at("O3").Span, 1.25f);
}

TEST_F(Driver, DataReplyInPiecesWaitsForTheRest) {
  sim.name = "MULTI";
  sim.numSensors = 2;
  sim.channels = {{"NO2", 2}, {"O3", 3}};
  runFor(3500ms);  // E1, FB, F9, 18
  sim.silent = true;
  clock.Advance(500ms);
  EXPECT_TRUE(head->Poll(writer).sent);
  EXPECT_EQ(writer.frames.back()[1], 0x1A);
  const Bytes a = sh::EncodeChannelDataReply(4, "O3");
  const Bytes b = sh::EncodeChannelDataReply(5, "NO2");
  reader.push(Bytes(a.begin(), a.begin() + 7));
  EXPECT_FALSE(head->ProcessResponse(reader).responded);
  reader.push(Bytes(a.begin() + 7, a.end()));
  EXPECT_FALSE(head->ProcessResponse(reader).responded);  // one channel of two
  reader.push(b);
  const auto r = head->ProcessResponse(reader);
  EXPECT_TRUE(r.responded);
  EXPECT_TRUE(r.changed);
  const auto info = head->Information();
  EXPECT_EQ(info.Channels.at("O3").Concentration, 4.0f);
  EXPECT_EQ(info.Channels.at("NO2").Concentration, 5.0f);
  EXPECT_EQ(info.ConcUpdateTime, clock.Now());
}

TEST_F(Driver, StatusOnlyReplyCompletesTheExchange) {
  config.PollInterval = 200ms;  // shorter than the 1 s response timeout
  make();
  runFor(700ms);  // E1, FB, 18, then 1A at 0.6 s with a concentration
  const auto concTime = head->Information().ConcUpdateTime;
  sim.silent = true;
  clock.Advance(100ms);
  ASSERT_TRUE(head->Poll(writer).sent);
  ASSERT_EQ(writer.frames.back()[1], 0x1A);
  // A heater report alone: no concentration, but a status (warming up, failed).
  reader.push(sh::EncodeStatusReport(sh::SensorDataReply::SRBReport, 0x01, 0x01));
  const auto r = head->ProcessResponse(reader);
  EXPECT_TRUE(r.responded);
  EXPECT_TRUE(r.changed);
  const auto info = head->Information();
  EXPECT_EQ(info.Channels.at("NO2").Status.String(), "fw");
  EXPECT_EQ(info.ConcUpdateTime, concTime);  // no new concentration
  EXPECT_EQ(info.InfoUpdateTime, clock.Now());
  // Not pending any more: the next request goes out a poll interval after the last, long
  // before the response timeout.
  clock.Advance(200ms);
  EXPECT_TRUE(head->Poll(writer).sent);
  EXPECT_EQ(writer.frames.back()[1], 0x1A);
}

TEST_F(Driver, UnknownChannelLeavesTheExchangeToTimeOut) {
  sim.name = "MULTI";
  sim.numSensors = 2;
  sim.channels = {{"NO2", 2}, {"O3", 3}};
  sim.dataChannels = {"NO2", "SO2"};
  runFor(5500ms);
  // The data replies never decode, so each request waits for the response timeout.
  EXPECT_EQ(codes(), (std::vector<int>{0xE1, 0xFB, 0xF9, 0x18, 0x1A, 0x1A}));
  EXPECT_EQ(head->Information().Channels.at("NO2").Concentration, 0.0f);
  EXPECT_TRUE(helpers::IsZero(head->Information().ConcUpdateTime));
}

TEST_F(Driver, SetSpan) {
  runFor(1500ms);  // identified, parameters not read yet
  head->SetSpan("NO2", 2.0f);
  EXPECT_FALSE(head->Information().Parameters);
  runFor(1000ms);  // the parameter read at 2 s
  EXPECT_EQ(codes().back(), 0x18);
  EXPECT_EQ(head->Information().Channels.at("NO2").Span, 1.25f);

  head->SetSpan("ignored", 2.0f);
  EXPECT_EQ(head->Information().Parameters->Gain, 2.0f);
  const std::size_t before = sent.size();
  runFrames(3);
  const std::vector<int> all = codes();
  const std::vector<int> next(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  EXPECT_EQ(next, (std::vector<int>{0x19, 0x55, 0x18}));
  const Bytes& packet = sent[before + 1].second;
  ASSERT_EQ(packet.size(), 50u);
  EXPECT_EQ(floatAt(packet, 45), 2.0f);
  EXPECT_EQ(floatAt(packet, 25), 3.0f);                       // H0 as read from the head
  EXPECT_EQ(sent[before + 1].first, sent[before + 2].first);  // the read-back goes out at once
  runFor(20ms);
  EXPECT_EQ(head->Information().Channels.at("NO2").Span, 2.0f);
}

TEST_F(Driver, ZeroCalibrationGoesAheadOfData) {
  runFor(3500ms);
  EXPECT_TRUE(head->ZeroCalibrate());
  EXPECT_FALSE(head->ZeroCalibrate());
  EXPECT_EQ(head->ZeroCalibProgress().inProgress, false);
  EXPECT_EQ(head->ZeroCalibProgress().complete, false);
  const std::size_t before = sent.size();
  pass();  // not waiting for a reply, so it goes out at once
  ASSERT_EQ(sent.size(), before + 1);
  EXPECT_EQ(sent.back().second, (Bytes{0x55, 0x12, 0x00, 0x99}));
  EXPECT_TRUE(head->Information().Channels.at("NO2").Status.IsZeroCalibration);
  runFor(1000ms);
  EXPECT_EQ(codes().back(), 0x1A);  // one poll interval after the 0x12
  EXPECT_EQ(sent.back().first - sent[before].first, 1000);
  EXPECT_TRUE(head->ZeroCalibrate());  // the earlier request went out
  head->CancelAnyCalibration();
  runFor(1000ms);
  EXPECT_EQ(codes().back(), 0x1A);
}

TEST_F(Driver, FailedWriteWaitsForThePollInterval) {
  config.ResponseTimeout = 3s;
  make();
  writer.fail = true;
  EXPECT_TRUE(head->ZeroCalibrate());
  pass();
  EXPECT_FALSE(last.sent);
  EXPECT_EQ(last.err.Message(), "broken pipe");
  runFor(980ms);
  EXPECT_EQ(writer.attempts, 1);  // no retry on every pass
  EXPECT_FALSE(last.err);
  runFor(20ms);
  EXPECT_EQ(writer.attempts, 2);
  EXPECT_EQ(last.err.Message(), "broken pipe");

  // No reply is awaited after a failure (the response timeout is 3 s): once the line
  // works, the zero calibration that could not be sent goes out one poll interval after
  // the last attempt. Its reply changes nothing (no channel yet), so the next command
  // waits for the response timeout.
  writer.fail = false;
  runFor(1000ms);
  ASSERT_EQ(codes(), (std::vector<int>{0x12}));
  EXPECT_EQ(times(), (std::vector<long long>{2000}));
  runFor(3000ms);
  EXPECT_EQ(codes(), (std::vector<int>{0x12, 0xE1}));
  EXPECT_EQ(times(), (std::vector<long long>{2000, 5000}));
}

TEST_F(Driver, FailedSetPacketIsRetried) {
  runFor(2500ms);  // parameters read
  head->SetSpan("NO2", 3.0f);
  pass();  // 0x19 and its acknowledgement
  EXPECT_EQ(codes().back(), 0x19);
  writer.fail = true;
  pass();
  EXPECT_FALSE(last.sent);
  EXPECT_EQ(last.err.Message(), "setting head parameters broken pipe");
  writer.fail = false;
  const std::size_t before = sent.size();
  runFor(990ms);
  EXPECT_EQ(sent.size(), before);
  runFrames(2);
  EXPECT_EQ(codes().size(), before + 2);
  EXPECT_EQ(codes()[before], 0x55);
  EXPECT_EQ(codes()[before + 1], 0x18);
}

TEST_F(Driver, ProcessResponseWithoutExchangeOrBytes) {
  reader.push(sh::EncodeInfoReply(23, 2, "NO2", 1));
  EXPECT_FALSE(head->ProcessResponse(reader).responded);  // nothing sent yet
  EXPECT_EQ(reader.pending.size(), 15u);
  reader.pending.clear();
  sim.silent = true;
  pass();
  EXPECT_FALSE(head->ProcessResponse(reader).responded);  // nothing arrived
  EXPECT_TRUE(helpers::IsZero(head->LastReceiveTime()));
  reader.push(Bytes{0x00, 0x01});  // no start byte
  EXPECT_FALSE(head->ProcessResponse(reader).responded);
  EXPECT_EQ(head->LastReceiveTime(), clock.Now());
}

TEST_F(Driver, InformationIsACopy) {
  runFor(2500ms);
  SensorHeadInfo copy = head->Information();
  copy.Channels.clear();
  copy.Parameters->Gain = 7;
  EXPECT_EQ(head->Information().Channels.size(), 1u);
  EXPECT_EQ(head->Information().Parameters->Gain, 1.25f);
}

TEST_F(Driver, DebugLines) {
  recordingLogger debug("cfzi");
  head = std::make_unique<SensorHead>(debug, config, clock);
  sim.name = "MULTI";
  sim.numSensors = 2;
  sim.channels = {{"NO2", 2}, {"O3", 3}};
  sim.dataChannels = {"NO2", "O3"};
  runFor(3500ms);
  head->ZeroCalibrate();
  pass();
  const std::vector<std::string> want = {
      "[c]COM Tx HVMv5 frame:",  // identify commands without the dump (letter i)
      "[c]COM Rx HVMv5 frame:\n"
      "00000000  aa e1 01 00 74                                    |....t|\n",
      "[c]COM Tx HVMv5 frame:",
      "[c]COM Rx HVMv5 frame:\n" +
          std::string(
              "00000000  aa fb 17 02 05 4d 55 4c  54 49 00 00 02 00 b0     |.....MULTI.....|\n"),
      "[c]COM Tx HVMv5 frame:\n"
      "00000000  55 f9 00 b2                                       |U...|\n",
  };
  ASSERT_GE(debug.lines.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(debug.lines[i], want[i]) << i;
  const auto has = [&](std::string_view prefix) {
    return std::count_if(debug.lines.begin(), debug.lines.end(),
                         [&](const std::string& l) { return l.starts_with(prefix); });
  };
  EXPECT_EQ(has("[c]Received channel info: {numSensors: '2', data: '[{sensorName: \"NO2\" "
                "decimalPoints : '2' } {sensorName: \"O3\" decimalPoints : '1' }]'}"),
            1);
  EXPECT_EQ(has("[f]read span value:  1.25"), 2);
  EXPECT_EQ(has("[f]info params: {0 0 0 0 0 0 3 0 0 0 0 1.25}"), 1);
  EXPECT_EQ(has("[z]Zero calibrate data: Status1:0 Status2:4"), 1);
  EXPECT_EQ(has("[c]decode error:"), 0);

  // Bytes after a reply are reported, and the letter C stands in for c.
  recordingLogger onlyC("C");
  head = std::make_unique<SensorHead>(onlyC, config, clock);
  sim = simulatedHead{};
  sim.silent = true;
  pass();
  reader.push(sh::EncodeProtocolList(Bytes{1}));
  pass();
  pass();
  Bytes info = sh::EncodeInfoReply(23, 2, "NO2", 1);
  info.push_back(0x01);
  reader.push(info);
  clock.Advance(1s);
  pass();
  EXPECT_EQ(onlyC.lines, std::vector<std::string>{"[C]decode error: short write"});
  EXPECT_EQ(head->Information().SupportedProtocols, std::vector<sh::Protocol>{sh::Protocol::HVMsg});
}

TEST_F(Driver, SetRequestAndSetPacketLines) {
  recordingLogger debug("C");
  head = std::make_unique<SensorHead>(debug, config, clock);
  runFor(2500ms);
  head->SetSpan("NO2", 2);
  runFrames(3);
  EXPECT_EQ(debug.lines, (std::vector<std::string>{"[C]sending set parameter request",
                                                   "[C]sending set parameters",
                                                   "[C]sending get parameters command"}));
}

// The driver's lock is free whenever it writes to the line, reads from it or logs, and
// the calls of another thread run while the main loop polls.
TEST_F(Driver, LockIsNotHeldDuringInputOutputAndLogging) {
  recordingLogger debug("cfzC");
  head = std::make_unique<SensorHead>(debug, config, clock);
  int blocked = 0;
  int probes = 0;
  // A probe that finds the lock taken keeps its future, whose end would wait for the lock.
  std::vector<std::future<helpers::Time>> stuck;
  const auto probe = [&] {
    if (blocked > 0) return;
    ++probes;
    auto f = std::async(std::launch::async, [&] { return head->LastReceiveTime(); });
    if (f.wait_for(2s) != std::future_status::ready) {
      ++blocked;
      stuck.push_back(std::move(f));
    }
  };
  writer.onWrite = probe;
  reader.onRead = probe;
  debug.onWrite = probe;
  head->ZeroCalibrate();
  runFor(4000ms);
  head->SetSpan("NO2", 4);
  runFor(100ms);
  EXPECT_EQ(blocked, 0);
  EXPECT_GT(probes, 300);
  EXPECT_EQ(head->Information().Channels.at("NO2").Span, 4.0f);
}

TEST_F(Driver, CallsFromAnotherThread) {
  std::atomic<bool> done{false};
  std::thread ui([&] {
    for (int i = 0; !done; ++i) {
      head->SetSpan("NO2", static_cast<float>(i % 7));
      if (i % 3 == 0) head->ZeroCalibrate();
      if (i % 5 == 0) head->CancelAnyCalibration();
      const auto info = head->Information();
      (void)info.Channels.size();
      (void)head->LastReceiveTime();
      std::this_thread::yield();
    }
  });
  runFor(20s);
  done = true;
  ui.join();
  // The calibration requests jump the queue for as long as they come; once they stop, the
  // driver goes on from where it was and the head is identified and polled.
  runFor(10s);
  const SensorHeadInfo info = head->Information();
  EXPECT_EQ(info.ProductType, "NO2");
  ASSERT_EQ(info.Channels.size(), 1u);
  EXPECT_EQ(info.Channels.at("NO2").Concentration, sim.concentration);
}

}  // namespace
}  // namespace hvmv5
