// The sensor manager: owns the sensor head.
//
// Once per main-loop pass (Update) the current head driver sends a request and reads the
// reply; the manager detects the protocol the head speaks (legacy discovery that names the
// framed protocol switches to the framed driver), folds the driver's head information into
// its own channel table, notices a new or changed head, counts unanswered requests and
// resets the head when it stops answering, feeds the rolling statistics and keeps the
// connection state. UpdatedData builds the measurement snapshot from the table: the sensor
// table rows (sensorSpec.csv) override the head's type, unit, decimals and display name, and every
// value leaves in ppm (gases) or µg/m³ (particulates). The manager also runs the zero
// calibration state machine, passes span and fan-speed changes to the head and answers the
// configuration's span callbacks. It starts no thread.
//
// Threads: Update and everything it calls run on the main loop. UpdatedData, the span
// callbacks, StartZeroCalibration, CheckZeroCalibration and SetDesiredFanSpeed may come from
// the UI thread. infoLock_ (reader/writer) guards the table, the connection state, the change
// flags and the driver handle; the zero-calibration record has its own lock. No lock is held
// while the driver reads or writes the line, nor while logging or calling the configuration
// or the statistics.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/byteStream.hpp"
#include "internal/platform/clock.hpp"
#include "internal/sensor/protocol/hvmsg/fanInfo.hpp"
#include "internal/sensor/protocol/hvmsg/sensorHead.hpp"
#include "internal/sensor/protocol/hvmv5/hvmv5.hpp"
#include "internal/sensor/sensorStats/sensorStats.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "internal/vorrel/protocols/sensorhead/sensorStatus.hpp"
#include "internal/vorrel/protocols/sensorhead/sensorhead.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace sensor {

// --- States -------------------------------------------------------------------------------

enum class CommsState : int {
  NoSensorConnected = 0,
  ConnectedToSensor = 1,
  ReceivingData = 2,
};

// "No sensor connected", "Connected to sensor", "Receiving data from sensor"; "Unknown
// state" for any other value.
std::string_view String(CommsState s);

enum class ZeroCalibrationState : int {
  Idle = 0,
  RequestPending = 1,
  Requested = 2,
  InProgress = 3,
  Complete = 4,
};

// "Idle", "Request Pending", "Requested", "In Progress", "Complete"; "Unknown" otherwise.
std::string_view String(ZeroCalibrationState s);

// A concentration counts as current for this long (measured on the steady clock from the
// pass that took it in, so that a change of the wall clock neither ages nor freshens it).
inline constexpr helpers::Duration kGettingDataWindow = std::chrono::seconds(180);
// The framed driver's wait before it reads the configuration again after a fan-speed
// request that was not confirmed.
inline constexpr helpers::Duration kConfigSetTimeout = std::chrono::seconds(5);
// A framed head whose serial number is this has never had one programmed; it counts as
// empty.
inline constexpr std::string_view kDefaultKVXSerial = "2201-2000002-Z";

// --- What the manager needs of others -------------------------------------------------------

using GetSensorSpanFn = std::function<std::pair<float, bool>(const std::string& channel)>;
using SetSensorSpanFn = std::function<void(const std::string& channel, float gain)>;

// The configuration as the manager uses it.
class configer {
 public:
  virtual ~configer() = default;
  virtual void RegisterGetSensorSpanCallback(GetSensorSpanFn fn) = 0;
  virtual void RegisterSetSensorSpanCallback(SetSensorSpanFn fn) = 0;
  // A copy of the Sensor section (timings, RetryCount, the sensor table rows).
  virtual tpconfig::SensorConfig SensorSettings() const = 0;
  virtual void SetFanConfigOverride(const hvmsg::FanInfo& fan) = 0;
};

// Binds any provider with these four methods (the configuration) to configer.
template <typename C>
class ConfigerFor final : public configer {
 public:
  explicit ConfigerFor(C& c) : c_(c) {}
  void RegisterGetSensorSpanCallback(GetSensorSpanFn fn) override {
    c_.RegisterGetSensorSpanCallback(std::move(fn));
  }
  void RegisterSetSensorSpanCallback(SetSensorSpanFn fn) override {
    c_.RegisterSetSensorSpanCallback(std::move(fn));
  }
  tpconfig::SensorConfig SensorSettings() const override { return c_.SensorSettings(); }
  void SetFanConfigOverride(const hvmsg::FanInfo& fan) override { c_.SetFanConfigOverride(fan); }

 private:
  C& c_;
};

// The rolling statistics as the manager feeds them.
class sensorStater {
 public:
  virtual ~sensorStater() = default;
  virtual void ProcessSensorData(std::span<const sensorStats::ChannelValue> values,
                                 helpers::Time t) = 0;
};

// Binds any provider with ProcessSensorData (sensorStats::SensorStats) to sensorStater.
template <typename S>
class StaterFor final : public sensorStater {
 public:
  explicit StaterFor(S& s) : s_(s) {}
  void ProcessSensorData(std::span<const sensorStats::ChannelValue> values,
                         helpers::Time t) override {
    s_.ProcessSensorData(values, t);
  }

 private:
  S& s_;
};

// --- Head drivers -------------------------------------------------------------------------

// A send: something went out, and the failure that stopped it.
struct PollResult {
  bool Sent = false;
  helpers::Error Err{};
};

// A reply was decoded, and it changed the head information.
struct ResponseResult {
  bool Responded = false;
  bool Changed = false;
};

// What a driver knows of a zero calibration.
struct CalibProgress {
  bool InProgress = false;
  bool Complete = false;
};

// A head driver as the manager drives it. Poll and ProcessResponse come from the main loop;
// SetSpan, SetDesiredFanSpeed, ZeroCalibrate and CancelAnyCalibration may come from any
// thread and only set what the next Poll reads.
class sensorHead {
 public:
  virtual ~sensorHead() = default;
  virtual void CancelAnyCalibration() = 0;
  virtual helpers::Time LastReceiveTime() const = 0;
  virtual PollResult Poll(platform::ByteWriter& w) = 0;
  virtual ResponseResult ProcessResponse(platform::ByteReader& r) = 0;
  virtual void SetDesiredFanSpeed(unsigned speedHz, bool save) = 0;
  virtual void SetSpan(const std::string& rawName, float gain) = 0;
  virtual CalibProgress ZeroCalibProgress() = 0;
  virtual bool ZeroCalibrate() = 0;
};

// A driver of the legacy byte-packet protocol.
class legacyHead : public sensorHead {
 public:
  virtual hvmv5::SensorHeadInfo Information() const = 0;
};

// A driver of the framed protocol.
class framedHead : public sensorHead {
 public:
  virtual hvmsg::SensorHeadInfo Information() const = 0;
  // Told the head's fan speed whenever the head reports it; runs on the main loop.
  virtual void RegisterFanSpeedCallback(hvmsg::OnFanSpeedUpdate cb) = 0;
};

// A protocol's head H behind the manager's interface I for that protocol: what both drivers
// pass on to their head as it is.
template <typename H, typename I>
class headDriver : public I {
 public:
  using Info = decltype(std::declval<const H&>().Information());

  template <typename... Args>
  explicit headDriver(Args&&... args) : head_(std::forward<Args>(args)...) {}

  void CancelAnyCalibration() override { head_.CancelAnyCalibration(); }
  helpers::Time LastReceiveTime() const override { return head_.LastReceiveTime(); }
  void SetDesiredFanSpeed(unsigned speedHz, bool save) override {
    head_.SetDesiredFanSpeed(speedHz, save);
  }
  void SetSpan(const std::string& rawName, float gain) override { head_.SetSpan(rawName, gain); }
  bool ZeroCalibrate() override { return head_.ZeroCalibrate(); }
  Info Information() const override { return head_.Information(); }

 protected:
  H head_;
};

// hvmv5::SensorHead behind legacyHead. The legacy head has one gain for all its channels:
// SetSpan's name is not used.
class hvmv5Driver final : public headDriver<hvmv5::SensorHead, legacyHead> {
 public:
  hvmv5Driver(dbg::Logger& logger, const tpconfig::SensorConfig& config, platform::Clock& clock)
      : headDriver(logger, config, clock) {}

  PollResult Poll(platform::ByteWriter& w) override;
  ResponseResult ProcessResponse(platform::ByteReader& r) override;
  CalibProgress ZeroCalibProgress() override;
};

// hvmsg::SensorHead behind framedHead.
class hvmsgDriver final : public headDriver<hvmsg::SensorHead, framedHead> {
 public:
  hvmsgDriver(dbg::Logger& logger, helpers::Duration pollInterval,
              helpers::Duration responseTimeout, helpers::Duration configSetTimeout,
              platform::Clock& clock)
      : headDriver(logger, pollInterval, responseTimeout, configSetTimeout, clock) {}

  PollResult Poll(platform::ByteWriter& w) override;
  ResponseResult ProcessResponse(platform::ByteReader& r) override;
  // A zero calibration asked for and not yet sent counts as in progress.
  CalibProgress ZeroCalibProgress() override;
  void RegisterFanSpeedCallback(hvmsg::OnFanSpeedUpdate cb) override {
    head_.RegisterFanSpeedCallback(std::move(cb));
  }
};

// How the manager makes its drivers. An empty function makes the real driver; tests put
// fakes here.
struct Drivers {
  std::function<std::unique_ptr<legacyHead>(const tpconfig::SensorConfig& config)> Legacy;
  std::function<std::unique_ptr<framedHead>(helpers::Duration pollInterval,
                                            helpers::Duration responseTimeout,
                                            helpers::Duration configSetTimeout)>
      Framed;
};

// --- The channel table --------------------------------------------------------------------

// What the head says of a channel, in the head's unit.
struct channelInfo {
  float concentration = 0;
  int decimalPoints = 0;
  sensorhead::SensorStatus status{};
  std::string chDisplayName{};
  tpsensor::SensorType chType = tpsensor::SensorType::Unknown;
  tpsensor::SensorUnit chUnit = tpsensor::SensorUnit::Unknown;
  float chConvFactor = 0;
};

// The user's span calibration of a channel.
struct channelCalib {
  tpsensor::SpanInfo UserSpanInfo{};
};

struct channelData : channelInfo, channelCalib {};

// The head as the manager knows it.
struct sensorInformation {
  std::string productType{};
  std::string serialNumber{};
  std::string headName{};
  std::string fwVersion{};
  std::map<std::string, channelData> channels{};  // by raw channel name
  hvmsg::FanInfo fan{};
  helpers::Time concUpdateTime{};
  helpers::Time infoUpdateTime{};
  std::vector<sensorhead::Protocol> supportedProtocols{};

  // Debug text: identity, fan (once known) and one line per channel.
  std::string String() const;
};

// The zero-calibration state with what a poller has been shown. Every operation takes the
// lock in write mode; none logs.
class zeroCalibration {
 public:
  // Sets a state; Idle, Request Pending and Requested count as reported at once, and In
  // Progress and Complete end the retries.
  void set(ZeroCalibrationState s);
  // Request Pending with `retries` requests allowed.
  void start(int retries);
  // A request accepted by the driver: Requested, one retry used.
  void request();
  // Back to Idle with no retries; true when it was not Idle.
  bool cancel();
  // What a reply showed: In Progress while calibrating; afterwards (or when the driver says
  // so) Complete.
  void progress(bool inProgress, bool complete);
  int retries() const;
  ZeroCalibrationState state() const;
  // The next state a poller is shown (see Sensor::CheckZeroCalibration).
  ZeroCalibrationState check();

 private:
  void setLocked(ZeroCalibrationState s);

  mutable std::shared_mutex mu_;
  ZeroCalibrationState current_ = ZeroCalibrationState::Idle;
  ZeroCalibrationState lastKnown_ = ZeroCalibrationState::Idle;
  int retry_ = 0;  // requests still allowed
};

// --- The manager --------------------------------------------------------------------------

class Sensor {
 public:
  // Reads RetryCount, then resets the head with force, which makes a legacy driver.
  Sensor(dbg::Logger& logger, configer& config, platform::ByteReader& reader,
         platform::ByteWriter& writer, sensorStater& stats,
         platform::Clock& clock = platform::DefaultClock(), Drivers drivers = {});
  Sensor(const Sensor&) = delete;
  Sensor& operator=(const Sensor&) = delete;

  // Registers the span callbacks with the configuration.
  void InitsComplete();
  // One main-loop pass: send a request, take the reply, check the connection.
  void Update();
  helpers::Error Close() { return {}; }

  // The snapshot and whether the head changed since the last consuming call. consume clears
  // the change flags (the display consumes; everyone else looks).
  std::pair<tpsensor::SensorReadData, bool> UpdatedData(bool consume);

  // Asks for a zero calibration; false (and nothing changes) while no head is connected.
  bool StartZeroCalibration();
  // The zero-calibration state as a poller should see it: every state from Requested on is
  // shown at least once, in order.
  ZeroCalibrationState CheckZeroCalibration();

  // Passes a fan speed to the head; with save also to the configuration's fan override.
  void SetDesiredFanSpeed(unsigned speedHz, bool save);

  // The connection state (for diagnostics).
  CommsState CommsStatus() const;

 private:
  // A line to log once the table's lock is released.
  struct logLine {
    dbg::Severity severity;
    std::string text;
  };
  struct foldResult {
    bool changed = false;  // a new or different head
    bool newConcentration = false;
    bool switchToFramed = false;  // legacy discovery names the framed protocol
    std::string tableText;        // the table's debug text, when asked for and it changed
  };

  void sendRequest();
  void checkResponse();
  void checkComms();
  // The folds of the drivers' information into the table, under its write lock. Lines to log
  // are collected in `lines`; withTableText asks for the table's text when the head or its
  // channel list changed.
  foldResult updateHVMv5(const hvmv5::SensorHeadInfo& in, bool withTableText,
                         std::vector<logLine>& lines);
  foldResult updateHVMSG(const hvmsg::SensorHeadInfo& in, bool withTableText,
                         std::vector<logLine>& lines);
  bool isZeroCalibrating() const;
  void feedStatistics();

  void reset(bool force);
  void initHead();
  std::shared_ptr<sensorHead> headForProtocol(sensorhead::Protocol protocol);
  void setCommsState(CommsState s);
  std::shared_ptr<sensorHead> currentHead() const;

  std::pair<float, bool> getSensorSpan(const std::string& rawName);
  void setSensorSpan(const std::string& rawName, float gain);

  void writeLines(const std::vector<logLine>& lines);

  dbg::Logger& logger_;
  configer& config_;
  platform::ByteReader& reader_;
  platform::ByteWriter& writer_;
  sensorStater& stats_;
  platform::Clock& clock_;
  Drivers drivers_;

  mutable std::shared_mutex infoLock_;  // guards the fields up to lastInfoUpdateTime_
  sensorInformation info_;
  CommsState commsState_ = CommsState::NoSensorConnected;
  bool commsChangedFlag_ = false;
  std::shared_ptr<sensorHead> head_;  // replaced on the main loop only
  bool headChangedFlag_ = false;
  bool isLegacy_ = false;  // the last reply came from the legacy driver
  helpers::Time lastInfoUpdateTime_{};
  // When the table's concentration time last changed to a new reading; none while the
  // table holds no reading.
  std::optional<platform::SteadyTime> concSeen_;

  zeroCalibration zeroCalState_;

  // Main loop only.
  const unsigned retryCount_;
  unsigned missedResponse_ = 0;  // requests sent since the last reply
};

// A manager on the serial port given as reader and writer.
std::unique_ptr<Sensor> New(dbg::Logger& logger, configer& config, platform::ByteReader& reader,
                            platform::ByteWriter& writer, sensorStater& stats,
                            platform::Clock& clock = platform::DefaultClock(),
                            Drivers drivers = {});

// A manager on a serial port that reads and writes (halUART::UART).
template <typename Port>
requires std::derived_from<Port, platform::ByteReader> &&
    std::derived_from<Port, platform::ByteWriter>
        std::unique_ptr<Sensor> New(dbg::Logger& logger, configer& config, Port& port,
                                    sensorStater& stats,
                                    platform::Clock& clock = platform::DefaultClock(),
                                    Drivers drivers = {}) {
  return New(logger, config, static_cast<platform::ByteReader&>(port),
             static_cast<platform::ByteWriter&>(port), stats, clock, std::move(drivers));
}

// A value and its decimals in the head's unit, normalised to ppm (from ppb) or µg/m³ (from
// mg/m³); ppm, µg/m³ and unknown units keep both.
std::pair<float, int> Normalise(tpsensor::SensorUnit unit, float value, int decimalPoints);

}  // namespace sensor
