// The serial link to the sensor head.
//
// UART is the byte pipe the head drivers read and write. It opens its port once (Init);
// a port that cannot be opened does not stop the program: the failure is logged and kept,
// and every later read or write fails with "port not valid". Read and write failures are
// logged once per direction while their text stays the same; a successful call re-arms the
// report. End-of-input (nothing arrived within the read time-out) is never logged.
//
// The port itself is behind the small comporter interface; uartPort is the real one, a
// termios device (on the board the sensor-head UART, in tests and host runs a
// pseudo-terminal).
//
// Not thread-safe: one thread at a time uses a UART.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/byteStream.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/errors.hpp"

namespace halUART {

// End-of-input: a read that returned no bytes and no failure (platform::ErrEOF).
inline const helpers::Error& ErrEOF = platform::ErrEOF;
// Any operation on a port that was never opened (or is closed).
extern const helpers::Error ErrPortNotValid;  // "port not valid"

// How many bytes a read delivered or a write passed on, and the failure that stopped it.
using ReadResult = platform::IOResult;
using WriteResult = platform::IOResult;

// The four operations UART needs from a port.
class comporter {
 public:
  virtual ~comporter() = default;
  virtual helpers::Error Close() = 0;
  virtual helpers::Error Init() = 0;
  virtual ReadResult Read(std::span<std::uint8_t> buf) = 0;
  virtual WriteResult Write(std::span<const std::uint8_t> data) = 0;
};

// The kernel line settings a settings record asks for, in termios terms (the flag values are
// the kernel's, the same as <termios.h> gives): raw mode with CREAD and CLOCAL, the
// character size, stop bits, parity and RTS/CTS flow control of the record, the rate as a
// standard B-constant where one exists and as the kernel's "other" rate (BOTHER with the
// number in `speed`) otherwise, VTIME and VMIN from the read fields.
struct LineSettings {
  std::uint32_t iflag = 0;
  std::uint32_t oflag = 0;
  std::uint32_t cflag = 0;
  std::uint32_t lflag = 0;
  std::uint8_t vtime = 0;  // tenths of a second
  std::uint8_t vmin = 0;
  std::uint32_t speed = 0;  // bits per second
};

// The line settings of a record, or the refusal of an impossible one:
//   invalid values for InterCharacterTimeout and MinimumReadSize   (VMIN 0, timeout < 100 ms)
//   invalid value for InterCharacterTimeout                        (timeout > 25500 ms)
//   invalid value for MinimumReadSize                              (> 255)
//   invalid value for DataBits / StopBits / ParityMode / BaudRate  (outside 5-8 / 1-2 / 0-2 / 0)
helpers::Result<LineSettings> MakeLineSettings(const tpconfig::UARTOptions& com);

// A termios serial device. The path is the record's PortName under the device root
// (platform::DevicePath).
class uartPort final : public comporter {
 public:
  uartPort(std::string name, dbg::Logger& logger, tpconfig::UARTOptions com);
  ~uartPort() override;
  uartPort(const uartPort&) = delete;
  uartPort& operator=(const uartPort&) = delete;

  // Opens the device and applies the line settings (and RS-485 mode when enabled). On any
  // failure the device is closed again and the port stays invalid. Errors:
  //   open <path>: <system error>
  //   open "<path>": holds a NUL byte           (helpers::ErrNulByte; nothing opened)
  //   a refusal of MakeLineSettings
  //   SYS_IOCTL: <system error>                 (applying the line settings)
  //   SYS_IOCTL (RS485): <system error>         (switching on RS-485 mode)
  //   Unknown error from SYS_IOCTL (RS485)      (non-zero result without an error number)
  helpers::Error Init() override;
  // One read of at most buf.size() bytes; with the default settings it returns as soon as a
  // byte is there, or with ErrEOF after 100 ms of silence. Failure: read <path>: <error>.
  ReadResult Read(std::span<std::uint8_t> buf) override;
  // Writes all the bytes (TRACE: a hex dump of them). Failure: write <path>: <error>.
  WriteResult Write(std::span<const std::uint8_t> data) override;
  // Closes the device; afterwards the port is invalid again. No error when not open.
  helpers::Error Close() override;

 private:
  std::string name_;
  dbg::Logger& logger_;
  tpconfig::UARTOptions com_;
  std::string path_;       // what was opened
  platform::UniqueFd fd_;  // the open device ("p"); none when invalid
};

class UART final : public platform::ByteReader, public platform::ByteWriter {
 public:
  // Makes the port Init opens; the default makes a uartPort.
  using PortFactory = std::function<std::unique_ptr<comporter>(
      const std::string& name, dbg::Logger& logger, const tpconfig::UARTOptions& com)>;

  UART(std::string name, dbg::Logger& logger, tpconfig::UARTOptions comport,
       PortFactory factory = {});

  // Builds the port and opens it. A failure is logged and kept (InitError); the UART stays
  // usable and every read and write then fails with ErrPortNotValid.
  void Init();
  // Writes the bytes; the count and error are the port's.
  WriteResult Write(std::span<const std::uint8_t> data) override;
  // Reads once into buf. No bytes and no failure is returned as ErrEOF.
  ReadResult Read(std::span<std::uint8_t> buf) override;
  // Closes the port; no error when it was never opened.
  helpers::Error Close();

  // When on, every byte read is written straight back to the port.
  void SetEcho(bool on) { echo_ = on; }
  // The result of opening the port (none before Init and after a successful one).
  const helpers::Error& InitError() const { return uartInitErr_; }

 private:
  std::string name_;
  dbg::Logger& logger_;
  tpconfig::UARTOptions comport_;
  std::unique_ptr<comporter> uart_;
  bool echo_ = false;
  helpers::Error lastErr_;      // the last write's error
  helpers::Error lastReadErr_;  // the last read's error
  helpers::Error uartInitErr_;
  PortFactory factory_;
};

}  // namespace halUART
