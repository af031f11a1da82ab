// The driver of a sensor head that speaks framed Protocol Buffers messages.
//
// One request is outstanding at a time. Poll sends it (GET_DATA once per poll interval, any
// other request on every call until it is answered); ProcessResponse waits up to the
// response time-out for a frame from the head, folds the reply into the head information
// and, when the reply answers the outstanding request, chooses the next one:
//   a new or unidentified head:  GET_SENSOR_INFORMATION, GET_CONFIGURATION,
//                                GET_CALIBRATION_PARAM
//   a span write:                SET_CALIBRATION_PARAM, GET_CALIBRATION_PARAM
//   a fan-speed change:          SET_CONFIGURATION or SET_RUNTIME_CONFIGURATION,
//                                GET_CONFIGURATION
//   a zero calibration:          ZERO_CALIBRATE
//   otherwise:                   GET_DATA
//
// Poll and ProcessResponse come from the main loop; SetSpan, SetDesiredFanSpeed,
// ZeroCalibrate, CancelAnyCalibration and the readers may come from any thread. The state
// is guarded by a mutex that is never held while the line is read or written, while logging
// or while the fan-speed callback runs. After a failed send the next attempt waits for the
// poll interval, so a broken line is not written (and logged) on every pass.
//
// Debug letters: c (frames as hex dumps), C (messages in text form), i (leaves GET_DATA out
// of c and C), f (fan speed).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/byteStream.hpp"
#include "internal/platform/clock.hpp"
#include "internal/sensor/protocol/hvmsg/fanInfo.hpp"
#include "internal/sensor/protocol/hvmsg/proto/message.pb.h"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace hvmsg {

namespace pb = halvorn::sensorhead;

// Told the head's fan speed in Hz whenever a configuration reply reports it.
using OnFanSpeedUpdate = std::function<void(std::uint32_t speedHz)>;

// What the driver knows of its head.
struct SensorHeadInfo {
  helpers::Time InfoUpdateTime = helpers::kZeroTime;  // the last valid reply frame
  helpers::Time ConcUpdateTime = helpers::kZeroTime;  // the last data reply
  std::optional<pb::SensorInfo> Head;                 // the last SensorInfo
  std::optional<pb::SensorStatus> Status;             // the last SensorStatus
  std::optional<pb::Calibration> Calibration;         // the last Calibration
  hvmsg::FanInfo FanInfo;
  std::map<std::string, float> Values;  // raw_name → value of the last data reply
};

// ProcessResponse's outcome: a valid reply frame arrived, and it changed the information
// (both are set together).
struct ResponseResult {
  bool Responded = false;
  bool Changed = false;
};

// ZeroCalibProgress's outcome.
struct ZeroCalibState {
  bool Flagged = false;   // a zero calibration is asked for and not yet sent
  bool Complete = false;  // a zero calibration finished since the last look
};

// The state of a span write.
enum class spanWrite : int { idle, requested, sent, done, failed };

// "idle", "requested", "sent", "done", "failed".
std::string_view String(spanWrite s);

// Refusal of a request whose encoded message does not fit a frame.
extern const helpers::Error ErrPayloadTooLarge;  // "payload to large for framing"

class SensorHead {
 public:
  // The default time a fan-speed request may go unconfirmed before the configuration is
  // read again.
  static constexpr helpers::Duration DefaultConfigSetTimeout = std::chrono::seconds{5};

  SensorHead(dbg::Logger& logger, helpers::Duration pollInterval, helpers::Duration responseTimeout,
             helpers::Duration configSetTimeout = DefaultConfigSetTimeout,
             platform::Clock& clock = platform::DefaultClock());
  SensorHead(const SensorHead&) = delete;
  SensorHead& operator=(const SensorHead&) = delete;

  // Sets (or with an empty function removes) the fan-speed callback. It runs on the thread
  // that calls ProcessResponse, with no lock held.
  void RegisterFanSpeedCallback(OnFanSpeedUpdate cb);

  // Sends the outstanding request when it is due; true when it was written. Failures (the
  // request stays outstanding): ErrPayloadTooLarge, or the writer's error.
  helpers::Result<bool> Poll(platform::ByteWriter& w);

  // While a request is outstanding, reads one frame from the head (through a 4096-byte
  // buffer; r itself when it is a framing::BufferedReader at least that large) waiting up to
  // the response time-out, and applies it. Nothing arrived, a bad frame or a frame not from
  // a head: {false, false}, the request stays outstanding. stop cuts the wait short.
  ResponseResult ProcessResponse(platform::ByteReader& r, std::stop_token stop = {});

  // A copy of the head information.
  SensorHeadInfo Information() const;

  // With calibration data known, sets the user span gain of the first calibration channel
  // named rawName that has a user span, and asks for a span write. Otherwise nothing.
  void SetSpan(const std::string& rawName, float gain);

  // Asks for a fan speed (0: none), saved in the head when save is set.
  void SetDesiredFanSpeed(std::uint32_t speedHz, bool save);

  // Asks for a zero calibration; false when one is already asked for.
  bool ZeroCalibrate();

  // Whether a zero calibration is asked for, and whether one completed since the last call.
  ZeroCalibState ZeroCalibProgress();

  // Drops an asked-for zero calibration and fan speed.
  void CancelAnyCalibration();

  // When the last valid reply frame arrived (zero before the first).
  helpers::Time LastReceiveTime() const;

 private:
  using steadyTime = platform::SteadyTime;

  // The next request after a reply to `answered`, by the rules above; lines to log go to
  // `lines` (written once the lock is released). Called with mu_ held.
  void nextCommand(const pb::ID& reference, pb::Command answered, std::vector<std::string>& lines);
  // Applies a configuration content. Called with mu_ held.
  void applyFanRules(const pb::Configuration& config, std::vector<std::string>& lines,
                     std::optional<std::uint32_t>& callbackSpeed);
  // The debug lines of a frame and its message ("Tx"/"Sent:" or "Rx"/"Response:").
  void logFrame(bool sent, const pb::Message& msg, std::span<const std::uint8_t> frame);

  dbg::Logger& logger_;
  platform::Clock& clock_;

  mutable std::mutex mu_;  // guards everything below
  helpers::Time lastReceive_ = helpers::kZeroTime;
  std::optional<steadyTime> lastSend_;
  std::optional<steadyTime> pendingConfigSetTime_;  // the last fan-speed request, unconfirmed
  const helpers::Duration responseTimeout_;         // fixed at construction, read without the lock
  const helpers::Duration pollInterval_;
  const helpers::Duration configSetTimeout_;
  OnFanSpeedUpdate onFanSpeedUpdate_;
  SensorHeadInfo sensor_;
  pb::Message command_;  // the outstanding request
  bool waitingForResponse_ = false;
  bool initSequence_ = true;
  spanWrite setCalibrationParam_ = spanWrite::idle;
  bool zeroCalibrate_ = false;
  std::uint32_t desiredFanspeed_ = 0;
  bool saveFanspeed_ = false;
  bool fanspeedSaved_ = false;
  bool zeroCalibComplete_ = false;
  std::optional<steadyTime> lastSendFailure_;  // the last failed send, until one succeeds
};

// A driver whose first request is GET_SENSOR_INFORMATION.
std::unique_ptr<SensorHead> New(dbg::Logger& logger, helpers::Duration pollInterval,
                                helpers::Duration responseTimeout,
                                helpers::Duration configSetTimeout,
                                platform::Clock& clock = platform::DefaultClock());

// The value name of a command ("GET_DATA"), or its number for one outside the schema.
std::string CommandName(pb::Command c);

}  // namespace hvmsg
