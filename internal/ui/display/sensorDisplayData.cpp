/*
 * Turns a sensor snapshot into the form the screens show. SortForDisplay orders the channels, and
 * curSensorData decides whether a snapshot brought anything new. sensorDisplayData copies each
 * channel and, unless the head reports an error, converts it through its spec row or keeps it raw.
 * User settings go through a per-snapshot cache so each key reaches the configuration once.
 * Channels without a row share one back-off for their error line.
 */
#include "internal/ui/display/sensorDisplayData.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <tuple>

#include "vorrel/helpers/text.hpp"

namespace display {

namespace {

// The delay runs (d + 1) * 2 from 0: 2, 6, 14, 30, 62, 126, 254, 510. At 510 it is no longer below
// 500, so it stays there.
constexpr int kMaxErrDelay = 500;  // seconds; the back-off stops growing beyond this

// The configuration as the conversion of one snapshot reads it: each user setting is read
// once (the configuration answers it from the database) and the same answer is given to
// every channel and figure; the rest is forwarded.
class settingsOnce final : public SensorConfiger {
 public:
  // Built on the stack for one sensorDisplayData call, so its cache is dropped after each snapshot
  // and the next snapshot reads the settings afresh.
  explicit settingsOnce(SensorConfiger& config) : config_(config) {}

  std::string LocaliseNum(const std::string& text) override { return config_.LocaliseNum(text); }
  std::string UserConfigStr(const std::string& key) override {
    // try_emplace inserts an empty value only the first time a key is seen, and only then is the
    // configuration asked. A key whose answer is empty is therefore still asked once only.
    const auto [it, added] = read_.try_emplace(key);
    if (added) {
      it->second = config_.UserConfigStr(key);
    }
    return it->second;
  }
  tpconfig::SensorConfig SensorSettings() const override { return config_.SensorSettings(); }

 private:
  SensorConfiger& config_;
  std::map<std::string, std::string> read_;
};

}  // namespace

void SortForDisplay(tpsensor::SensorReadData& snapshot, const tpconfig::SensorSpecs& specs) {
  // The order key: rows first by their order, then the rest; the raw name last (std::string
  // compares bytes as unsigned).
  const auto key = [&specs](const tpsensor::Channel& ch) {
    const auto it = specs.find(ch.Name);
    const bool hasRow = it != specs.end();
    // A false first element sorts before true, so channels with a row come first. Rowless channels
    // all get order 0 and compare by name alone. For example, O3 (order 1) precedes NO2 (order 2),
    // then A, B, X, a, with upper case before lower by byte.
    return std::make_tuple(!hasRow, hasRow ? it->second.DisplayOrder : 0, std::cref(ch.Name));
  };
  // std::sort is not stable, but the name in the key leaves only identically named channels with
  // equal order free to swap.
  std::sort(
      snapshot.Data.begin(), snapshot.Data.end(),
      [&key](const tpsensor::Channel& a, const tpsensor::Channel& b) { return key(a) < key(b); });
}

tpdisplay::SensorDisplayStateFlag DisplayStateFlag(const sensorhead::SensorStatus& status) {
  using F = tpdisplay::SensorDisplayStateFlag;
  // The checks run in priority order: a failed channel that is also calibrating shows Failed, and
  // one warming up in standby shows WarmingUp.
  if (status.IsSensorFailed) {
    return F::Failed;
  }
  if (status.IsCalibration || status.IsZeroCalibration) {
    return F::Calibrating;
  }
  if (status.IsWarmingUp) {
    return F::WarmingUp;
  }
  if (status.IsStandby) {
    return F::Standby;
  }
  return F::Healthy;
}

sensorSnapshots::sensorSnapshots(SensorConfiger& config, SensorStater& stats,
                                 const platform::Clock& clock, dbg::Logger& log)
    : config_(config), stats_(stats), clock_(clock), log_(log) {
}

SnapshotChange sensorSnapshots::curSensorData(const tpsensor::SensorReadData& snapshot) {
  SnapshotChange c;
  // New concentrations carry a time stamp other than the last one seen. Comparing it with
  // the clock instead would hide every reading for as long as the clock was set back.
  if (!helpers::IsZero(snapshot.ConcUpdateTime) && snapshot.ConcUpdateTime != lastSeenConcTime_) {
    c.NewConc = true;
    lastSeenConcTime_ = snapshot.ConcUpdateTime;
    // The clock's time when the change is noticed is kept, not the snapshot's stamp.
    lastSensorConcTime_ = clock_.Now();
  }
  const std::string& errText = snapshot.Err.Message();
  bool errChanged = false;
  // Any change of the text counts, so an error appearing, clearing or changing wording each marks
  // the snapshot changed once.
  if (errText != lastSensorError_) {
    lastSensorError_ = errText;
    errChanged = true;
  }
  c.Changed = snapshot.InfoUpdatedFlag || c.NewConc || errChanged;
  return c;
}

tpdisplay::SensorDisplayData sensorSnapshots::sensorDisplayData(
    const tpsensor::SensorReadData& snapshot, bool newConc) {
  tpdisplay::SensorDisplayData disp;
  disp.Err = snapshot.Err;
  disp.ProductType = snapshot.ProductType;
  disp.SerialNumber = snapshot.SerialNumber;
  disp.HeadName = snapshot.HeadName;
  disp.FWVersion = snapshot.FWVersion;
  disp.Fan = snapshot.Fan;
  disp.IsLegacy = snapshot.IsLegacy;
  disp.IsNewData = true;
  disp.IsNewConc = newConc;
  disp.DispData.reserve(snapshot.Data.size());
  for (const tpsensor::Channel& ch : snapshot.Data) {
    tpdisplay::DisplayDetail d;
    // Slicing assignment fills only the channel part; the display fields keep their defaults, and
    // that is all an error snapshot's details carry.
    static_cast<tpsensor::Channel&>(d) = ch;
    disp.DispData.push_back(std::move(d));
  }
  if (snapshot.Err) {
    return disp;
  }

  // The spec file is read once per snapshot, while the user settings go through the per-snapshot
  // cache below.
  const tpconfig::SensorConfig settings = config_.SensorSettings();
  settingsOnce userSettings(config_);
  for (tpdisplay::DisplayDetail& d : disp.DispData) {
    if (const auto it = settings.Specs.find(d.Name); it != settings.Specs.end()) {
      convertChannel(d, it->second, userSettings);
    } else {
      rawChannel(d);
    }
    // The flags are set after either path, so rowless channels get the same state, aging and dim
    // flags.
    d.StateFlag = DisplayStateFlag(d.Status);
    d.AgingFlag = d.Status.IsSensorAging;
    d.DimValue = d.AgingFlag || d.StateFlag != tpdisplay::SensorDisplayStateFlag::Healthy;
  }
  return disp;
}

void sensorSnapshots::convertChannel(tpdisplay::DisplayDetail& d, const tpconfig::SensorSpec& spec,
                                     SensorConfiger& userSettings) {
  const SensorToDisp sd(d.Name, &userSettings, spec);
  const Converted c = sd.DisplayData(d.Value);
  d.DisplayValue = c.Value;
  d.StpPPM2GM3Factor = c.Factor;
  // The clamp keeps decimals non-negative. For example, 3 decimals converted to ppb with a shift
  // of -3 gives 0, and -2 decimals with no shift gives 0, not -2.
  d.DisplayDecimalPoints = std::max(0, d.DecimalPoints + c.DecimalShift);
  d.DisplayUnits = sd.DisplayUnit();

  // The statistics use the channel's own converter. Only the one-minute average is converted,
  // while the full window converts average, max and min; counts and status pass unchanged.
  const auto shown = [&sd](float v) { return sd.DisplayData(v).Value; };
  d.OneMinStatsData = stats_.CurrentStats(d.Name, kOneMinStats);
  d.OneMinStatsData.Stats.Average = shown(d.OneMinStatsData.Stats.Average);
  d.FullStatsData = stats_.CurrentStats(d.Name, kFullStats);
  average::Result& full = d.FullStatsData.Stats;
  full.Average = shown(full.Average);
  full.Max = shown(full.Max);
  full.Min = shown(full.Min);
}

void sensorSnapshots::rawChannel(tpdisplay::DisplayDetail& d) {
  d.DisplayValue = d.Value;
  d.DisplayDecimalPoints = d.DecimalPoints;
  // Gas falls back to ppm and every other type, Unknown included, to µg/m³. The raw decimals are
  // kept, even negative ones.
  d.DisplayUnits = d.Type == tpsensor::SensorType::Gas ? tpsensor::SensorUnit::Ppm
                                                       : tpsensor::SensorUnit::UgPerM3;
  d.StpPPM2GM3Factor = 0;

  const helpers::Time now = clock_.Now();
  // The due time starts at zero, so the first rowless channel logs at once. The comparison is
  // strict, so a call exactly at the due time logs nothing.
  if (now > nextShowErrTime_) {
    if (nextShowErrDelay_ < kMaxErrDelay) {
      nextShowErrDelay_ = (nextShowErrDelay_ + 1) * 2;
    }
    // One due time serves all channels, so a second rowless channel in the same snapshot falls
    // inside the gap just set and adds no line.
    nextShowErrTime_ = now + std::chrono::seconds(nextShowErrDelay_);
    log_.Error("Sensor Spec not found in spec file, for sensor", helpers::Quote(d.DisplayName));
  }
}

void sensorSnapshots::setLastValid(const tpdisplay::SensorDisplayData& disp,
                                   const tpsensor::SensorReadData& snapshot) {
  // The check repeats the caller's, so passing an error snapshot here can never replace the last
  // valid pair.
  if (snapshot.Err) {
    return;
  }
  lastValidDispData_ = disp;
  lastValidSensData_ = snapshot;
}

}  // namespace display
