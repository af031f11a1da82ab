/*
 * Runs the request and response exchange with a sensor head. Poll serialises the current command
 * into a base-unit frame, writes it and marks a response as awaited. ProcessResponse then decodes
 * one head frame within the response timeout, updates the shared SensorHeadInfo and lets
 * nextCommand choose the following command. The public setters record requests (span gain, fan
 * speed, zero calibration) that nextCommand turns into commands. All state is guarded by mu_,
 * which is released while writing, decoding, logging and calling the fan-speed callback.
 */
#include "internal/sensor/protocol/hvmsg/sensorHead.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>
#include <google/protobuf/text_format.h>

#include "internal/sensor/protocol/hvmsg/framing/framing.hpp"
#include "vorrel/helpers/hexDump.hpp"
#include "vorrel/helpers/text.hpp"

namespace hvmsg {

const helpers::Error ErrPayloadTooLarge = helpers::Error::New("payload to large for framing");

namespace {

// A write that passed on fewer bytes than asked without saying why.
const helpers::Error errShortWrite = helpers::Error::New("short write");
// Returned when SerializeToArray reports failure.
const helpers::Error errEncoding = helpers::Error::New("encoding the message failed");

// The message in Protocol Buffers text form, without the closing line end.
std::string messageText(const pb::Message& msg) {
  std::string text;
  google::protobuf::TextFormat::PrintToString(msg, &text);
  // Every trailing line end is stripped, not only the last one.
  while (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  return text;
}

}  // namespace

std::string_view String(spanWrite s) {
  static constexpr std::array<std::string_view, 5> kTexts = {"idle", "requested", "sent", "done",
                                                             "failed"};
  return helpers::TableText(kTexts, s, "unknown");
}

std::string CommandName(pb::Command c) {
  const std::string& name = pb::Command_Name(c);
  // Generated protobuf code gives an empty name for a value without one, which then prints as its
  // number.
  return name.empty() ? std::to_string(static_cast<int>(c)) : name;
}

std::unique_ptr<SensorHead> New(dbg::Logger& logger, helpers::Duration pollInterval,
                                helpers::Duration responseTimeout,
                                helpers::Duration configSetTimeout, platform::Clock& clock) {
  return std::make_unique<SensorHead>(logger, pollInterval, responseTimeout, configSetTimeout,
                                      clock);
}

SensorHead::SensorHead(dbg::Logger& logger, helpers::Duration pollInterval,
                       helpers::Duration responseTimeout, helpers::Duration configSetTimeout,
                       platform::Clock& clock)
    : logger_(logger),
      clock_(clock),
      responseTimeout_(responseTimeout),
      pollInterval_(pollInterval),
      configSetTimeout_(configSetTimeout) {
  // The first Poll therefore asks for the head's identity.
  command_.set_command(pb::GET_SENSOR_INFORMATION);
}

void SensorHead::RegisterFanSpeedCallback(OnFanSpeedUpdate cb) {
  std::lock_guard lock(mu_);
  onFanSpeedUpdate_ = std::move(cb);
}

helpers::Result<bool> SensorHead::Poll(platform::ByteWriter& w) {
  pb::Message msg;
  {
    std::lock_guard lock(mu_);
    const steadyTime now = clock_.Steady();
    // After a failed send, nothing goes out again until pollInterval has passed since the failure.
    if (lastSendFailure_ && now - *lastSendFailure_ < pollInterval_) {
      return false;
    }
    // Only GET_DATA is paced by the last send; any other command goes out on the next Poll.
    if (command_.command() == pb::GET_DATA && lastSend_ && now - *lastSend_ < pollInterval_) {
      return false;
    }
    // A copy taken under the lock, so serialising and writing run unlocked.
    msg = command_;
  }

  // Records the failure time that the pacing check above uses.
  auto failed = [&](const helpers::Error& err) {
    std::lock_guard lock(mu_);
    lastSendFailure_ = clock_.Steady();
    return helpers::Fail(err);
  };
  framing::Frame frame;
  frame.Delimiter = framing::DelimiterBase;
  frame.Address = 0;
  const std::size_t size = msg.ByteSizeLong();
  // Sizes above 65535 cannot be written in the two-byte length field.
  if (size > framing::MaxPayload) {
    return failed(ErrPayloadTooLarge);
  }
  frame.Payload.resize(size);
  if (!msg.SerializeToArray(frame.Payload.data(), static_cast<int>(size))) {
    return failed(errEncoding);
  }
  // The cast cannot truncate, because of the check above.
  frame.Length = static_cast<std::uint16_t>(size);
  const std::vector<std::uint8_t> bytes = framing::Marshal(frame);
  const platform::IOResult res = w.Write(bytes);
  // A write that returns fewer bytes than asked counts as failed even without an error.
  if (res.err || res.n < bytes.size()) {
    return failed(res.err ? res.err : errShortWrite);
  }

  logFrame(true, msg, bytes);

  std::lock_guard lock(mu_);
  lastSend_ = clock_.Steady();
  lastSendFailure_.reset();
  // ProcessResponse only works while this flag is set.
  waitingForResponse_ = true;
  return true;
}

ResponseResult SensorHead::ProcessResponse(platform::ByteReader& r, std::stop_token stop) {
  {
    std::lock_guard lock(mu_);
    if (!waitingForResponse_) {
      return {};
    }
  }

  std::optional<framing::BufferedReader> own;
  auto* buffered = dynamic_cast<framing::BufferedReader*>(&r);
  // A caller's BufferedReader of at least DefaultSize is reused, so bytes it read past this frame
  // stay for the next call. A private buffer drops such bytes on return.
  if (buffered == nullptr || buffered->Size() < framing::BufferedReader::DefaultSize) {
    buffered = &own.emplace(r);
  }
  framing::Decoder decoder(*buffered);
  // The stop token goes into the context, so a stop request ends the decode.
  framing::Context ctx = framing::Context::WithTimeout(clock_, responseTimeout_, std::move(stop));
  framing::Frame frame;
  // A failed decode, or a frame with the base unit's delimiter, returns empty and leaves
  // waitingForResponse_ set.
  if (decoder.DecodeWithContext(ctx, frame) || frame.Delimiter != framing::DelimiterHead) {
    return {};
  }
  // Receive times use wall time, while the pacing uses the steady clock.
  const helpers::Time now = clock_.Now();

  // A payload that does not parse to the end leaves what was read before the fault.
  pb::Message msg;
  (void)msg.ParseFromArray(frame.Payload.data(), static_cast<int>(frame.Payload.size()));
  logFrame(false, msg, frame.RawFrame());
  if (msg.has_error()) {
    logger_.Conditional("cC", "Received error response:", helpers::Quote(msg.error().reason()));
  }

  // Filled under the lock and logged after it is released.
  std::vector<std::string> lines;  // letter f, written once the lock is released
  std::optional<std::uint32_t> callbackSpeed;
  OnFanSpeedUpdate callback;
  {
    std::lock_guard lock(mu_);
    lastReceive_ = now;
    // Every accepted frame refreshes InfoUpdateTime; only data frames refresh ConcUpdateTime.
    sensor_.InfoUpdateTime = now;
    switch (msg.Content_case()) {
      case pb::Message::kInfo:
        sensor_.Head = msg.info();
        break;
      case pb::Message::kData: {
        sensor_.ConcUpdateTime = now;
        // Rebuilt on every data frame, so channels missing from it disappear. A repeated raw_name
        // keeps the last value.
        std::map<std::string, float> values;
        for (const pb::Data& d : msg.data().data()) {
          values[d.raw_name()] = d.value();
        }
        sensor_.Values = std::move(values);
        // Without a status in the frame, the previous status stays.
        if (msg.data().has_status()) {
          sensor_.Status = msg.data().status();
        }
        break;
      }
      case pb::Message::kConfig:
        applyFanRules(msg.config(), lines, callbackSpeed);
        // A configuration reply ends the wait that the config-set timeout watches.
        pendingConfigSetTime_.reset();
        break;
      case pb::Message::kCalibrationParam:
        sensor_.Calibration = msg.calibration_param();
        break;
      default:
        break;
    }

    // An empty default ID has no serial number, which makes nextCommand restart the init sequence.
    const pb::ID& reference = msg.has_data() ? msg.data().id()
                              : sensor_.Head ? sensor_.Head->id()
                                             : pb::ID::default_instance();
    switch (msg.command()) {
      case pb::SET_CALIBRATION_PARAM:
        setCalibrationParam_ = msg.has_error() ? spanWrite::failed : spanWrite::done;
        break;
      case pb::SET_CONFIGURATION:
      case pb::SET_RUNTIME_CONFIGURATION:
        // The desired speed is taken as applied; only SET_CONFIGURATION marks it as saved.
        sensor_.FanInfo.SpeedHz = desiredFanspeed_;
        fanspeedSaved_ = msg.command() == pb::SET_CONFIGURATION;
        break;
      case pb::ZERO_CALIBRATE:
        zeroCalibrate_ = false;
        // Completion is signalled only when the reference ID's type is KVX.
        if (reference.type() == pb::KVX) {
          zeroCalibComplete_ = true;
        }
        break;
      default:
        break;
    }

    // Replies to other commands update state but neither end the wait nor change command_.
    if (msg.command() == command_.command()) {
      waitingForResponse_ = false;
      nextCommand(reference, msg.command(), lines);
    }
    if (callbackSpeed) {
      // Copied under the lock and called only after it is released.
      callback = onFanSpeedUpdate_;
    }
  }

  for (const std::string& line : lines) {
    logger_.Conditional("f", line);
  }
  if (callback) {
    callback(*callbackSpeed);
  }
  return {true, true};
}

void SensorHead::applyFanRules(const pb::Configuration& config, std::vector<std::string>& lines,
                               std::optional<std::uint32_t>& callbackSpeed) {
  // With no info yet the version is 0.0, so the head counts as having no fan.
  const pb::Version& v = sensor_.Head ? sensor_.Head->version() : pb::Version::default_instance();
  FanInfo& fan = sensor_.FanInfo;
  fan.InfoKnown = true;
  // Version 0.3 has a fan that cannot be set; 0.4 and any major version above 0 can set it.
  fan.HasFan = v.major() > 0 || v.minor() >= 3;
  if (!fan.HasFan) {
    fan.CanSetFanSpeed = false;
    return;
  }
  fan.CanSetFanSpeed = v.major() > 0 || v.minor() >= 4;
  fan.SpeedHz = config.fan_frequency();
  lines.push_back(helpers::NewString("Received Config from head with fan-speed =", fan.SpeedHz));
  callbackSpeed = fan.SpeedHz;
}

void SensorHead::nextCommand(const pb::ID& reference, pb::Command answered,
                             std::vector<std::string>& lines) {
  const pb::ID& known = sensor_.Head ? sensor_.Head->id() : pb::ID::default_instance();
  pb::Message next;
  // An unknown or changed head identity restarts the sequence with GET_SENSOR_INFORMATION.
  if (known.serial_number().empty() || reference.type() != known.type() ||
      reference.serial_number() != known.serial_number()) {
    initSequence_ = true;
    next.set_command(pb::GET_SENSOR_INFORMATION);
  } else if (initSequence_ && answered == pb::GET_SENSOR_INFORMATION) {
    next.set_command(pb::GET_CONFIGURATION);
  } else if (initSequence_ && answered == pb::GET_CONFIGURATION) {
    initSequence_ = false;
    next.set_command(pb::GET_CALIBRATION_PARAM);
  } else if (answered == pb::SET_CONFIGURATION || answered == pb::SET_RUNTIME_CONFIGURATION) {
    next.set_command(pb::GET_CONFIGURATION);
  } else if (answered == pb::SET_CALIBRATION_PARAM) {
    next.set_command(pb::GET_CALIBRATION_PARAM);
  } else if (zeroCalibrate_) {
    zeroCalibrate_ = false;
    next.set_command(pb::ZERO_CALIBRATE);
  } else if (setCalibrationParam_ == spanWrite::requested && sensor_.Calibration) {
    next.set_command(pb::SET_CALIBRATION_PARAM);
    *next.mutable_calibration_param()->mutable_channels() = sensor_.Calibration->channels();
    setCalibrationParam_ = spanWrite::sent;
  } else if (desiredFanspeed_ != 0 &&
             (desiredFanspeed_ != sensor_.FanInfo.SpeedHz || (saveFanspeed_ && !fanspeedSaved_))) {
    lines.push_back(fmt::format(
        "Send config msg to head to {} fan-speed to {}Hz (current value from head = {})",
        saveFanspeed_ ? "SAVE" : "update runtime", desiredFanspeed_, sensor_.FanInfo.SpeedHz));
    next.set_command(saveFanspeed_ ? pb::SET_CONFIGURATION : pb::SET_RUNTIME_CONFIGURATION);
    next.mutable_config()->set_fan_frequency(desiredFanspeed_);
  } else if (pendingConfigSetTime_ &&
             clock_.Steady() - *pendingConfigSetTime_ > configSetTimeout_) {
    next.set_command(pb::GET_CONFIGURATION);
  } else {
    next.set_command(pb::GET_DATA);
  }
  command_ = std::move(next);
}

void SensorHead::logFrame(bool sent, const pb::Message& msg, std::span<const std::uint8_t> frame) {
  // GET_DATA frames are not logged while condition "i" is on.
  if (msg.command() == pb::GET_DATA && logger_.IsConditional("i")) {
    return;
  }
  if (logger_.IsConditional("c")) {
    logger_.Conditional(
        "c", "COM",
        dbg::Lines::Split(std::string(sent ? "Tx" : "Rx") + " HVMsg frame " +
                          CommandName(msg.command()) + ":\n" + helpers::HexDumpLines(frame)));
  }
  if (logger_.IsConditional("C")) {
    // The text form escapes the control characters of the message's texts: its line breaks
    // are its own.
    logger_.Conditional("C", "COM",
                        sent ? "Sent:" : "Response:", dbg::Lines::Split(messageText(msg)));
  }
}

SensorHeadInfo SensorHead::Information() const {
  std::lock_guard lock(mu_);
  return sensor_;
}

// Only the first channel with a matching raw name counts, and only when it has a user section.
void SensorHead::SetSpan(const std::string& rawName, float gain) {
  std::lock_guard lock(mu_);
  if (!sensor_.Calibration) {
    return;
  }
  for (pb::ChannelCalibration& ch : *sensor_.Calibration->mutable_channels()) {
    if (ch.raw_name() != rawName) {
      continue;
    }
    if (ch.has_user()) {
      ch.mutable_user()->set_gain(gain);
      setCalibrationParam_ = spanWrite::requested;
    }
    return;
  }
}

void SensorHead::SetDesiredFanSpeed(std::uint32_t speedHz, bool save) {
  std::lock_guard lock(mu_);
  desiredFanspeed_ = speedHz;
  saveFanspeed_ = save;
  // A new request must be saved again, and it restarts the config-set timer.
  fanspeedSaved_ = false;
  pendingConfigSetTime_ = clock_.Steady();
}

bool SensorHead::ZeroCalibrate() {
  std::lock_guard lock(mu_);
  if (zeroCalibrate_) {
    // Returns false when a zero calibration is already pending.
    return false;
  }
  zeroCalibrate_ = true;
  return true;
}

ZeroCalibState SensorHead::ZeroCalibProgress() {
  std::lock_guard lock(mu_);
  // Completion is reported once, because the exchange clears it.
  return {zeroCalibrate_, std::exchange(zeroCalibComplete_, false)};
}

void SensorHead::CancelAnyCalibration() {
  std::lock_guard lock(mu_);
  zeroCalibrate_ = false;
  // A desired speed of 0 stops nextCommand from sending fan configuration.
  desiredFanspeed_ = 0;
}

helpers::Time SensorHead::LastReceiveTime() const {
  std::lock_guard lock(mu_);
  return lastReceive_;
}

}  // namespace hvmsg
