/*
 * Each Update pass polls the current head driver, then decodes its reply and folds it into the
 * channel table, then judges the connection from the count of unanswered polls and the age of the
 * last concentration. The driver handle is copied out of infoLock_ with currentHead before any
 * driver call, so the line is read and written with no lock held. A reset always cancels any zero
 * calibration and clears the fan override, and it builds a fresh legacy driver unless it is
 * unforced and the sensor is already disconnected. A legacy reply that names the framed protocol
 * swaps in the framed driver within the same pass.
 */
#include "internal/sensor/sensor.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <tuple>

#include "vorrel/helpers/text.hpp"

namespace sensor {

using helpers::Time;
using tpsensor::SensorType;
using tpsensor::SensorUnit;

std::string_view String(CommsState s) {
  static constexpr std::array<std::string_view, 3> kTexts = {
      "No sensor connected", "Connected to sensor", "Receiving data from sensor"};
  return helpers::TableText(kTexts, s, "Unknown state");
}

std::string_view String(ZeroCalibrationState s) {
  static constexpr std::array<std::string_view, 5> kTexts = {"Idle", "Request Pending", "Requested",
                                                             "In Progress", "Complete"};
  return helpers::TableText(kTexts, s, "Unknown");
}

std::pair<float, int> Normalise(SensorUnit unit, float value, int decimalPoints) {
  switch (unit) {
    // Ppb divides by 1000 and adds three decimals, so no digit is lost: 450 ppb with 0 decimals
    // becomes 0.45 with 3.
    case SensorUnit::Ppb:
      return {value / 1000.0f, decimalPoints + 3};
    // mg/m³ multiplies by 1000 and drops three decimals, clamped at zero: 0.035 with 3 decimals
    // becomes 35 with 0, and with 2 decimals also 0 rather than -1.
    case SensorUnit::MgPerM3:
      return {value * 1000.0f, std::max(decimalPoints - 3, 0)};
    default:
      return {value, decimalPoints};
  }
}

// --- zeroCalibration -------------------------------------------------------------------------

void zeroCalibration::setLocked(ZeroCalibrationState s) {
  // current_ always changes, but lastKnown_ follows only the early states, so after a jump to In
  // Progress or Complete, check() can still walk the poller forward one step at a time. Zeroing
  // retry_ there stops sendRequest from asking the driver again.
  current_ = s;
  switch (s) {
    case ZeroCalibrationState::Idle:
    case ZeroCalibrationState::RequestPending:
    case ZeroCalibrationState::Requested:
      lastKnown_ = s;
      break;
    case ZeroCalibrationState::InProgress:
    case ZeroCalibrationState::Complete:
      retry_ = 0;
      break;
  }
}

void zeroCalibration::set(ZeroCalibrationState s) {
  std::unique_lock lock(mu_);
  setLocked(s);
}

void zeroCalibration::start(int retries) {
  std::unique_lock lock(mu_);
  // retry_ is set before the state so that the next sendRequest, which asks the driver only while
  // retries() > 0, sees both together under one lock.
  retry_ = retries;
  setLocked(ZeroCalibrationState::RequestPending);
}

void zeroCalibration::request() {
  std::unique_lock lock(mu_);
  // Called only after the driver accepted a request; retry_ stops at zero, so start(3) allows at
  // most three accepted requests.
  setLocked(ZeroCalibrationState::Requested);
  if (retry_ > 0) {
    --retry_;
  }
}

bool zeroCalibration::cancel() {
  std::unique_lock lock(mu_);
  if (current_ == ZeroCalibrationState::Idle) {
    return false;
  }
  // setLocked(Idle) leaves retry_ untouched, so it is zeroed separately.
  setLocked(ZeroCalibrationState::Idle);
  retry_ = 0;
  return true;
}

void zeroCalibration::progress(bool inProgress, bool complete) {
  std::unique_lock lock(mu_);
  if (inProgress) {
    setLocked(ZeroCalibrationState::InProgress);
  } else if (complete || current_ == ZeroCalibrationState::InProgress) {
    setLocked(ZeroCalibrationState::Complete);
  }
}

int zeroCalibration::retries() const {
  std::unique_lock lock(mu_);
  return retry_;
}

ZeroCalibrationState zeroCalibration::state() const {
  std::unique_lock lock(mu_);
  return current_;
}

ZeroCalibrationState zeroCalibration::check() {
  std::unique_lock lock(mu_);
  // Relies on the enum's numeric order. Example: lastKnown_ Requested and current_ Complete give
  // Requested, then In Progress, then Complete on three calls.
  if (lastKnown_ < current_) {
    const ZeroCalibrationState shown = lastKnown_;
    lastKnown_ = static_cast<ZeroCalibrationState>(static_cast<int>(lastKnown_) + 1);
    return shown;
  }
  return current_;
}

// --- Construction ------------------------------------------------------------------------------

std::unique_ptr<Sensor> New(dbg::Logger& logger, configer& config, platform::ByteReader& reader,
                            platform::ByteWriter& writer, sensorStater& stats,
                            platform::Clock& clock, Drivers drivers) {
  return std::make_unique<Sensor>(logger, config, reader, writer, stats, clock, std::move(drivers));
}

Sensor::Sensor(dbg::Logger& logger, configer& config, platform::ByteReader& reader,
               platform::ByteWriter& writer, sensorStater& stats, platform::Clock& clock,
               Drivers drivers)
    : logger_(logger),
      config_(config),
      reader_(reader),
      writer_(writer),
      stats_(stats),
      clock_(clock),
      drivers_(std::move(drivers)),
      retryCount_(config.SensorSettings().RetryCount) {
  // commsState_ starts as NoSensorConnected, so only force gets past reset's early return and
  // builds the first driver.
  reset(true);
}

void Sensor::InitsComplete() {
  // The callbacks capture this, so they only work while this Sensor lives.
  config_.RegisterGetSensorSpanCallback(
      [this](const std::string& channel) { return getSensorSpan(channel); });
  config_.RegisterSetSensorSpanCallback(
      [this](const std::string& channel, float gain) { setSensorSpan(channel, gain); });
}

CommsState Sensor::CommsStatus() const {
  std::shared_lock lock(infoLock_);
  return commsState_;
}

std::shared_ptr<sensorHead> Sensor::currentHead() const {
  // The returned copy keeps the driver alive for the caller even if the main loop replaces head_
  // after the lock is released.
  std::shared_lock lock(infoLock_);
  return head_;
}

void Sensor::writeLines(const std::vector<logLine>& lines) {
  for (const logLine& l : lines) {
    switch (l.severity) {
      case dbg::Severity::Error:
        logger_.Error(l.text);
        break;
      case dbg::Severity::Warning:
        logger_.Warning(l.text);
        break;
      case dbg::Severity::Info:
        logger_.Info(l.text);
        break;
      // Any severity other than the three named ones is logged as Debug.
      default:
        logger_.Debug(l.text);
        break;
    }
  }
}

// --- Drivers -----------------------------------------------------------------------------------

std::shared_ptr<sensorHead> Sensor::headForProtocol(sensorhead::Protocol protocol) {
  logger_.Info("Communicating with Sensorhead using", sensorhead::String(protocol), "protocol");
  const tpconfig::SensorConfig settings = config_.SensorSettings();
  switch (protocol) {
    case sensorhead::Protocol::HVMv5:
      // A factory in drivers_ takes precedence over the real driver; a protocol not listed here
      // gives nullptr, which every caller treats as no head.
      if (drivers_.Legacy) {
        return drivers_.Legacy(settings);
      }
      return std::make_shared<hvmv5Driver>(logger_, settings, clock_);
    case sensorhead::Protocol::HVMsg: {
      std::shared_ptr<framedHead> head;
      if (drivers_.Framed) {
        head = drivers_.Framed(settings.PollInterval, settings.ResponseTimeout, kConfigSetTimeout);
      } else {
        head = std::make_shared<hvmsgDriver>(logger_, settings.PollInterval,
                                             settings.ResponseTimeout, kConfigSetTimeout, clock_);
      }
      // A Framed factory may return null, in which case no callback is registered and null is
      // passed on.
      if (head) {
        head->RegisterFanSpeedCallback([this](std::uint32_t speedHz) {
          bool canSet = false;
          {
            // The lock is held only to read CanSetFanSpeed; the configuration is called after it
            // is released.
            std::shared_lock lock(infoLock_);
            canSet = info_.fan.CanSetFanSpeed;
          }
          config_.SetFanConfigOverride(hvmsg::FanInfo{
              .InfoKnown = true, .HasFan = true, .SpeedHz = speedHz, .CanSetFanSpeed = canSet});
        });
      }
      return head;
    }
  }
  return nullptr;
}

void Sensor::initHead() {
  // The driver is built before the lock is taken, because headForProtocol logs and reads the
  // configuration.
  std::shared_ptr<sensorHead> head = headForProtocol(sensorhead::Protocol::HVMv5);
  std::unique_lock lock(infoLock_);
  head_ = std::move(head);
  info_ = sensorInformation{};
  // Clearing concSeen_ with the table keeps checkComms from counting an old reading as fresh.
  concSeen_.reset();
}

void Sensor::reset(bool force) {
  // Cancelling, clearing the fan override and telling the driver happen even when the reset
  // returns early below; only the driver rebuild is skipped.
  if (zeroCalState_.cancel()) {
    logger_.Info("Cancel ZeroCal");
    std::unique_lock lock(infoLock_);
    commsChangedFlag_ = true;
  }
  config_.SetFanConfigOverride(hvmsg::FanInfo{});
  if (const auto head = currentHead()) {
    head->CancelAnyCalibration();
  }
  {
    std::shared_lock lock(infoLock_);
    if (!force && commsState_ == CommsState::NoSensorConnected) {
      return;
    }
  }
  logger_.Info("Resetting sensor");
  {
    std::unique_lock lock(infoLock_);
    commsState_ = CommsState::NoSensorConnected;
    commsChangedFlag_ = true;
  }
  missedResponse_ = 0;
  initHead();
}

void Sensor::setCommsState(CommsState s) {
  std::unique_lock lock(infoLock_);
  // The flag rises only on a real transition, so UpdatedData reports each change once.
  if (commsState_ != s) {
    commsState_ = s;
    commsChangedFlag_ = true;
  }
}

// --- The main-loop pass -------------------------------------------------------------------------

void Sensor::Update() {
  // checkComms runs last, so a reply taken in this pass zeroes missedResponse_ before it is
  // compared with retryCount_.
  sendRequest();
  checkResponse();
  checkComms();
}

void Sensor::sendRequest() {
  const auto head = currentHead();
  if (!head) {
    return;
  }
  // ZeroCalibrate only marks the request, and the Poll just below sends it; request() runs only
  // when the driver accepted.
  if (zeroCalState_.retries() > 0 && head->ZeroCalibrate()) {
    zeroCalState_.request();
  }
  const PollResult r = head->Poll(writer_);
  if (r.Err) {
    logger_.Error("Poll error:", r.Err);
  } else if (r.Sent) {
    // Only a send that went out counts. With retryCount_ 3, the third unanswered send makes the
    // same pass's checkComms reset.
    ++missedResponse_;
  }
}

void Sensor::checkResponse() {
  const auto head = currentHead();
  if (!head) {
    return;
  }
  const ResponseResult r = head->ProcessResponse(reader_);
  if (!r.Responded) {
    return;
  }
  // Any decoded reply, changed or not, proves the head is answering.
  missedResponse_ = 0;
  if (!r.Changed) {
    return;
  }

  const bool tableText = logger_.Enabled(dbg::Severity::Debug);
  std::vector<logLine> lines;
  foldResult fold;
  // The fold is chosen by the driver's type; a driver of neither type leaves fold at its defaults,
  // so nothing below happens.
  if (const auto* framed = dynamic_cast<const framedHead*>(head.get())) {
    fold = updateHVMSG(framed->Information(), tableText, lines);
  } else if (const auto* legacy = dynamic_cast<const legacyHead*>(head.get())) {
    fold = updateHVMv5(legacy->Information(), tableText, lines);
  }
  writeLines(lines);
  if (!fold.tableText.empty()) {
    // The table's text quotes the head's texts: its line breaks are its own.
    logger_.Debug(dbg::Lines::Split(fold.tableText));
  }

  if (fold.switchToFramed) {
    // The framed driver starts with a clean count; only head_ is replaced here, and the table
    // stays.
    missedResponse_ = 0;
    std::shared_ptr<sensorHead> framed = headForProtocol(sensorhead::Protocol::HVMsg);
    std::unique_lock lock(infoLock_);
    head_ = std::move(framed);
  }
  if (fold.newConcentration) {
    feedStatistics();
  }
  if (fold.changed) {
    // The flag is raised after the reset, so UpdatedData still reports the new head even though
    // reset rebuilt the driver and cleared the table.
    reset(false);
    std::unique_lock lock(infoLock_);
    headChangedFlag_ = true;
  }

  // Read again because the switch or reset above may have replaced the driver.
  const auto now = currentHead();
  const CalibProgress progress = now ? now->ZeroCalibProgress() : CalibProgress{};
  zeroCalState_.progress(progress.InProgress || isZeroCalibrating(), progress.Complete);
}

bool Sensor::isZeroCalibrating() const {
  std::shared_lock lock(infoLock_);
  // Only the first channel in name order is consulted.
  return !info_.channels.empty() && info_.channels.begin()->second.status.IsZeroCalibration;
}

void Sensor::feedStatistics() {
  // Not consuming, so the display's change flags stay set; the values arrive already normalised.
  const auto [snapshot, headChanged] = UpdatedData(false);
  (void)headChanged;
  if (snapshot.Err || snapshot.Data.empty()) {
    return;
  }
  std::vector<sensorStats::ChannelValue> values;
  values.reserve(snapshot.Data.size());
  for (const tpsensor::Channel& ch : snapshot.Data) {
    values.push_back(sensorStats::ChannelValue{
        .Name = ch.Name, .Concentration = ch.Value, .Status = ch.Status, .Err = ch.Error});
  }
  stats_.ProcessSensorData(values, snapshot.ConcUpdateTime);
}

void Sensor::checkComms() {
  if (missedResponse_ >= retryCount_) {
    reset(false);  // disconnected
    return;
  }
  const platform::SteadyTime now = clock_.Steady();
  bool gettingData = false;
  bool hasChannels = false;
  {
    std::shared_lock lock(infoLock_);
    // With the 180 s window, a reading taken 179 s ago gives Receiving Data, and one taken 181 s
    // ago with channels still listed gives Connected.
    gettingData = concSeen_ && now - *concSeen_ < kGettingDataWindow;
    hasChannels = !info_.channels.empty();
  }
  if (gettingData) {
    setCommsState(CommsState::ReceivingData);
  } else if (hasChannels) {
    setCommsState(CommsState::ConnectedToSensor);
  } else {
    // Already disconnected, this only repeats the cancel and the fan-override clear.
    reset(false);  // disconnected
  }
}

// --- Calls from the UI thread -------------------------------------------------------------------

bool Sensor::StartZeroCalibration() {
  if (CommsStatus() == CommsState::NoSensorConnected) {
    logger_.Warning("Cannot start zero calibration when disconnected");
    return false;
  }
  // The number of driver requests allowed equals the RetryCount read at construction.
  zeroCalState_.start(static_cast<int>(retryCount_));
  logger_.Info("Initiate zero calibration");
  return true;
}

ZeroCalibrationState Sensor::CheckZeroCalibration() {
  return zeroCalState_.check();
}

void Sensor::SetDesiredFanSpeed(unsigned speedHz, bool save) {
  const auto head = currentHead();
  if (!head) {
    // Without a driver, any saved fan override is dropped instead.
    config_.SetFanConfigOverride(hvmsg::FanInfo{});
    logger_.Error("setting fan speed when head protocol not known?");
    return;
  }
  logger_.Info("Set the desired fan speed to", speedHz, "and save =", save);
  head->SetDesiredFanSpeed(speedHz, save);
  if (save) {
    bool canSet = false;
    {
      std::shared_lock lock(infoLock_);
      canSet = info_.fan.CanSetFanSpeed;
    }
    // CanSetFanSpeed is the last value the table holds, not one confirmed by this request.
    config_.SetFanConfigOverride(hvmsg::FanInfo{
        .InfoKnown = true, .HasFan = true, .SpeedHz = speedHz, .CanSetFanSpeed = canSet});
  }
}

std::pair<float, bool> Sensor::getSensorSpan(const std::string& rawName) {
  const auto [snapshot, headChanged] = UpdatedData(false);
  (void)headChanged;
  // While disconnected, the snapshot carries no channels.
  const auto [ch, found] = snapshot.ChannelData(rawName);
  if (!found) {
    return {0, false};
  }
  return {ch.UserSpanInfo.Gain, true};
}

void Sensor::setSensorSpan(const std::string& rawName, float gain) {
  {
    std::unique_lock lock(infoLock_);
    // An unknown channel is skipped in the table, but it is still passed to the driver below.
    if (const auto it = info_.channels.find(rawName); it != info_.channels.end()) {
      it->second.UserSpanInfo.Gain = gain;
    }
  }
  if (const auto head = currentHead()) {
    head->SetSpan(rawName, gain);
  }
}

// --- The snapshot
// ---------------------------------------------------------------------------------

std::pair<tpsensor::SensorReadData, bool> Sensor::UpdatedData(bool consume) {
  // The rows are read before the lock is taken: the configuration is never called under it.
  const tpconfig::SensorConfig settings = config_.SensorSettings();
  const tpconfig::SensorSpecs& specs = settings.Specs;

  tpsensor::SensorReadData snap;
  bool headChanged = false;
  auto fill = [&] {
    // True when the state changed, or when the head information is newer than what the last
    // consuming call saw.
    snap.InfoUpdatedFlag = commsChangedFlag_ || info_.infoUpdateTime != lastInfoUpdateTime_;
    snap.IsLegacy = isLegacy_;
    snap.ConcUpdateTime = info_.concUpdateTime;
    snap.ProductType = info_.productType;
    snap.SerialNumber = info_.serialNumber;
    snap.HeadName = info_.headName;
    snap.FWVersion = info_.fwVersion;
    snap.Fan = info_.fan;
    headChanged = headChangedFlag_;
    if (consume) {
      headChangedFlag_ = false;
      commsChangedFlag_ = false;
      lastInfoUpdateTime_ = info_.infoUpdateTime;
    }
    // A disconnected snapshot still carries the identity and fan fields but no channels.
    if (commsState_ == CommsState::NoSensorConnected) {
      snap.Err = tpsensor::ErrSensorNotConnected;
      return;
    }
    // Channels are still listed before the first concentration, each marked ErrNoValuesYet.
    const bool noValues = helpers::IsZero(snap.ConcUpdateTime);
    snap.Data.reserve(info_.channels.size());
    for (const auto& [name, ch] : info_.channels) {
      tpsensor::Channel& c = snap.Data.emplace_back();
      c.Name = name;
      c.DisplayName = ch.chDisplayName;
      c.Type = ch.chType;
      SensorUnit unit = ch.chUnit;
      int decimals = ch.decimalPoints;
      if (const auto row = specs.find(name); row != specs.end()) {
        const tpconfig::SensorSpec& spec = row->second;
        if (spec.Type != SensorType::Unknown) c.Type = spec.Type;
        if (spec.Unit != SensorUnit::Unknown) unit = spec.Unit;
        // A negative DecPlaces in a row keeps the head's decimals.
        if (spec.DecPlaces >= 0) decimals = spec.DecPlaces;
        if (!spec.DisplayName.empty()) c.DisplayName = spec.DisplayName;
      }
      if (c.Type == SensorType::Unknown) c.Type = SensorType::Gas;
      if (c.DisplayName.empty()) c.DisplayName = name;
      c.Status = ch.status;
      c.UserSpanInfo = ch.UserSpanInfo;
      c.ConvFactor = ch.chConvFactor;
      // Uses the unit after the row's override: a row saying Ppb turns 450 with 0 decimals into
      // 0.45 with 3.
      std::tie(c.Value, c.DecimalPoints) = Normalise(unit, ch.concentration, decimals);
      if (noValues) c.Error = tpsensor::ErrNoValuesYet;
    }
  };
  if (consume) {
    // Consuming clears the flags, so it needs the write lock; looking only shares the lock with
    // other readers.
    std::unique_lock lock(infoLock_);
    fill();
  } else {
    std::shared_lock lock(infoLock_);
    fill();
  }
  return {std::move(snap), headChanged};
}

}  // namespace sensor
