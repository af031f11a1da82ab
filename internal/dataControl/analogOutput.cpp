// The 0-5 V analogue output: the concentration of one chosen channel mapped linearly from
// the user's range onto 0 to 5000 mV. Whenever the output cannot follow a valid
// concentration it goes to full scale as a fault signal, or to 0 mV when it is switched off.
#include <cmath>

#include <fmt/format.h>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/dataControl/dataControl.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/text.hpp"

namespace dataControl {

namespace keys = tpconfig::keys;

namespace {

// The top of the output in millivolts: the level for a concentration at the 5 V level, the ceiling
// that larger values are held at, and the fault level written for any evaluation error while the
// output is enabled.
constexpr int kFullScaleMilliVolts = 5000;
// An error that lasts is logged again at most this often.
constexpr helpers::Duration kErrorLogInterval = std::chrono::seconds(600);

// A range end read as a 32-bit float; nothing for a text that is not a finite number.
bool parseLevel(const std::string& text, float& out) {
  // A failed parse and a NaN or infinite result are both rejected, so lo and hi are finite floats
  // whenever the evaluation gets past them.
  auto v = helpers::ParseFloat32(text);
  if (!v || !std::isfinite(*v)) {
    return false;
  }
  out = *v;
  return true;
}

// The prefix of the logged errors.
std::string errorLabel(const std::string& channelSetting) {
  // The logger call appends the error after this label, giving lines such as Analog-Out error,
  // monitor chan "NO2": Output disabled.
  return fmt::format("Analog-Out error, monitor chan {}:", helpers::Quote(channelSetting));
}

}  // namespace

// All five fields are read under aoMu_, which updateAnalogOutput holds while it writes them, so a
// caller never sees the level of one pass with the error of another.
tpdataControl::AnalogOutputResult DataControl::AnalogOutputError() const {
  std::lock_guard lock(aoMu_);
  return tpdataControl::AnalogOutputResult{lastMonitoredChanRawName_, lastAnalogOutSensValue_,
                                           lastAnalogOutVoltage_, lastAnalogVoutState_,
                                           lastAnalogOutError_};
}

// Requests are coalesced. A call made while another thread runs a pass only records its kind and
// data and returns. The running thread loops until no request is pending, so passes never overlap
// and the last one uses the newest request. Given copies *snapshot, so the pointer must not be
// null for that kind; Kept re-evaluates the copy stored by an earlier Given.
void DataControl::processSensDataForAnalogOut(analogPass kind,
                                              const tpsensor::SensorReadData* snapshot) {
  {
    std::lock_guard lock(aoMu_);
    switch (kind) {
      case analogPass::WithoutSnapshot:
        passWithoutSnapshot_ = true;
        break;
      case analogPass::Given:
        lastSensorDataForAnalogOutput_ = *snapshot;
        passWithoutSnapshot_ = false;
        break;
      case analogPass::Kept:
        passWithoutSnapshot_ = false;
        break;
    }
    // The request is set before passRunning_ is tested, under the lock the loop also uses. So
    // either the running pass still sees the request, or it has already cleared passRunning_ and
    // this caller starts its own loop.
    passPending_ = true;
    if (passRunning_) {
      return;  // the running pass takes this one on with the newest data
    }
    passRunning_ = true;
  }

  // Clears the running mark also when a pass throws.
  struct runningMark {
    DataControl& dc;
    bool done = false;
    ~runningMark() {
      if (!done) {
        std::lock_guard lock(dc.aoMu_);
        dc.passRunning_ = false;
      }
    }
  } mark{*this};

  for (;;) {
    tpsensor::SensorReadData data;
    bool withoutSnapshot = false;
    {
      std::lock_guard lock(aoMu_);
      if (!passPending_) {
        passRunning_ = false;
        // passRunning_ was cleared just above under the lock, so the destructor must not clear it
        // again, because another thread may already have started a loop.
        mark.done = true;
        return;
      }
      passPending_ = false;
      withoutSnapshot = passWithoutSnapshot_;
      // The snapshot is copied under the lock, so the evaluation works on stable data while new
      // Given requests overwrite the kept one.
      if (!withoutSnapshot) {
        data = lastSensorDataForAnalogOutput_;
      }
    }
    // Evaluation and update run outside aoMu_; updateAnalogOutput takes the lock itself around its
    // bookkeeping.
    updateAnalogOutput(evaluateAnalogOut(withoutSnapshot ? nullptr : &data));
  }
}

DataControl::analogEvaluation DataControl::evaluateAnalogOut(
    const tpsensor::SensorReadData* snapshot) {
  analogEvaluation eval;
  // Only the exact text Disabled switches the output off. It is read before any check can return,
  // so updateAnalogOutput picks 0 mV rather than full scale, whatever error comes first.
  eval.disabled = config_.UserConfigStr(keys::kAnalogEnabled) == "Disabled";

  const std::string channel = config_.UserConfigStr(keys::kAnalogChannel);
  eval.channelSetting = channel;
  if (channel.empty() || channel == "None") {
    eval.err = helpers::Error::New("No monitor channel selected");
    return eval;
  }
  auto level0 = config_.RawConfigStrWithDBKey(keys::kAnalog0VLevel,
                                              keys::Named(keys::kAnalog0VLevel, channel));
  if (!level0) {
    eval.err = helpers::Wrap(level0.error(), "Failed to get 0V level");
    return eval;
  }
  auto level5 = config_.RawConfigStrWithDBKey(keys::kAnalog5VLevel,
                                              keys::Named(keys::kAnalog5VLevel, channel));
  if (!level5) {
    eval.err = helpers::Wrap(level5.error(), "Failed to get 5V level");
    return eval;
  }
  float lo = 0;
  if (!parseLevel(*level0, lo)) {
    eval.err = helpers::Error::New("Failed to parse 0V level: " + *level0);
    return eval;
  }
  float hi = 0;
  if (!parseLevel(*level5, hi)) {
    eval.err = helpers::Error::New("Failed to parse 5V level: " + *level5);
    return eval;
  }
  // The subtraction is done in double because the difference of two finite floats can exceed the
  // float range: -3.4e38 to 3.4e38 gives 6.8e38. The negated test rejects zero and reversed ranges
  // such as 0-0 and 5-1.
  const double range = static_cast<double>(hi) - static_cast<double>(lo);
  if (!(range > 0)) {
    eval.err = helpers::Error::New("Invalid Conc. range: " + *level0 + "-" + *level5);
    return eval;
  }
  // Checked only after the range, so a bad range is reported even while the output is off.
  if (eval.disabled) {
    eval.err = helpers::Error::New("Output disabled");
    return eval;
  }
  if (snapshot == nullptr) {
    eval.err = helpers::Error::New("No sensor data available");
    return eval;
  }
  if (snapshot->Err) {
    eval.err = helpers::Wrap(snapshot->Err, "Head");
    return eval;
  }
  const auto [ch, found] = snapshot->ChannelData(channel);
  if (!found || ch.Error) {
    eval.err = helpers::Error::New("Channel not available");
    return eval;
  }
  const sensorhead::SensorStatus& st = ch.Status;
  // Any of these flags makes the value unusable; other status flags leave it valid.
  if (st.IsSensorFailed || st.IsWarmingUp || st.IsZeroCalibration || st.IsCalibration ||
      st.IsStandby) {
    eval.err = helpers::Error::New("Channel conc. invalid: " + st.String());
    return eval;
  }
  if (!std::isfinite(ch.Value)) {
    eval.err = helpers::Error::New("Channel conc. invalid: " + helpers::TextOf(ch.Value));
    return eval;
  }
  eval.chanRawName = ch.Name;
  eval.value = ch.Value;
  // The result may lie outside 0 to 5000, or far beyond the int range; updateAnalogOutput clamps
  // it. For example, 0.05 over 0 to 0.2 gives 0.05 / 0.2 * 5000 = 1250 mV.
  eval.milliVolts = (static_cast<double>(ch.Value) - lo) / range * kFullScaleMilliVolts;
  return eval;
}

void DataControl::updateAnalogOutput(const analogEvaluation& eval) {
  const helpers::Time now = clock_.Now();
  const helpers::Error& err = eval.err;

  // The level and state, chosen before any conversion to an integer.
  int level = 0;
  tpdataControl::AnalogVoutState state = tpdataControl::AnalogVoutState::InRange;
  if (!err) {
    // For example, 2.5 mV rounds to 3, and -250 mV becomes Below at level 0. Clamping before the
    // cast keeps values such as 1.5e79 away from static_cast<int>.
    const double rounded = std::round(eval.milliVolts);  // halves away from zero
    if (rounded < 0) {
      state = tpdataControl::AnalogVoutState::Below;
    } else if (rounded > kFullScaleMilliVolts) {
      level = kFullScaleMilliVolts;
      state = tpdataControl::AnalogVoutState::Above;
    } else {
      level = static_cast<int>(rounded);
    }
  } else {
    // An error leaves the state InRange, and the level alone tells off (0 mV) from fault (full
    // scale).
    level = eval.disabled ? 0 : kFullScaleMilliVolts;
  }

  bool write = false;
  bool store = false;
  bool resolved = false;
  bool logError = false;
  {
    std::lock_guard lock(aoMu_);
    if (!err) {
      // Leaving an error forces a write even at an unchanged level, and stores the cleared error.
      resolved = static_cast<bool>(lastAnalogOutError_);
      write = resolved || level != lastAnalogOutVoltage_;
      store = resolved;
    } else {
      // The error text is compared with the last evaluation error, not with the shown one, which
      // may be a DAC error. A lasting error is logged again once more than kErrorLogInterval has
      // passed since its last log.
      const bool changed = err.Message() != chainErrorText_;
      if (changed || now - lastAnalogOutErrorTime_ > kErrorLogInterval) {
        lastAnalogOutErrorTime_ = now;
        logError = true;
      }
      // After a failed write lastAnalogOutVoltage_ holds -1, which matches no level, so the next
      // pass writes again.
      write = level != lastAnalogOutVoltage_;
      // A DAC failure shown in its place is replaced once the write works again.
      store = changed || dacFault_;
    }
  }
  if (logError) {
    logger_.Error(errorLabel(eval.channelSetting), err);
  }

  helpers::Error dacErr;
  if (write) {
    if (auto failed = dac_.SetExtAnalogue5VLevel(level)) {
      dacErr = helpers::Wrapf(failed, "H/W err setting {}", level);
    }
  }

  bool logDacError = false;
  helpers::Error shown;
  int storedLevel = level;
  {
    std::lock_guard lock(aoMu_);
    if (write) {
      if (dacErr) {
        // Stored (with the level tried) whatever the chain found, and tried again by the
        // next pass.
        store = true;
        // -1 is reported as MilliVolts and logged as -0.001V, marking an output whose real level
        // is unknown.
        storedLevel = -1;
        // A DAC error is logged when the fault begins, when its text changes, or when it has
        // lasted past the interval.
        if (!dacFault_ || dacErr.Message() != dacErrorText_ ||
            now - dacErrorTime_ > kErrorLogInterval) {
          dacErrorTime_ = now;
          logDacError = true;
        }
        dacErrorText_ = dacErr.Message();
      }
      // These fields change only on a write. An error pass therefore stores the evaluation's empty
      // name and zero value, and a pass that skips the write keeps those of the last write.
      lastMonitoredChanRawName_ = eval.chanRawName;
      lastAnalogOutSensValue_ = eval.value;
      lastAnalogOutVoltage_ = storedLevel;
      lastAnalogVoutState_ = state;
    }
    if (store) {
      // A DAC error takes precedence over the evaluation error of the pass that tried the write.
      lastAnalogOutError_ = dacErr ? dacErr : err;
      dacFault_ = static_cast<bool>(dacErr);
      // Kept apart from the shown error, so that the next pass's change test compares evaluation
      // errors only.
      chainErrorText_ = err ? err.Message() : std::string();
    }
    shown = lastAnalogOutError_;
  }

  if (logDacError) {
    logger_.Error(errorLabel(eval.channelSetting), dacErr);
  }
  // A failed write stores the DAC error instead, so no error counts as resolved then.
  if (resolved && !dacErr) {
    logger_.Info("Analog-Out error resolved");
  }
  // When nothing is written or stored, there is no update log and no export notification, so
  // lasting states stay quiet.
  if (!write && !store) {
    return;
  }
  logger_.Conditional("a",
                      fmt::format("Analog-Out update, monitor chan \"{}\"={:.6f}:",
                                  eval.channelSetting, eval.value),
                      fmt::format("{:.3f}V, err =", storedLevel / 1000.0),
                      shown ? shown.Message() : std::string("nil"));
  // Export actions, when set, are told of each pass that wrote the DAC or stored an error.
  if (tpdataControl::ExportActions* actions = exportActions_.load()) {
    actions->OnAnalogOutChange();
  }
}

}  // namespace dataControl
