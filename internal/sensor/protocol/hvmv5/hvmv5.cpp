/*
 * Runs SensorHead's request and reply cycle. Poll chooses one exchange under the mutex, streams
 * its record to the writer without the lock, then records the outcome under the lock again.
 * ProcessResponse reads bytes without the lock, appends them to respBuf_ and lets the record of
 * currentCommand_ decode them. It then folds the result into info_ through the handler.
 * currentCommand_ is what ties a reply to the request Poll last sent. Priority goes to a pending
 * zero calibration, then the set-parameter request, then the set packet, and only then to the
 * regular exchange picked by commandHandlerLocked.
 */
#include "internal/sensor/protocol/hvmv5/hvmv5.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "internal/sensor/protocol/hvmv5/handlers.hpp"
#include "vorrel/helpers/hexDump.hpp"

namespace hvmv5 {

namespace {

using std::chrono::seconds;

const helpers::Error ErrParametersNotReceived =
    helpers::Error::New("we have not received parameters so cannot write params");

// The most reply bytes shown in one debug line.
constexpr std::size_t kMaxDumpBytes = 1024;

// True when d or more has passed since `since`; a zero `since` means never.
bool elapsed(platform::SteadyTime since, helpers::Duration d, platform::SteadyTime now) {
  return since == platform::SteadyTime{} || now - since >= d;
}

// n × d, kept within the range of a duration.
helpers::Duration saturatingTimes(long long n, helpers::Duration d) {
  using rep = helpers::Duration::rep;
  rep out = 0;
  // On overflow the result is the extreme of the sign the product would have had. For example,
  // INT_MAX times one million hours gives Duration::max().
  if (__builtin_mul_overflow(static_cast<rep>(n), d.count(), &out)) {
    const bool negative = (n < 0) != (d.count() < 0);
    return helpers::Duration{negative ? std::numeric_limits<rep>::min()
                                      : std::numeric_limits<rep>::max()};
  }
  return helpers::Duration{out};
}

// The byte after the start byte is the command code; the hex dump of these commands is left out
// when letter i is enabled.
bool isIdentifyCommand(std::span<const std::uint8_t> frame) {
  return frame.size() > 1 &&
         (frame[1] == static_cast<std::uint8_t>(sensorhead::Command::SupportedProtocolRequest) ||
          frame[1] == static_cast<std::uint8_t>(sensorhead::Command::SensorInformation));
}

}  // namespace

struct SensorHead::sendOutcome {
  bool sent = false;  // at least one byte went out
  helpers::Error err;
};

// The identify interval is max(freq × timeout, 2 × max(poll, 1 s)). For example, 1 s, 5 and 200 ms
// give max(5 s, 2 s) = 5 s, and a freq of -5 with a 4 s poll gives max(-5 s, 8 s) = 8 s.
SensorHead::SensorHead(dbg::Logger& logger, const tpconfig::SensorConfig& config,
                       platform::Clock& clock)
    : logger_(logger),
      clock_(clock),
      responseTimeout_(config.ResponseTimeout),
      identifyRequestInterval_(std::max(
          saturatingTimes(config.HVMv5IdentifyRequestFreq, config.ResponseTimeout),
          saturatingTimes(2, std::max<helpers::Duration>(config.PollInterval, seconds{1})))),
      pollInterval_(config.PollInterval) {
}

SensorHead::~SensorHead() = default;

SensorHead::PollResult SensorHead::Poll(platform::ByteWriter& w) {
  enum class exchange { zeroCalibrate, setRequest, setParameters, regular };
  exchange kind = exchange::regular;
  std::shared_ptr<commandHandler> handler;
  {
    std::lock_guard lock(mu_);
    const auto now = clock_.Steady();
    // Once the response timeout passes, the awaited reply is given up and a new exchange is
    // chosen.
    if (isResponsePending_ && !elapsed(lastSend_, responseTimeout_, now)) return {};
    // After a write that sent nothing, the next attempt waits for the poll interval.
    if (lastFailedSend_ != platform::SteadyTime{} &&
        !elapsed(lastFailedSend_, pollInterval_, now)) {
      return {};
    }
    if (zeroCalibration_) {
      kind = exchange::zeroCalibrate;
      handler = std::make_shared<zeroCalibrateCmdHandle>();
    } else if (setParametersRequest_) {
      // The flag stays set, so each poll reports this error until the parameters have been read.
      if (!parametersRequested_ || !info_.Parameters) return {false, ErrParametersNotReceived};
      kind = exchange::setRequest;
      handler = std::make_shared<setParametersRequestCmdHandle>();
    } else if (setParameters_) {
      kind = exchange::setParameters;
      // The handler gets its own copy of the current parameters, so later SetSpan calls cannot
      // change the packet being sent.
      handler = std::make_shared<setParametersCmdHandle>(info_.Parameters);
    } else if (!elapsed(lastDataUpdateSendTime_, pollInterval_, now)) {
      return {};
    } else {
      handler = commandHandlerLocked(now);
      lastDataUpdateSendTime_ = now;
    }
    // This is set before sending, so a reply that arrives during the write is decoded against this
    // handler.
    currentCommand_ = handler;
  }

  if (kind == exchange::setRequest) logger_.Conditional("cC", "sending set parameter request");
  if (kind == exchange::setParameters) logger_.Conditional("cC", "sending set parameters");
  sendOutcome out = sendCommand(*handler, w);
  {
    std::lock_guard lock(mu_);
    const auto now = clock_.Steady();
    recordSendLocked(out, now);
    switch (kind) {
      case exchange::zeroCalibrate:
        // Flags clear only once a byte went out. Otherwise lastFailedSend_ makes the retry wait a
        // poll interval. Setting lastDataUpdateSendTime_ delays the next data request by one poll
        // interval.
        if (out.sent) {
          zeroCalibration_ = false;
          lastDataUpdateSendTime_ = now;
        }
        break;
      case exchange::setRequest:
        if (out.sent) {
          setParametersRequest_ = false;
          lastDataUpdateSendTime_ = now;
        }
        break;
      case exchange::setParameters:
        // setParameters_ stays set, so the packet is retried after the poll interval.
        if (out.err) return {false, helpers::Errorf("setting head parameters {}", out.err)};
        // Read the parameters back at once.
        setParameters_ = false;
        // The read-back replaces currentCommand_, so the next reply is decoded as a parameter
        // block, which also refreshes every channel's span.
        handler = std::make_shared<getParametersCmdHandle>();
        currentCommand_ = handler;
        lastDataUpdateSendTime_ = now;
        break;
      case exchange::regular:
        break;
    }
  }
  if (kind == exchange::setParameters) {
    logger_.Conditional("cC", "sending get parameters command");
    out = sendCommand(*handler, w);
    std::lock_guard lock(mu_);
    recordSendLocked(out, clock_.Steady());
  }
  return {out.sent, out.err};
}

std::shared_ptr<commandHandler> SensorHead::commandHandlerLocked(platform::SteadyTime now) {
  if (info_.ProductType.empty()) {
    // Not identified: ask alternately for the protocols and the identity.
    if (dynamic_cast<protocolDiscoveryCmdHandle*>(currentCommand_.get()) != nullptr) {
      lastInfoSendTime_ = now;
      return std::make_shared<sensorInfoCmdHandle>();
    }
    info_.SupportedProtocols.clear();
    return std::make_shared<protocolDiscoveryCmdHandle>();
  }
  // lastInfoSendTime_ was set by the identification request, so the first re-identification comes
  // one identify interval after it. For example, with 0xFB sent at 1 s and a 5 s interval, it
  // comes at 6 s.
  if (elapsed(lastInfoSendTime_, identifyRequestInterval_, now)) {
    lastInfoSendTime_ = now;
    return std::make_shared<sensorInfoCmdHandle>();
  }
  if (info_.Channels.empty()) return std::make_shared<channelInfoCmdHandle>();
  // The parameters are read only once from here; later reads come only after a set packet.
  if (!parametersRequested_) {
    parametersRequested_ = true;
    return std::make_shared<getParametersCmdHandle>();
  }
  platform::Clock& clock = clock_;
  // The handler gets a copy of channelOrder_ as it is now, and the time function refers to clock_,
  // so the clock must outlive the handler.
  return std::make_shared<dataCmdHandle>(channelOrder_, [&clock] { return clock.Now(); });
}

SensorHead::sendOutcome SensorHead::sendCommand(commandHandler& handler, platform::ByteWriter& w) {
  auto& rec = handler.getCommandEncodeDecoder();
  // Reset rewinds the record so that Read streams the whole frame again.
  rec.Reset();
  const std::vector<std::uint8_t> frame(rec.Bytes().begin(), rec.Bytes().end());

  sendOutcome out;
  std::array<std::uint8_t, 64> buf{};
  // The frame goes out in 64-byte chunks until Read yields nothing. A write error or a short write
  // stops it, with sent possibly already true.
  for (;;) {
    const auto r = rec.Read(buf);
    const std::size_t n = std::min(r.n, buf.size());
    if (n == 0) break;  // all read
    const auto written = w.Write(std::span(buf).first(n));
    out.sent = out.sent || written.n > 0;
    if (written.err) {
      out.err = written.err;
      break;
    }
    if (written.n < n) {
      out.err = sensorhead::ErrShortWrite;
      break;
    }
  }
  if (out.sent && logger_.IsConditional("c")) {
    if (isIdentifyCommand(frame) && logger_.IsConditional("i")) {
      logger_.Conditional("c", "COM", "Tx HVMv5 frame:");
    } else {
      logger_.Conditional("c", "COM",
                          dbg::Lines::Split("Tx HVMv5 frame:\n" + helpers::HexDump(frame)));
    }
  }
  return out;
}

void SensorHead::recordSendLocked(const sendOutcome& out, platform::SteadyTime now) {
  // A send that reached the line drops any stale reply bytes and starts the response wait. An
  // attempt that neither sent nor failed changes nothing.
  if (out.sent) {
    respBuf_.clear();
    lastSend_ = now;
    isResponsePending_ = true;
    lastFailedSend_ = {};
  } else if (out.err) {
    lastFailedSend_ = now;
  }
}

SensorHead::ResponseResult SensorHead::ProcessResponse(platform::ByteReader& r) {
  std::shared_ptr<commandHandler> handler;
  {
    std::lock_guard lock(mu_);
    handler = currentCommand_;
  }
  // With no exchange yet, the bytes stay unread in the reader.
  if (!handler) return {};

  std::array<std::uint8_t, 1024> buf{};
  const auto got = r.Read(buf);
  const std::size_t n = std::min(got.n, buf.size());
  if (n == 0) return {};

  debugLines lines;
  helpers::Error decodeErr;
  std::vector<std::uint8_t> used;
  bool changed = false;
  {
    std::lock_guard lock(mu_);
    const helpers::Time now = clock_.Now();
    // This is stamped for any arrived bytes, decodable or not.
    lastReceive_ = now;
    respBuf_.insert(respBuf_.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
    // Only the newest kMaxResponseBytes bytes are kept.
    if (respBuf_.size() > kMaxResponseBytes) {
      respBuf_.erase(respBuf_.begin(),
                     respBuf_.end() - static_cast<std::ptrdiff_t>(kMaxResponseBytes));
    }
    const auto decoded = handler->getCommandEncodeDecoder().Write(respBuf_);
    const std::size_t count = std::min(decoded.n, respBuf_.size());
    // Zero consumed bytes mean the reply is incomplete or undecodable; the bytes stay buffered for
    // the next call.
    if (count == 0) return {};
    decodeErr = decoded.err;
    used.assign(respBuf_.begin(),
                respBuf_.begin() + static_cast<std::ptrdiff_t>(std::min(count, kMaxDumpBytes)));
    respBuf_.erase(respBuf_.begin(), respBuf_.begin() + static_cast<std::ptrdiff_t>(count));

    updateContext ctx{channelOrder_, lines, now};
    changed = handler->updateData(info_, ctx);
    // Only a changing reply ends the wait; an acknowledged set request arms the set packet for the
    // next poll.
    if (changed) {
      info_.InfoUpdateTime = now;
      isResponsePending_ = false;
      if (dynamic_cast<setParametersRequestCmdHandle*>(handler.get()) != nullptr) {
        setParameters_ = true;
        setParametersRequest_ = false;
      }
    }
  }
  // Logging happens after the lock is released, including the handler's gathered lines.
  if (decodeErr) logger_.Conditional("cC", "decode error:", decodeErr);
  if (logger_.IsConditional("c")) {
    logger_.Conditional("c", "COM",
                        dbg::Lines::Split("Rx HVMv5 frame:\n" + helpers::HexDump(used)));
  }
  lines.WriteTo(logger_);
  return {true, changed};
}

SensorHeadInfo SensorHead::Information() const {
  std::lock_guard lock(mu_);
  return info_;
}

bool SensorHead::ZeroCalibrate() {
  std::lock_guard lock(mu_);
  if (zeroCalibration_) return false;
  // Poll clears the flag once the 0x12 command has sent a byte.
  zeroCalibration_ = true;
  return true;
}

void SensorHead::CancelAnyCalibration() {
  std::lock_guard lock(mu_);
  zeroCalibration_ = false;
}

void SensorHead::SetSpan(std::string_view rawName, float gain) {
  (void)rawName;
  std::lock_guard lock(mu_);
  if (!info_.Parameters) return;
  // Poll copies this gain into the set packet after the head acknowledges the request.
  info_.Parameters->Gain = gain;
  setParametersRequest_ = true;
}

helpers::Time SensorHead::LastReceiveTime() const {
  std::lock_guard lock(mu_);
  return lastReceive_;
}

}  // namespace hvmv5
