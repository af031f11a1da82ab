// The driver of sensor heads that speak the legacy byte-packet protocol.
//
// SensorHead decides which command to send next, streams the command's bytes to the
// serial line, collects the reply bytes, lets the command's record decode them and folds
// the result into the head information. The sensor manager calls Poll and then
// ProcessResponse on every main-loop pass; ZeroCalibrate, CancelAnyCalibration, SetSpan and
// SetDesiredFanSpeed may come from another thread. A mutex guards the driver's state; it is
// never held while the serial line is written or read, nor while a line is logged.
//
// A new driver identifies the head from scratch: 0xE1 and 0xFB alternate until the
// information reply names the head; a one-channel head has its channel at once, a head
// with several channels next gets 0xF9; then one parameter read 0x18; from then on 0x1A
// every poll interval, with 0xFB every identify interval. A zero calibration or a span
// change goes ahead of the data requests.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/byteStream.hpp"
#include "internal/platform/clock.hpp"
#include "internal/vorrel/protocols/sensorhead/sensorStatus.hpp"
#include "internal/vorrel/protocols/sensorhead/sensorhead.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace hvmv5 {

struct ChannelData {
  float Concentration = 0;  // in the head's own unit
  int DecimalPoints = 0;
  sensorhead::SensorStatus Status;
  helpers::Error Err;
  float Span = 0;  // the head's span gain

  friend bool operator==(const ChannelData&, const ChannelData&) = default;
};

// What the driver knows of the head.
struct SensorHeadInfo {
  std::string ProductType;  // the head's name; empty until identified
  std::string Version;
  int DecimalPoints = 0;
  helpers::Error Err;
  int NumChannels = 0;
  std::map<std::string, ChannelData> Channels;
  helpers::Time ConcUpdateTime{};  // the last reply that carried a concentration
  helpers::Time InfoUpdateTime{};  // the last reply that changed anything
  std::vector<sensorhead::Protocol> SupportedProtocols;
  std::optional<sensorhead::Parameters> Parameters;  // none until read
};

// The record of one exchange, as the driver uses it (see sensorhead/records.hpp).
class sensorheadCommandEncodeDecoder {
 public:
  virtual ~sensorheadCommandEncodeDecoder() = default;
  virtual std::span<const std::uint8_t> Bytes() const = 0;
  virtual platform::IOResult Read(std::span<std::uint8_t> buf) = 0;
  virtual void Reset() = 0;
  virtual std::string String() const = 0;
  virtual platform::IOResult Write(std::span<const std::uint8_t> data) = 0;
};

class commandHandler;

class SensorHead {
 public:
  struct PollResult {
    bool sent = false;
    helpers::Error err;
  };
  struct ResponseResult {
    bool responded = false;  // reply bytes were decoded
    bool changed = false;    // they changed the head information
  };
  struct CalibProgress {
    bool inProgress = false;
    bool complete = false;
  };

  // Uses the Sensor section's ResponseTimeout, HVMv5IdentifyRequestFreq and PollInterval.
  SensorHead(dbg::Logger& logger, const tpconfig::SensorConfig& config, platform::Clock& clock);
  ~SensorHead();
  SensorHead(const SensorHead&) = delete;
  SensorHead& operator=(const SensorHead&) = delete;

  // Sends at most one exchange's bytes (the set-parameter packet is followed at once by
  // the parameter read).
  PollResult Poll(platform::ByteWriter& w);
  // Reads what has arrived and decodes it.
  ResponseResult ProcessResponse(platform::ByteReader& r);

  SensorHeadInfo Information() const;

  // False when a zero calibration is already flagged; otherwise flags one.
  bool ZeroCalibrate();
  // Always {false, false}: progress shows in the channels' statuses.
  CalibProgress ZeroCalibProgress() const { return {}; }
  void CancelAnyCalibration();
  // Once the parameter block is known, sets its gain and has it written to the head;
  // before that it does nothing. The head has one gain for all channels, so the channel
  // name is not used.
  void SetSpan(std::string_view rawName, float gain);
  // Legacy heads have no fan control.
  void SetDesiredFanSpeed(unsigned speedHz, bool save) {
    (void)speedHz;
    (void)save;
  }
  helpers::Time LastReceiveTime() const;

  helpers::Duration ResponseTimeout() const { return responseTimeout_; }
  helpers::Duration IdentifyRequestInterval() const { return identifyRequestInterval_; }
  helpers::Duration PollInterval() const { return pollInterval_; }

  // The most bytes kept while waiting for a decodable reply; older ones are dropped.
  static constexpr std::size_t kMaxResponseBytes = 4096;

 private:
  struct sendOutcome;
  // Under the lock: the handler of the next regular exchange.
  std::shared_ptr<commandHandler> commandHandlerLocked(platform::SteadyTime now);
  // Without the lock: resets the handler's record and streams it into the writer.
  sendOutcome sendCommand(commandHandler& handler, platform::ByteWriter& w);
  // Under the lock: the bookkeeping of a send attempt.
  void recordSendLocked(const sendOutcome& out, platform::SteadyTime now);

  dbg::Logger& logger_;
  platform::Clock& clock_;

  mutable std::mutex mu_;  // guards everything below
  std::shared_ptr<commandHandler> currentCommand_;
  std::vector<std::uint8_t> respBuf_;
  helpers::Time lastReceive_{};
  platform::SteadyTime lastSend_{};
  platform::SteadyTime lastInfoSendTime_{};
  platform::SteadyTime lastDataUpdateSendTime_{};
  platform::SteadyTime lastFailedSend_{};  // a write that sent nothing; zero after a success
  bool isResponsePending_ = false;
  helpers::Duration responseTimeout_;
  helpers::Duration identifyRequestInterval_;
  helpers::Duration pollInterval_;
  bool zeroCalibration_ = false;
  bool setParameters_ = false;
  bool setParametersRequest_ = false;
  bool parametersRequested_ = false;
  SensorHeadInfo info_;
  std::vector<std::string> channelOrder_;  // the channel names in the order the head gave
};

}  // namespace hvmv5
