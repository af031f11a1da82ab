/*
 * Implements UART as a thin layer over a comporter. Init builds the port, from the factory when
 * one is given or as a uartPort otherwise, opens it and keeps any failure. Read and Write pass
 * each call to the port, or return ErrPortNotValid when there is none. They log a failure only
 * when toReport allows it, keeping a separate last error for each direction. Read also writes the
 * received bytes back when echo is on, and turns an empty, error-free read into ErrEOF.
 */
#include "internal/hal/halUART/halUART.hpp"

#include <utility>
#include <vector>

namespace halUART {

const helpers::Error ErrPortNotValid = helpers::Error::New("port not valid");

namespace {

// Whether a call's error is reported: a failure other than end-of-input whose text differs
// from the one remembered from the previous call of the same direction.
bool toReport(const helpers::Error& err, const helpers::Error& last) {
  // A success or an end-of-input is never logged.
  if (!err || helpers::Is(err, ErrEOF)) {
    return false;
  }
  // Errors are compared by text, not by identity, so a fresh error object with the same words
  // stays silent. Because the caller stores every result, a success clears the remembered error
  // and the next failure is logged again.
  return !last || last.Message() != err.Message();
}

}  // namespace

UART::UART(std::string name, dbg::Logger& logger, tpconfig::UARTOptions comport,
           PortFactory factory)
    : name_(std::move(name)),
      logger_(logger),
      comport_(std::move(comport)),
      factory_(std::move(factory)) {
}

void UART::Init() {
  logger_.Info("Initialising UART Package: port", name_);
  if (factory_) {
    uart_ = factory_(name_, logger_, comport_);
  } else {
    uart_ = std::make_unique<uartPort>(name_, logger_, comport_);
  }
  // A factory that returns no port is treated as a failed open with ErrPortNotValid.
  uartInitErr_ = uart_ ? uart_->Init() : ErrPortNotValid;
  if (uartInitErr_) {
    logger_.Error(name_, "UART could not be initialised:", uartInitErr_);
  }
}

WriteResult UART::Write(std::span<const std::uint8_t> data) {
  WriteResult r = uart_ ? uart_->Write(data) : WriteResult{0, ErrPortNotValid};
  if (toReport(r.err, lastErr_)) {
    // Logged as a list of numbers: "[1 2 3]".
    logger_.Error(name_, "failed to send", std::vector<std::uint8_t>(data.begin(), data.end()),
                  "due to:", r.err);
  }
  // The error is stored whatever it was, so one success re-arms the report.
  lastErr_ = r.err;
  return r;
}

ReadResult UART::Read(std::span<std::uint8_t> buf) {
  ReadResult r = uart_ ? uart_->Read(buf) : ReadResult{0, ErrPortNotValid};
  if (toReport(r.err, lastReadErr_)) {
    logger_.Error(name_, "bytes read: ", r.n, "returned error:", r.err);
  }
  lastReadErr_ = r.err;
  // A positive count implies a port existed, because the no-port path returns 0. The echo's own
  // result is discarded and never reaches lastErr_.
  if (echo_ && r.n > 0) {
    (void)uart_->Write(buf.first(r.n));
  }
  // The conversion happens after logging and after the error is stored, so an empty read is never
  // logged and re-arms the read report.
  if (r.n == 0 && !r.err) {
    r.err = ErrEOF;
  }
  return r;
}

helpers::Error UART::Close() {
  if (!uart_) {
    return {};
  }
  return uart_->Close();
}

}  // namespace halUART
