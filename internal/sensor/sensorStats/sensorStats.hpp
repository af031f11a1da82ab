// Per-channel rolling statistics: one window per channel, keyed by the channel's raw name,
// fed once per new concentration batch and read for the one-minute and whole-window
// figures.
//
// The table is shared between the main loop (which feeds it and reads it for the log) and
// the UI thread and the export (which read it); every operation takes the table's lock, and
// readers receive copies.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "internal/platform/clock.hpp"
#include "internal/sensor/average/result.hpp"
#include "internal/sensor/sensorStats/channelStats.hpp"
#include "internal/vorrel/protocols/sensorhead/sensorStatus.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace sensorStats {

// One channel's window, as the table uses it.
class averager {
 public:
  virtual ~averager() = default;
  virtual void AddValue(float value, helpers::Time t, sensorhead::SensorStatus status) = 0;
  virtual helpers::Time FirstSampleTime() const = 0;
  virtual average::Result Results(helpers::Duration interval) const = 0;
};

struct chanData {
  bool haveData = false;  // the channel was in the latest batch
  std::unique_ptr<averager> average;
};

// One channel of a batch.
struct ChannelValue {
  std::string Name{};       // the raw channel name
  float Concentration = 0;  // already normalised to ppm or µg/m³
  sensorhead::SensorStatus Status{};
  helpers::Error Err{};  // a value with an error keeps its channel but is not recorded
};

class SensorStats {
 public:
  // maxInterval is the retention of every channel's window; the clock's wall time is "now"
  // for ageing the samples.
  explicit SensorStats(helpers::Duration maxInterval,
                       const platform::Clock& clock = platform::DefaultClock());

  SensorStats(const SensorStats&) = delete;
  SensorStats& operator=(const SensorStats&) = delete;

  // Records one batch stamped t (the snapshot's concentration time): every channel named
  // gets an entry, values without an error are added to their window, and every channel
  // the batch does not name is removed with its history.
  void ProcessSensorData(std::span<const ChannelValue> values, helpers::Time t);

  // The oldest sample time and the figures over the trailing interval (0: the whole
  // retention) of the named channel. An unknown name gets an empty entry, which the next
  // batch that lacks it removes.
  ChannelStats CurrentStats(std::string_view name, helpers::Duration interval);

 private:
  // With mu_ held.
  void flagAllChansForDelete();
  void deleteFlaggedChans();
  chanData& getChanData(std::string_view name);  // created empty when missing

  const helpers::Duration maxInterval_;
  const platform::Clock& clock_;

  std::mutex mu_;  // guards channels_
  std::map<std::string, chanData, std::less<>> channels_;
};

// An empty table whose windows keep maxInterval of samples.
std::unique_ptr<SensorStats> New(helpers::Duration maxInterval,
                                 const platform::Clock& clock = platform::DefaultClock());

}  // namespace sensorStats
