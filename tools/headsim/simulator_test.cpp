/*
 * Runs the simulator end to end through its pseudo-terminal, with the test standing in for the
 * base unit. Two profiles build the heads: a gas head with three constant channels and a particle
 * head that serves both protocols and has four channels. Port opens the slave side the way a
 * serial driver would and reads with deadlines, so a missing reply shows up as an empty read
 * rather than a hang. Each test drives requests through Port and then checks the bytes, their
 * timing, the simulator's request log, and the files the simulator creates and removes.
 */
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "internal/sensor/protocol/hvmsg/proto/message.pb.h"
#include "internal/testsupport/testsupport.hpp"
#include "tools/headsim/checksum.hpp"
#include "tools/headsim/simulator.hpp"

namespace headsim {
namespace {

namespace pb = halvorn::sensorhead;
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

Profile servedPmHead() {
  Profile p;
  p.Protocols = {Protocol::Legacy, Protocol::Framed};
  p.Id.ProductType = SensorType::CUBIC_PM;
  p.Id.Serial = "PM-1";
  p.Id.Name = "PM head";
  p.Id.Minor = 4;
  p.Id.LegacyVersion = 4;
  p.Id.LegacyName = "PM";
  p.SwapId = DefaultSwapIdentity(p.Id);
  // Four channels in this order; the wrong-reply case below expects four 15-byte data packets, one
  // per channel.
  for (auto name : {"PM1", "PM2.5", "PM4", "PM10"}) {
    Channel c;
    c.RawName = name;
    c.DisplayName = name;
    c.Type = ChannelType::PM;
    c.Unit = SensorUnit::MG_M3;
    c.DecimalPlaces = 3;
    c.Source = ValueSource::Constant(0.012);
    p.Channels.push_back(c);
  }
  p.Fan = {true, 100, true};
  return p;
}

Profile servedGasHead() {
  Profile p;
  p.Id.LegacyVersion = 23;
  p.Id.LegacyName = "GAS3";
  for (auto name : {"CO2", "CO", "NO2"}) {
    Channel c;
    c.RawName = name;
    c.Source = ValueSource::Constant(1.0);
    p.Channels.push_back(c);
  }
  return p;
}

// Wraps a bare command message in a framed-protocol packet, so framed requests can be sent like
// legacy ones.
Bytes frameOf(pb::Command cmd) {
  pb::Message m;
  m.set_command(cmd);
  const std::string s = m.SerializeAsString();
  return MarshalFrame(kCommandStart, 0,
                      std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

// The base unit's end of the line: the terminal's slave side, opened as a serial port is.
class Port {
 public:
  explicit Port(const std::string& path) {
    // O_NONBLOCK keeps the open and every read from waiting on the terminal, and O_NOCTTY keeps
    // the terminal from becoming the test's controlling terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd_, 0) << path;
    termios t{};
    // Raw mode stops the line discipline from echoing or translating bytes, which would corrupt
    // the binary packets in both directions.
    if (fd_ >= 0 && ::tcgetattr(fd_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(fd_, TCSANOW, &t);
    }
  }
  ~Port() {
    if (fd_ >= 0) ::close(fd_);
  }
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  void Send(const Bytes& b) {
    // A short write fails the test here instead of leaving a partial request for the head to wait
    // on.
    ASSERT_EQ(::write(fd_, b.data(), b.size()), static_cast<ssize_t>(b.size()));
  }

  struct Chunk {
    steady::time_point at;
    Bytes bytes;
  };
  // Reads until n bytes came or the time is up; each read is kept as a chunk.
  std::vector<Chunk> ReadChunks(std::size_t n, std::chrono::milliseconds timeout = 3000ms) {
    std::vector<Chunk> chunks;
    std::size_t total = 0;
    const auto end = steady::now() + timeout;
    while (total < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - steady::now());
      if (left <= 0ms) break;
      pollfd p{fd_, POLLIN, 0};
      // A poll time-out or interruption goes back to the top, where the deadline check ends the
      // loop.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      std::uint8_t buf[512];
      // The read asks for at most the bytes still missing, so bytes of a later reply stay in the
      // terminal for the next call. A failed non-blocking read adds nothing and the loop polls
      // again.
      const ssize_t r = ::read(fd_, buf, std::min(sizeof buf, n - total));
      if (r > 0) {
        chunks.push_back({steady::now(), Bytes(buf, buf + r)});
        total += static_cast<std::size_t>(r);
      }
    }
    return chunks;
  }
  Bytes Read(std::size_t n, std::chrono::milliseconds timeout = 3000ms) {
    Bytes out;
    for (auto& c : ReadChunks(n, timeout)) out.insert(out.end(), c.bytes.begin(), c.bytes.end());
    return out;
  }
  Bytes Ask(const Bytes& request, std::size_t n) {
    Send(request);
    return Read(n);
  }
  // A whole frame from the head.
  Bytes ReadFrame() {
    // A short header, for example after a silent head, is returned as it is, so the caller's scan
    // reports the frame as incomplete.
    Bytes f = Read(kFrameHeaderSize);
    if (f.size() < kFrameHeaderSize) return f;
    // The rest is the little-endian length taken from header bytes 3 and 4, plus four more bytes.
    const Bytes rest = Read(static_cast<std::size_t>(f[3] | (f[4] << 8)) + 4);
    f.insert(f.end(), rest.begin(), rest.end());
    return f;
  }

 private:
  int fd_ = -1;
};

pb::Message messageOf(const Bytes& frame) {
  // A frame that does not scan as complete, or whose payload does not parse, fails the test, and
  // an empty message is returned.
  FrameScan scan = ScanFrame(frame);
  EXPECT_EQ(scan.Status, ScanStatus::Complete);
  pb::Message m;
  EXPECT_TRUE(
      m.ParseFromArray(scan.Value.Payload.data(), static_cast<int>(scan.Value.Payload.size())));
  return m;
}

std::vector<std::string> commands(const Simulator& sim) {
  std::vector<std::string> out;
  // Each entry becomes "protocol command", for example "legacy SensorInformation".
  for (const auto& r : sim.Log()) out.push_back(std::string(String(r.Via)) + " " + r.Command);
  return out;
}

std::unique_ptr<Simulator> start(Profile p, Options o = {}) {
  auto s = Simulator::Start(std::move(p), std::move(o));
  EXPECT_TRUE(s) << s.error().Message();
  // On failure the error is already recorded, so callers only need ASSERT_TRUE on the pointer.
  return s ? std::move(*s) : nullptr;
}

TEST(Simulator, LegacyExchanges) {
  auto sim = start(servedGasHead());
  ASSERT_TRUE(sim);
  EXPECT_TRUE(sim->SlavePath().starts_with("/dev/pts/")) << sim->SlavePath();
  Port port(sim->SlavePath());
  EXPECT_EQ(port.Ask(CommandPacket(kSupportedProtocolRequest), 5),
            (Bytes{0xAA, 0xE1, 0x01, 0x00, 0x74}));
  EXPECT_EQ(port.Ask(CommandPacket(kSensorInformation), 15),
            StandardPacket(kSensorInformation, InformationPayload(23, 0, "GAS3", 3)));
  // 45 bytes are three 15-byte data packets, one per channel in profile order.
  Bytes data = port.Ask(CommandPacket(kDataRequest), 45);
  ASSERT_EQ(data.size(), 45u);
  const char* names[] = {"CO2", "CO", "NO2"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Bytes(data.begin() + 15 * i, data.begin() + 15 * (i + 1)),
              StandardPacket(kDataReply, MultiDataPayload(1.0f, names[i], 0, 0)));
  }
  // The log holds the head's own command names, which need not match the request constants, for
  // example kDataRequest appears as DataRequestVIReport.
  EXPECT_EQ(commands(*sim),
            (std::vector<std::string>{"legacy SupportedProtocolRequest", "legacy SensorInformation",
                                      "legacy DataRequestVIReport"}));
  sim->ClearLog();
  EXPECT_TRUE(sim->Log().empty());
}

TEST(Simulator, FramedExchangeAndReopenedPort) {
  auto sim = start(servedPmHead());
  ASSERT_TRUE(sim);
  {
    Port port(sim->SlavePath());
    port.Send(frameOf(pb::GET_SENSOR_INFORMATION));
    pb::Message m = messageOf(port.ReadFrame());
    EXPECT_EQ(m.command(), pb::GET_SENSOR_INFORMATION);
    EXPECT_EQ(m.info().id().serial_number(), "PM-1");
    EXPECT_EQ(m.info().channels_size(), 4);
  }
  // The base unit closes its port and opens it again: the line is still there.
  Port again(sim->SlavePath());
  EXPECT_EQ(again.Ask(CommandPacket(kSupportedProtocolRequest), 6),
            (Bytes{0xAA, 0xE1, 0x02, 0x00, 0x01, 0x72}));
  EXPECT_EQ(commands(*sim), (std::vector<std::string>{"framed GET_SENSOR_INFORMATION",
                                                      "legacy SupportedProtocolRequest"}));
}

TEST(Simulator, FaultsChangeWhatTheBaseUnitSees) {
  auto sim = start(servedPmHead());
  ASSERT_TRUE(sim);
  Port port(sim->SlavePath());
  const Bytes info = port.Ask(CommandPacket(kSensorInformation), 15);
  ASSERT_EQ(info.size(), 15u);

  // Silence: nothing comes; switched off, the head answers again.
  ASSERT_FALSE(sim->Control("fault silence on"));
  EXPECT_TRUE(sim->GetFaults().Silence);
  port.Send(CommandPacket(kSensorInformation));
  // A one-byte read that stays empty for 300 ms is how silence is observed.
  EXPECT_TRUE(port.Read(1, 300ms).empty());
  ASSERT_FALSE(sim->Control("fault silence off"));
  EXPECT_EQ(port.Ask(CommandPacket(kSensorInformation), 15), info);

  Faults f;
  // Delay: the reply comes, but not before the delay has passed.
  f.Delay = 300ms;
  sim->SetFaults(f);
  auto sent = steady::now();
  port.Send(CommandPacket(kSensorInformation));
  auto chunks = port.ReadChunks(15);
  ASSERT_FALSE(chunks.empty());
  // 290 rather than 300 ms leaves room for timer granularity between the send and the stamp.
  EXPECT_GE(chunks.front().at - sent, 290ms);

  // Split: two parts, the pause between them.
  f = {};
  f.Split = true;
  f.SplitPause = 200ms;
  sim->SetFaults(f);
  sent = steady::now();
  port.Send(CommandPacket(kSensorInformation));
  chunks = port.ReadChunks(15);
  ASSERT_GE(chunks.size(), 2u);
  // The first part is the first 7 bytes of the 15-byte reply.
  EXPECT_EQ(chunks.front().bytes, Bytes(info.begin(), info.begin() + 7));
  // The first part may be read late on a busy machine; the second cannot come early.
  EXPECT_GE(chunks.back().at - sent, 200ms);

  // Noise: bytes that are neither start byte, then the reply.
  f = {};
  f.NoiseBytes = 6;
  sim->SetFaults(f);
  // 21 bytes: the 6 noise bytes, then the unchanged 15-byte reply.
  Bytes noisy = port.Ask(CommandPacket(kSensorInformation), 21);
  ASSERT_EQ(noisy.size(), 21u);
  for (int i = 0; i < 6; ++i) {
    // The noise must not contain either packet start byte, or a reader could resync on it.
    EXPECT_NE(noisy[i], 0x55);
    EXPECT_NE(noisy[i], 0xAA);
  }
  EXPECT_EQ(Bytes(noisy.begin() + 6, noisy.end()), info);

  // Bad checksum: the same packet with its last byte off.
  f = {};
  f.BadChecksum = true;
  sim->SetFaults(f);
  Bytes bad = port.Ask(CommandPacket(kSensorInformation), 15);
  ASSERT_EQ(bad.size(), 15u);
  EXPECT_EQ(Bytes(bad.begin(), bad.end() - 1), Bytes(info.begin(), info.end() - 1));
  EXPECT_NE(bad.back(), info.back());

  // Wrong reply: a data packet for the information request.
  f = {};
  f.WrongReply = true;
  sim->SetFaults(f);
  Bytes wrong = port.Ask(CommandPacket(kSensorInformation), 15 * 4);
  ASSERT_EQ(wrong.size(), 60u);
  EXPECT_EQ(wrong[1], kDataReply);

  // Bad CRCs of a frame.
  for (bool header : {false, true}) {
    f = {};
    (header ? f.BadHeaderCrc : f.BadCrc) = true;
    sim->SetFaults(f);
    port.Send(frameOf(pb::GET_DATA));
    // With a spoilt header the length field cannot be trusted, so only a fixed 7 bytes are read
    // instead of a whole frame.
    Bytes frame = header ? port.Read(7) : port.ReadFrame();
    EXPECT_EQ(ScanFrame(frame).Status, header ? ScanStatus::BadHeaderCrc : ScanStatus::BadFrameCrc);
    if (header) {
      // Drains what the head still sends so that it is not read as the start of the next reply.
      port.Read(1000, 300ms);  // the rest of the spoilt frame
    }
  }

  // Identity swap mid-run.
  sim->SetFaults({});
  port.Send(frameOf(pb::GET_DATA));
  EXPECT_EQ(messageOf(port.ReadFrame()).data().id().serial_number(), "PM-1");
  ASSERT_FALSE(sim->Control("fault swap on"));
  port.Send(frameOf(pb::GET_DATA));
  // With the swap on, the reply carries the swap identity derived by DefaultSwapIdentity from
  // "PM-1".
  EXPECT_EQ(messageOf(port.ReadFrame()).data().id().serial_number(), "PM-1-2");
}

TEST(Simulator, LinkControlFifoAndLogFile) {
  const testsupport::TempDir dir("headsim");
  ASSERT_FALSE(dir.Path().empty());
  std::filesystem::create_directories(dir / "dev");
  std::filesystem::create_directories(dir / "run");
  Options o;
  o.LinkPath = dir / "dev/ttymxc1";
  o.ControlPath = dir / "run/headsim";
  o.LogPath = dir / "headsim.log";
  {
    // A regular file in the way must be replaced by the symlink, not make Start fail.
    std::ofstream(o.LinkPath) << "in the way";  // replaced by the link
  }
  auto sim = start(servedGasHead(), o);
  ASSERT_TRUE(sim);
  EXPECT_EQ(std::filesystem::read_symlink(o.LinkPath).string(), sim->SlavePath());
  EXPECT_TRUE(std::filesystem::is_fifo(o.ControlPath));

  Port port(o.LinkPath);
  EXPECT_EQ(port.Ask(CommandPacket(kSupportedProtocolRequest), 5).size(), 5u);
  {
    std::ofstream fifo(o.ControlPath);
    // Three lines: a valid one, an unknown fault, and one with an embedded NUL. The string_view
    // has an explicit length of 9 so the NUL is written rather than ending the literal.
    fifo << "fault silence on\nfault bogus on\n" << std::string_view("fault\0 x\n", 9);
  }
  const auto until = steady::now() + 3s;
  // The reader thread applies FIFO lines asynchronously, so the test polls for up to 3 s.
  while (!sim->GetFaults().Silence && steady::now() < until) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(sim->GetFaults().Silence);
  port.Send(CommandPacket(kSensorInformation));
  EXPECT_TRUE(port.Read(1, 300ms).empty());

  sim->Stop();
  // symlink_status checks the link itself, so a dangling link would still count as present.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(o.LinkPath)));
  EXPECT_FALSE(std::filesystem::exists(o.ControlPath));
  std::ifstream log(o.LogPath);
  std::stringstream text;
  text << log.rdbuf();
  // Request lines end in the timestamp's "Z", a space, the protocol and the command.
  EXPECT_NE(text.str().find("Z legacy SupportedProtocolRequest\n"), std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find(" control \"fault silence on\"\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find(" control \"fault bogus on\" (unknown fault \"bogus\")\n"),
            std::string::npos)
      << text.str();
  // The raw string ends with a newline, and the NUL in the log is shown as \x00.
  EXPECT_NE(text.str().find(R"( control "fault\x00 x" (unknown control "fault\x00")
)"),
            std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find("Z legacy SensorInformation\n"), std::string::npos) << text.str();
}

TEST(Simulator, StartFailures) {
  Options o;
  o.LinkPath = "/nonexistent-dir/ttymxc1";
  auto s = Simulator::Start(servedGasHead(), o);
  ASSERT_FALSE(s);
  // The error names the link path with ".headsim" appended.
  EXPECT_EQ(s.error().Message(),
            "symlink /nonexistent-dir/ttymxc1.headsim: no such file or directory");
  // An empty profile is refused as well.
  EXPECT_FALSE(Simulator::Start(Profile{}));
}

}  // namespace
}  // namespace headsim
