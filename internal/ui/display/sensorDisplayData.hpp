// The sensor snapshot as the screens show it: the channels in display order, each channel
// converted into the user's unit with its decimals, state and statistics, and the record of
// what the last snapshots brought (new concentrations, a changed head error, the last
// snapshot without error).
//
// Threads: sensorSnapshots is used by the UI thread's tick only and has no lock. The
// configuration, the statistics and the logger it is given must outlive it and take care
// of their own locking.
#pragma once

#include <string>
#include <string_view>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/clock.hpp"
#include "internal/sensor/sensorStats/channelStats.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "internal/ui/display/sensorToDisp.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace display {

// The rolling statistics of the channels (sensorStats::SensorStats).
using SensorStater = sensorStats::Stater;

// Forwards to the statistics table (sensorStats::SensorStats).
template <typename S>
using SensorStaterFor = sensorStats::StaterFor<S>;

// Puts the snapshot's channels in display order: those with a spec row first, by
// the row's DisplayOrder (equal orders by raw name), then the others by the byte order of
// their raw names.
void SortForDisplay(tpsensor::SensorReadData& snapshot, const tpconfig::SensorSpecs& specs);

// What a snapshot brought compared with the ones before.
struct SnapshotChange {
  bool Changed = false;  // new head information, new concentrations or a new error text
  bool NewConc = false;  // new concentrations
};

// The statistics windows of the details screen.
inline constexpr helpers::Duration kOneMinStats = std::chrono::seconds(60);
inline constexpr helpers::Duration kFullStats{0};  // the whole retention

// The display's record of the sensor snapshots and the building of their display form.
class sensorSnapshots {
 public:
  sensorSnapshots(SensorConfiger& config, SensorStater& stats, const platform::Clock& clock,
                  dbg::Logger& log);

  sensorSnapshots(const sensorSnapshots&) = delete;
  sensorSnapshots& operator=(const sensorSnapshots&) = delete;

  // Compares the latest snapshot with what came before. Concentrations are new when the
  // snapshot's ConcUpdateTime is set and differs from the one last seen (lastSensorConcTime
  // keeps the clock's wall time then); the error text (empty without error) is kept to
  // notice a change.
  SnapshotChange curSensorData(const tpsensor::SensorReadData& snapshot);

  // The display form of the snapshot, channels in the snapshot's order, each user setting
  // (the units, the standard conditions) read once for the snapshot. With a head error
  // the details are plain copies of the channels. A channel without a spec row
  // keeps its own value and decimals in the standard unit of its kind, without statistics;
  // the missing row is logged at ERROR, at most once per back-off gap (2 s, doubling plus
  // 2 up to 510 s), one back-off for all channels.
  tpdisplay::SensorDisplayData sensorDisplayData(const tpsensor::SensorReadData& snapshot,
                                                 bool newConc);

  // Keeps the pair as the last valid data. A snapshot with an error leaves the last valid
  // data as they are.
  void setLastValid(const tpdisplay::SensorDisplayData& disp,
                    const tpsensor::SensorReadData& snapshot);

  const std::string& lastSensorError() const { return lastSensorError_; }
  helpers::Time lastSensorConcTime() const { return lastSensorConcTime_; }
  const tpdisplay::SensorDisplayData& lastValidDispData() const { return lastValidDispData_; }
  const tpsensor::SensorReadData& lastValidSensData() const { return lastValidSensData_; }

 private:
  // One channel with a spec row, converted into the user's unit; the user settings are read
  // through userSettings (the snapshot's, each read once).
  void convertChannel(tpdisplay::DisplayDetail& d, const tpconfig::SensorSpec& spec,
                      SensorConfiger& userSettings);
  // One channel without a row: as the head gave it, and the rate-limited ERROR line.
  void rawChannel(tpdisplay::DisplayDetail& d);

  SensorConfiger& config_;
  SensorStater& stats_;
  const platform::Clock& clock_;
  dbg::Logger& log_;

  std::string lastSensorError_;
  helpers::Time lastSensorConcTime_{};
  helpers::Time lastSeenConcTime_{};  // the snapshot's stamp of the last new concentrations
  tpdisplay::SensorDisplayData lastValidDispData_{};
  tpsensor::SensorReadData lastValidSensData_{};
  helpers::Time nextShowErrTime_{};
  int nextShowErrDelay_ = 0;  // seconds
};

// The display state of a channel's status: failed, then calibrating (span or zero), then
// warming up, then standby, else healthy.
tpdisplay::SensorDisplayStateFlag DisplayStateFlag(const sensorhead::SensorStatus& status);

}  // namespace display
