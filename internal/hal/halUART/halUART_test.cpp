/*
 * Tests UART in two ways. The Pty fixture runs the real uartPort against a fresh pseudo-terminal
 * linked as dev/ttymxc1 under a temporary device root; the test plays the head on the master side
 * and inspects the termios state of the slave. The Suppression fixture injects a ScriptedPort
 * through the factory to test the logging rules, echo and the ErrEOF conversion without a device.
 * A plain test checks MakeLineSettings on flag combinations a pseudo-terminal cannot keep.
 */
#include "internal/hal/halUART/halUART.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "vorrel/helpers/osError.hpp"

namespace halUART {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The kernel's "other rate" marker in c_cflag (BOTHER); glibc's <termios.h> does not name it.
constexpr std::uint32_t kBOTHER = 0010000;

// Each char becomes one byte, so values above 0x7f keep their bit pattern.
std::vector<std::uint8_t> bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// A device root in a temporary directory whose dev/ttymxc1 links to the slave side of a
// fresh pseudo-terminal, as in a host run; the test plays the sensor head on the master side.
class Pty : public ::testing::Test {
 protected:
  // openpty writes the slave's device path into name; the link makes the default record's port
  // resolve to it.
  void SetUp() override {
    char name[256] = {};
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    fs::create_directories(root_ / "dev");
    fs::create_symlink(name, root_ / "dev" / "ttymxc1");
    // TRACE makes the port's open, close and write traces reach the sink.
    log_.SetLevel(logging::LogLevel::TRACE);
  }
  // closeMaster resets master_ to -1, so a test that already hung up does not close that
  // descriptor twice.
  void TearDown() override {
    closeMaster();
    if (slave_ >= 0) {
      ::close(slave_);
    }
  }

  void closeMaster() {
    if (master_ >= 0) {
      ::close(master_);
      master_ = -1;
    }
  }
  void writeMaster(std::string_view s) {
    // A short write fails the assertion instead of silently sending part of the data.
    ASSERT_EQ(::write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // What arrives at the master within a second, up to `want` bytes.
  std::string readMaster(std::size_t want) {
    std::string got;
    while (got.size() < want) {
      pollfd p{master_, POLLIN, 0};
      // Waits up to a second for each chunk; a time-out, a poll error or a read of zero or fewer
      // bytes ends the loop, so fewer than want bytes may come back.
      if (::poll(&p, 1, 1000) <= 0) {
        break;
      }
      char buf[256];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) {
        break;
      }
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  // Reads through the UART until `want` bytes came or a read ends without any.
  std::string readUART(UART& u, std::size_t want) {
    std::string got;
    std::uint8_t buf[64];
    while (got.size() < want) {
      const ReadResult r = u.Read(buf);
      // The first empty read stops the loop; with VTIME 1 that means about 100 ms without data.
      // Its ErrEOF is not checked here.
      if (r.n == 0) {
        break;
      }
      got.append(reinterpret_cast<const char*>(buf), r.n);
    }
    return got;
  }
  termios slaveSettings() const {
    termios t{};
    // The slave descriptor shares the line with the port the UART opened, so tcgetattr shows the
    // settings uartPort applied.
    EXPECT_EQ(::tcgetattr(slave_, &t), 0);
    return t;
  }
  std::string devPath() const { return (root_ / "dev" / "ttymxc1").string(); }
  std::vector<std::string> messages() const { return sink_.Messages(); }
  std::vector<std::string> errors() const { return sink_.MessagesAt("error"); }

  int master_ = -1;
  int slave_ = -1;
  testsupport::TempDir dir_{"halUARTTest"};
  const fs::path root_{dir_.Path()};
  // Keeps device paths under root_ for the fixture's lifetime; the missing-port test shows
  // "/dev/ttymxc9" opening as root_/dev/ttymxc9.
  const testsupport::DeviceRootGuard deviceRoot_{root_.string()};
  testsupport::FakeClock clock_;
  testsupport::MemorySink sink_;
  // Declared after sink_ and clock_, which it uses, so both are built first.
  logging::Logger log_{sink_.sink(), clock_};
};

// The default record must give 8N1 at 4800 baud, raw mode, VTIME 1 and VMIN 0.
TEST_F(Pty, DefaultsGiveARawLineAt4800BaudWithTenthOfASecondReads) {
  UART u("head", log_, tpconfig::UARTOptions{});
  u.Init();
  ASSERT_FALSE(u.InitError()) << u.InitError().Message();

  const termios t = slaveSettings();
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B4800));
  EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B4800));
  // The local, output and input processing bits are all cleared, so no byte is translated, echoed
  // or turned into a signal.
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON), 0u);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_NE(t.c_cflag & CREAD, 0u);
  // VTIME counts tenths of a second: with VMIN 0 a read returns as soon as any byte is there, or
  // empty after 100 ms.
  EXPECT_EQ(t.c_cc[VTIME], 1);
  EXPECT_EQ(t.c_cc[VMIN], 0);

  EXPECT_FALSE(u.Close());
  // Exactly three lines: the UART's info line plus the port's open and close traces.
  EXPECT_THAT(messages(),
              ElementsAre("level=info msg=Initialising UART Package: port head",
                          "level=trace msg=COM head open", "level=trace msg=COM head close"));
}

TEST_F(Pty, BytesPassBothWaysUnchanged) {
  UART u("head", log_, tpconfig::UARTOptions{});
  u.Init();
  ASSERT_FALSE(u.InitError()) << u.InitError().Message();
  // Drops the init lines so that only errors from the transfer would remain.
  sink_.Clear();

  // Every byte value, line ends and control characters included, arrives as sent.
  std::string all;
  // All 256 byte values, including CR, LF, XON/XOFF and the signal characters, which raw mode must
  // pass through untouched.
  for (int i = 0; i < 256; ++i) {
    all.push_back(static_cast<char>(i));
  }
  writeMaster(all);
  // readUART loops because one read may return only part of the data.
  EXPECT_EQ(readUART(u, all.size()), all);

  const auto out = bytes(all);
  const WriteResult w = u.Write(out);
  EXPECT_EQ(w.n, out.size());
  EXPECT_FALSE(w.err);
  EXPECT_EQ(readMaster(all.size()), all);
  EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(Pty, WritesAreTracedAsAHexDump) {
  UART u("head", log_, tpconfig::UARTOptions{});
  u.Init();
  sink_.Clear();

  // Twenty bytes, so the dump has a full line of sixteen in two groups of eight and a second line
  // at offset 00000010. The right-hand column prints non-printable bytes as dots.
  const auto data = bytes("Hello, head!\r\n\x01\x7f\x80 ok");
  ASSERT_EQ(u.Write(data).n, data.size());
  EXPECT_EQ(readMaster(data.size()).size(), data.size());
  // An empty write succeeds and traces only the header line, with no dump.
  ASSERT_FALSE(u.Write({}).err);
  EXPECT_THAT(messages(), ElementsAre("level=trace msg=COM head write:\n"
                                      "00000000  48 65 6c 6c 6f 2c 20 68  65 61 64 21 0d 0a 01 7f  "
                                      "|Hello, head!....|\n"
                                      "00000010  80 20 6f 6b                                       "
                                      "|. ok|",
                                      "level=trace msg=COM head write:"));
}

TEST_F(Pty, AReadWithoutDataEndsWithEndOfInputAfterTheTimeout) {
  UART u("head", log_, tpconfig::UARTOptions{});
  u.Init();
  ASSERT_FALSE(u.InitError());

  std::uint8_t buf[16];
  // Real time is measured here; the fake clock only feeds the logger.
  const auto start = std::chrono::steady_clock::now();
  const ReadResult r = u.Read(buf);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.n, 0u);
  EXPECT_EQ(r.err, ErrEOF);
  // VTIME 1: the kernel waits a tenth of a second for the first byte (a device left
  // non-blocking would fail at once instead).
  EXPECT_GE(waited, std::chrono::milliseconds(50));
  EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(Pty, TwoStopBitsFlowControlAndAnyRateReachTheLine) {
  // A pseudo-terminal keeps stop bits and flow control but always reports 8 bits without
  // parity; those are checked on MakeLineSettings below.
  tpconfig::UARTOptions com;
  com.StopBits = 2;
  com.RTSCTSFlowControl = true;
  com.BaudRate = 115200;
  com.MinimumReadSize = 4;
  // 250 ms is 2.5 tenths, which rounds up to a VTIME of 3.
  com.InterCharacterTimeout = 250;
  UART u("head", log_, com);
  u.Init();
  ASSERT_FALSE(u.InitError()) << u.InitError().Message();
  termios t = slaveSettings();
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B115200));
  EXPECT_EQ(t.c_cc[VTIME], 3);
  EXPECT_EQ(t.c_cc[VMIN], 4);
  ASSERT_FALSE(u.Close());

  // A rate without a B-constant goes in as the kernel's "other" rate.
  com.BaudRate = 12345;
  UART odd("head", log_, com);
  odd.Init();
  ASSERT_FALSE(odd.InitError()) << odd.InitError().Message();
  t = slaveSettings();
  // CBAUD masks the rate field of c_cflag, which holds either a B-constant or BOTHER.
  EXPECT_EQ(t.c_cflag & CBAUD, kBOTHER);
}

TEST(LineSettings, FollowTheRecord) {
  struct Case {
    const char* what;
    unsigned dataBits;
    unsigned stopBits;
    int parity;
    bool rtscts;
    std::uint32_t cflag;  // besides CREAD | CLOCAL and the rate
  };
  // ParityMode 0 is none, 1 is odd (PARENB | PARODD) and 2 is even (PARENB alone); StopBits 2 adds
  // CSTOPB.
  const Case cases[] = {
      {"8N1", 8, 1, 0, false, CS8},
      {"7O1", 7, 1, 1, false, CS7 | PARENB | PARODD},
      {"7E2", 7, 2, 2, false, CS7 | PARENB | CSTOPB},
      {"6N2 rts/cts", 6, 2, 0, true, CS6 | CSTOPB | CRTSCTS},
      {"5E1", 5, 1, 2, false, CS5 | PARENB},
  };
  for (const Case& c : cases) {
    tpconfig::UARTOptions com;
    com.DataBits = c.dataBits;
    com.StopBits = c.stopBits;
    com.ParityMode = c.parity;
    com.RTSCTSFlowControl = c.rtscts;
    const auto s = MakeLineSettings(com);
    ASSERT_TRUE(s) << c.what << ": " << s.error().Message();
    // B4800 appears in every case because the record's default rate, 4800, is left unchanged.
    EXPECT_EQ(s->cflag, c.cflag | CREAD | CLOCAL | B4800) << c.what;
    EXPECT_EQ(s->iflag | s->oflag | s->lflag, 0u) << c.what;
    EXPECT_EQ(s->speed, 4800u) << c.what;
  }

  tpconfig::UARTOptions com;
  // A rate with no B-constant is kept as BOTHER plus the number in speed.
  com.BaudRate = 250000;
  auto s = MakeLineSettings(com);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->cflag & CBAUD, kBOTHER);
  EXPECT_EQ(s->speed, 250000u);

  // The read time-out is used in whole tenths, rounded to the nearest.
  const struct {
    unsigned ms;
    unsigned vmin;
    int vtime;
  } timing[] = {{100, 0, 1}, {149, 0, 1}, {150, 0, 2}, {25500, 0, 255}, {40, 1, 0}, {50, 255, 1}};
  for (const auto& t : timing) {
    com.InterCharacterTimeout = t.ms;
    com.MinimumReadSize = t.vmin;
    s = MakeLineSettings(com);
    ASSERT_TRUE(s) << t.ms;
    EXPECT_EQ(s->vtime, t.vtime) << t.ms;
    EXPECT_EQ(s->vmin, t.vmin) << t.ms;
  }
}

TEST_F(Pty, ImpossibleSettingsAreRefusedAndLogged) {
  struct Case {
    unsigned timeout;
    unsigned vmin;
    unsigned dataBits;
    unsigned stopBits;
    int parity;
    unsigned baud;
    const char* err;
  };
  // Each case breaks exactly one rule. A time-out over 25500 ms is refused whatever VMIN is, and
  // VMIN 0 with 0 or 99 ms gets the combined message.
  const Case cases[] = {
      {0, 0, 8, 1, 0, 4800, "invalid values for InterCharacterTimeout and MinimumReadSize"},
      {99, 0, 8, 1, 0, 4800, "invalid values for InterCharacterTimeout and MinimumReadSize"},
      {25501, 0, 8, 1, 0, 4800, "invalid value for InterCharacterTimeout"},
      {25501, 1, 8, 1, 0, 4800, "invalid value for InterCharacterTimeout"},
      {100, 256, 8, 1, 0, 4800, "invalid value for MinimumReadSize"},
      {100, 0, 4, 1, 0, 4800, "invalid value for DataBits"},
      {100, 0, 9, 1, 0, 4800, "invalid value for DataBits"},
      {100, 0, 8, 0, 0, 4800, "invalid value for StopBits"},
      {100, 0, 8, 3, 0, 4800, "invalid value for StopBits"},
      {100, 0, 8, 1, 3, 4800, "invalid value for ParityMode"},
      {100, 0, 8, 1, -1, 4800, "invalid value for ParityMode"},
      {100, 0, 8, 1, 0, 0, "invalid value for BaudRate"},
  };
  for (const Case& c : cases) {
    // Clearing per case lets each one expect exactly one error line.
    sink_.Clear();
    tpconfig::UARTOptions com;
    com.InterCharacterTimeout = c.timeout;
    com.MinimumReadSize = c.vmin;
    com.DataBits = c.dataBits;
    com.StopBits = c.stopBits;
    com.ParityMode = c.parity;
    com.BaudRate = c.baud;
    UART u("head", log_, com);
    u.Init();
    EXPECT_EQ(u.InitError().Message(), c.err);
    EXPECT_THAT(errors(), ElementsAre(std::string("level=error msg=head UART could not be "
                                                  "initialised: ") +
                                      c.err));
    // The port stays closed: nothing reaches the line.
    EXPECT_EQ(u.Write(bytes("x")).err, ErrPortNotValid);
  }
  // The line was never touched.
  EXPECT_NE(slaveSettings().c_lflag & ICANON, 0u);
}

TEST_F(Pty, AnUnopenedPortReportsPortNotValidOncePerDirection) {
  tpconfig::UARTOptions com;
  // No such device exists under the test root, so the open fails with ENOENT.
  com.PortName = "/dev/ttymxc9";
  UART u("head", log_, com);
  u.Init();
  EXPECT_EQ(u.InitError().Message(),
            "open " + (root_ / "dev/ttymxc9").string() + ": no such file or directory");

  const auto data = bytes("\x01\x02\x03");
  std::uint8_t buf[8];
  // Three rounds of identical failures; by the rules of toReport only the first write and the
  // first read are logged.
  for (int i = 0; i < 3; ++i) {
    const WriteResult w = u.Write(data);
    EXPECT_EQ(w.n, 0u);
    EXPECT_EQ(w.err, ErrPortNotValid);
    const ReadResult r = u.Read(buf);
    EXPECT_EQ(r.n, 0u);
    EXPECT_EQ(r.err, ErrPortNotValid);
  }
  EXPECT_FALSE(u.Close());
  EXPECT_THAT(errors(),
              ElementsAre("level=error msg=head UART could not be initialised: open " +
                              (root_ / "dev/ttymxc9").string() + ": no such file or directory",
                          "level=error msg=head failed to send [1 2 3] due to: port "
                          "not valid",
                          "level=error msg=head bytes read:  0 returned error: port not "
                          "valid"));

  // Without Init there is no port at all; the same answers.
  UART never("head", log_, com);
  // Without Init, uart_ is empty, so the calls fail the same way and Close reports nothing.
  EXPECT_EQ(never.Write(data).err, ErrPortNotValid);
  EXPECT_EQ(never.Read(buf).err, ErrPortNotValid);
  EXPECT_FALSE(never.Close());
}

// The configured name up to the NUL byte is the working terminal: it must not be opened.
TEST_F(Pty, APortNameHoldingANulByteIsRefusedNotCut) {
  tpconfig::UARTOptions com;
  // The length 14 keeps the NUL and the trailing 'x' inside the string; cut at the NUL, the name
  // would open the working test terminal.
  com.PortName = std::string("/dev/ttymxc1\0x", 14);
  UART u("head", log_, com);
  u.Init();
  // Is looks for ErrNulByte in the error's causes, so the message wording does not matter here.
  EXPECT_TRUE(helpers::Is(u.InitError(), helpers::ErrNulByte)) << u.InitError().Message();
  EXPECT_EQ(u.Write(bytes("x")).err, ErrPortNotValid);
}

TEST_F(Pty, RS485IsRefusedByAPseudoTerminal) {
  tpconfig::UARTOptions com;
  // A pseudo-terminal has no RS-485 support, so the RS-485 ioctl fails with ENOTTY after the line
  // settings themselves succeeded.
  com.Rs485Enable = true;
  com.Rs485RtsHighDuringSend = true;
  com.Rs485DelayRtsBeforeSend = 2;
  UART u("head", log_, com);
  u.Init();
  EXPECT_EQ(u.InitError().Message(), "SYS_IOCTL (RS485): inappropriate ioctl for device");
  EXPECT_THAT(errors(), ElementsAre("level=error msg=head UART could not be initialised: "
                                    "SYS_IOCTL (RS485): inappropriate ioctl for device"));
  EXPECT_EQ(u.Write(bytes("x")).err, ErrPortNotValid);
}

TEST_F(Pty, AFileThatIsNoTerminalIsRefused) {
  // The link is replaced by a regular file: open succeeds but the termios ioctl fails, and the
  // path gets no RS-485 wording.
  fs::remove(root_ / "dev" / "ttymxc1");
  std::ofstream(devPath()) << "not a terminal";
  UART u("head", log_, tpconfig::UARTOptions{});
  u.Init();
  EXPECT_EQ(u.InitError().Message(), "SYS_IOCTL: inappropriate ioctl for device");
}

TEST_F(Pty, AVanishedHeadEndsReadsAndFailsWritesOnce) {
  UART u("head", log_, tpconfig::UARTOptions{});
  u.Init();
  ASSERT_FALSE(u.InitError());
  // Closing the master hangs up the slave side of the line.
  closeMaster();

  // The kernel hangs the line up: reads see end-of-input at once, writes fail.
  std::uint8_t buf[8];
  const auto data = bytes("\x10\x20");
  // Five rounds: each read returns nothing and becomes ErrEOF, which is never logged, while each
  // write fails with EIO. Only the first write failure is logged because its text never changes.
  for (int i = 0; i < 5; ++i) {
    const ReadResult r = u.Read(buf);
    EXPECT_EQ(r.n, 0u);
    EXPECT_EQ(r.err, ErrEOF);
    const WriteResult w = u.Write(data);
    EXPECT_EQ(w.n, 0u);
    EXPECT_EQ(w.err.Message(), "write " + devPath() + ": input/output error");
  }
  EXPECT_THAT(errors(), ElementsAre("level=error msg=head failed to send [16 32] due to: write " +
                                    devPath() + ": input/output error"));
  EXPECT_FALSE(u.Close());
}

// A port that answers from a script, for the error rules of UART.
class ScriptedPort final : public comporter {
 public:
  // Scripted results are consumed front first; an empty queue gives the default result for reads
  // and a full-length success for writes.
  std::deque<ReadResult> reads;
  std::deque<WriteResult> writes;
  // Records every write, echoes included, so the echo test can see what went back to the port.
  std::vector<std::vector<std::uint8_t>> written;
  helpers::Error initErr;

  helpers::Error Close() override { return {}; }
  helpers::Error Init() override { return initErr; }
  ReadResult Read(std::span<std::uint8_t> buf) override {
    ReadResult r;
    if (!reads.empty()) {
      r = reads.front();
      reads.pop_front();
    }
    // Fills at most the buffer with 'a', 'b', 'c' and so on, so an echo of three bytes is "abc".
    for (std::size_t i = 0; i < r.n && i < buf.size(); ++i) {
      buf[i] = static_cast<std::uint8_t>('a' + i);
    }
    return r;
  }
  WriteResult Write(std::span<const std::uint8_t> data) override {
    written.emplace_back(data.begin(), data.end());
    WriteResult w{data.size(), {}};
    if (!writes.empty()) {
      w = writes.front();
      writes.pop_front();
    }
    return w;
  }
};

class Suppression : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.SetLevel(logging::LogLevel::TRACE);
    uart_.Init();
    // Drops the init line so each test counts only its own log lines.
    sink_.Clear();
  }
  std::vector<std::string> messages() const { return sink_.Messages(); }

  testsupport::FakeClock clock_;
  testsupport::MemorySink sink_;
  logging::Logger log_{sink_.sink(), clock_};
  ScriptedPort* port_ = nullptr;  // owned by uart_
  // The factory stores a raw pointer to the port it hands over; uart_ owns the port, and port_ is
  // set only when SetUp calls Init.
  UART uart_{"head", log_, tpconfig::UARTOptions{},
             [this](const std::string&, dbg::Logger&, const tpconfig::UARTOptions&) {
               auto p = std::make_unique<ScriptedPort>();
               port_ = p.get();
               return p;
             }};
};

TEST_F(Suppression, ReadFailuresAreLoggedWhenTheirTextChanges) {
  // Each failure is a new error value: the comparison is by text.
  const auto fail = [](const char* text) { return ReadResult{0, helpers::Error::New(text)}; };
  const struct {
    ReadResult result;
    std::size_t logged;  // lines so far
  } steps[] = {
      {fail("read x: input/output error"), 1},
      {fail("read x: input/output error"), 1},
      {fail("read x: input/output error"), 1},
      {fail("read x: input/output error"), 1},
      {fail("read x: input/output error"), 1},
      {fail("read x: input/output error"), 1},
      {fail("read x: input/output error"), 1},
      {fail("read x: input/output error"), 1},
      {fail("read x: input/output error"), 1},
      {fail("read x: input/output error"), 1},
      {ReadResult{3, {}}, 1},
      {fail("read x: input/output error"), 2},
      {fail("other"), 3},
      {ReadResult{0, ErrEOF}, 3},
      {fail("other"), 4},
      {ReadResult{2, fail("short").err}, 5},
  };
  std::uint8_t buf[8];
  std::size_t i = 0;
  for (const auto& s : steps) {
    port_->reads.push_back(s.result);
    const ReadResult r = uart_.Read(buf);
    EXPECT_EQ(r.n, s.result.n) << i;
    // UART passes the port's result through unchanged, apart from the empty-read case that none of
    // these steps has.
    EXPECT_EQ(r.err, s.result.err) << i;  // returned unchanged
    EXPECT_EQ(messages().size(), s.logged) << i;
    ++i;
  }
  EXPECT_THAT(messages(), ElementsAre("level=error msg=head bytes read:  0 returned error: read x: "
                                      "input/output error",
                                      "level=error msg=head bytes read:  0 returned error: read x: "
                                      "input/output error",
                                      "level=error msg=head bytes read:  0 returned error: other",
                                      "level=error msg=head bytes read:  0 returned error: other",
                                      "level=error msg=head bytes read:  2 returned error: short"));
}

TEST_F(Suppression, WriteFailuresHaveTheirOwnMemory) {
  const helpers::Error boom = helpers::Error::New("boom");
  std::uint8_t buf[4];
  // A read failure with the same text comes first, to show it does not silence the write of
  // "boom".
  port_->reads.push_back({0, helpers::Error::New("boom")});
  (void)uart_.Read(buf);
  for (int i = 0; i < 10; ++i) {
    port_->writes.push_back({0, boom});
  }
  const auto data = bytes("\x01\x02\xff");
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(uart_.Write(data).err, boom);
  }
  // The empty script gives a success, which re-arms the write report, so the next failure is
  // logged even though only one byte of it was sent.
  EXPECT_FALSE(uart_.Write(data).err);  // the script is used up: a success
  port_->writes.push_back({1, boom});
  EXPECT_EQ(uart_.Write(data).n, 1u);
  EXPECT_THAT(messages(),
              ElementsAre("level=error msg=head bytes read:  0 returned error: boom",
                          "level=error msg=head failed to send [1 2 255] due to: boom",
                          "level=error msg=head failed to send [1 2 255] due to: boom"));
}

TEST_F(Suppression, AnEmptyReadIsEndOfInputAndNeverLogged) {
  std::uint8_t buf[4];
  for (int i = 0; i < 3; ++i) {
    // Zero bytes without an error becomes ErrEOF every time and never produces a log line.
    port_->reads.push_back({0, {}});
    const ReadResult r = uart_.Read(buf);
    EXPECT_EQ(r.n, 0u);
    EXPECT_EQ(r.err, ErrEOF);
  }
  EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(Suppression, EchoWritesTheBytesReadBack) {
  std::uint8_t buf[8];
  port_->reads.push_back({3, {}});
  (void)uart_.Read(buf);
  // Echo is off by default: reading three bytes writes nothing back.
  EXPECT_THAT(port_->written, IsEmpty());

  uart_.SetEcho(true);
  port_->reads.push_back({3, {}});
  port_->reads.push_back({0, {}});
  (void)uart_.Read(buf);
  (void)uart_.Read(buf);
  // Only the three-byte read is echoed; the following empty read writes nothing.
  EXPECT_THAT(port_->written, ElementsAre(bytes("abc")));
}

TEST_F(Suppression, AFailedInitIsLoggedAndKept) {
  const helpers::Error err = helpers::Error::New("no way");
  UART u("head", log_, tpconfig::UARTOptions{},
         [&](const std::string&, dbg::Logger&, const tpconfig::UARTOptions&) {
           auto p = std::make_unique<ScriptedPort>();
           p->initErr = err;
           return p;
         });
  // The sink was cleared in SetUp before this UART existed, so its info line and error both
  // appear.
  u.Init();
  // InitError returns the very error the port gave, not a wrapped copy.
  EXPECT_EQ(u.InitError(), err);
  EXPECT_THAT(messages(),
              ElementsAre("level=info msg=Initialising UART Package: port head",
                          "level=error msg=head UART could not be initialised: no way"));
}

}  // namespace
}  // namespace halUART
