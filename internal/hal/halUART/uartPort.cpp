// The termios serial device.
//
// The line settings go in through TCSETS2 (struct termios2 of <asm/termbits.h>), which
// takes any rate: the standard ones as their B-constant (so that tcgetattr reports them),
// all others as BOTHER with the number. That header and glibc's <termios.h> define the
// same structures, so this file uses the kernel's interface only.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "internal/hal/halUART/halUART.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/hexDump.hpp"
#include "vorrel/helpers/osError.hpp"

namespace halUART {

namespace {

struct StandardRate {
  std::uint32_t bps;
  std::uint32_t bits;
};

constexpr std::array<StandardRate, 30> kStandardRates{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

std::uint32_t rateBits(std::uint32_t bps) {
  for (const StandardRate& r : kStandardRates) {
    if (r.bps == bps) {
      return r.bits;
    }
  }
  return BOTHER;
}

helpers::Error syscallError(std::string_view call, int errnum) {
  return helpers::Error::New(std::string(call) + ": " + helpers::ErrnoText(errnum));
}

}  // namespace

helpers::Result<LineSettings> MakeLineSettings(const tpconfig::UARTOptions& com) {
  if (com.MinimumReadSize == 0 && com.InterCharacterTimeout < 100) {
    return helpers::Fail(
        helpers::Error::New("invalid values for InterCharacterTimeout and MinimumReadSize"));
  }
  if (com.InterCharacterTimeout > 25500) {
    return helpers::Fail(helpers::Error::New("invalid value for InterCharacterTimeout"));
  }
  if (com.MinimumReadSize > 255) {
    return helpers::Fail(helpers::Error::New("invalid value for MinimumReadSize"));
  }

  LineSettings s;
  s.cflag = CREAD | CLOCAL;
  switch (com.DataBits) {
    case 5:
      s.cflag |= CS5;
      break;
    case 6:
      s.cflag |= CS6;
      break;
    case 7:
      s.cflag |= CS7;
      break;
    case 8:
      s.cflag |= CS8;
      break;
    default:
      return helpers::Fail(helpers::Error::New("invalid value for DataBits"));
  }
  switch (com.StopBits) {
    case 1:
      break;
    case 2:
      s.cflag |= CSTOPB;
      break;
    default:
      return helpers::Fail(helpers::Error::New("invalid value for StopBits"));
  }
  switch (com.ParityMode) {
    case 0:
      break;
    case 1:
      s.cflag |= PARENB | PARODD;
      break;
    case 2:
      s.cflag |= PARENB;
      break;
    default:
      return helpers::Fail(helpers::Error::New("invalid value for ParityMode"));
  }
  if (com.RTSCTSFlowControl) {
    s.cflag |= CRTSCTS;
  }
  if (com.BaudRate == 0) {
    // B0 would mean "hang up".
    return helpers::Fail(helpers::Error::New("invalid value for BaudRate"));
  }
  s.speed = com.BaudRate;
  s.cflag |= rateBits(com.BaudRate);

  // Raw mode: no input or output processing, no echo, no line editing, no signals.
  s.iflag = 0;
  s.oflag = 0;
  s.lflag = 0;
  s.vtime = static_cast<std::uint8_t>((com.InterCharacterTimeout + 50) / 100);
  s.vmin = static_cast<std::uint8_t>(com.MinimumReadSize);
  return s;
}

uartPort::uartPort(std::string name, dbg::Logger& logger, tpconfig::UARTOptions com)
    : name_(std::move(name)),
      logger_(logger),
      com_(std::move(com)),
      path_(platform::DevicePath(com_.PortName)) {
}

uartPort::~uartPort() = default;

helpers::Error uartPort::Init() {
  logger_.Trace("COM", name_, "open");
  fd_.Reset();

  // The port name comes from the configuration file.
  if (helpers::Error err = helpers::RefuseNul("open", path_)) {
    return err;
  }
  // Closed again on every failure below, as it goes out of scope.
  platform::UniqueFd dev(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!dev) {
    return helpers::PathError("open", path_, errno);
  }
  const int fd = dev.Get();

  // Non-blocking only for the open itself (it must not wait for a carrier); reads wait
  // as VMIN and VTIME say.
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) < 0) {
    return syscallError("fcntl", errno);
  }

  auto settings = MakeLineSettings(com_);
  if (!settings) {
    return settings.error();
  }
  termios2 t{};
  t.c_iflag = settings->iflag;
  t.c_oflag = settings->oflag;
  t.c_cflag = settings->cflag;
  t.c_lflag = settings->lflag;
  t.c_cc[VTIME] = settings->vtime;
  t.c_cc[VMIN] = settings->vmin;
  t.c_ispeed = settings->speed;
  t.c_ospeed = settings->speed;
  // A failed request with the system's reason, or without one when it gave none.
  auto ioctlFailed = [&](std::string_view call) {
    if (errno != 0) {
      return syscallError(call, errno);
    }
    return helpers::Error::New("Unknown error from " + std::string(call));
  };
  errno = 0;
  if (::ioctl(fd, TCSETS2, &t) != 0) {
    return ioctlFailed("SYS_IOCTL");
  }

  if (com_.Rs485Enable) {
    serial_rs485 rs{};
    rs.flags = SER_RS485_ENABLED;
    if (com_.Rs485RtsHighDuringSend) {
      rs.flags |= SER_RS485_RTS_ON_SEND;
    }
    if (com_.Rs485RtsHighAfterSend) {
      rs.flags |= SER_RS485_RTS_AFTER_SEND;
    }
    if (com_.Rs485RxDuringTx) {
      rs.flags |= SER_RS485_RX_DURING_TX;
    }
    // A negative delay makes no sense; the kernel caps large ones itself.
    rs.delay_rts_before_send = static_cast<__u32>(std::max(com_.Rs485DelayRtsBeforeSend, 0));
    rs.delay_rts_after_send = static_cast<__u32>(std::max(com_.Rs485DelayRtsAfterSend, 0));
    errno = 0;
    if (::ioctl(fd, TIOCSRS485, &rs) != 0) {
      return ioctlFailed("SYS_IOCTL (RS485)");
    }
  }

  fd_ = std::move(dev);
  return {};
}

ReadResult uartPort::Read(std::span<std::uint8_t> buf) {
  if (!fd_) {
    return {0, ErrPortNotValid};
  }
  for (;;) {
    const ssize_t n = ::read(fd_.Get(), buf.data(), buf.size());
    if (n > 0) {
      return {static_cast<std::size_t>(n), {}};
    }
    if (n == 0) {
      return {0, ErrEOF};
    }
    if (errno != EINTR) {
      return {0, helpers::PathError("read", path_, errno)};
    }
  }
}

WriteResult uartPort::Write(std::span<const std::uint8_t> data) {
  if (logger_.Enabled(dbg::Severity::Trace)) {
    logger_.Trace("COM", name_,
                  dbg::Lines::Split(data.empty() ? std::string("write:")
                                                 : "write:\n" + helpers::HexDumpLines(data)));
  }
  if (!fd_) {
    return {0, ErrPortNotValid};
  }
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd_.Get(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return {done, helpers::PathError("write", path_, errno)};
    }
    if (n == 0) {
      return {done, helpers::PathError("write", path_, EIO)};
    }
    done += static_cast<std::size_t>(n);
  }
  return {done, {}};
}

helpers::Error uartPort::Close() {
  logger_.Trace("COM", name_, "close");
  if (const int err = fd_.Close(); err != 0) {
    return helpers::PathError("close", path_, err);
  }
  return {};
}

}  // namespace halUART
