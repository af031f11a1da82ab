/*
 * Keeps one rolling window per channel in a map keyed by name, each an average::Average behind the
 * averager interface. ProcessSensorData, under the lock, first clears every entry's haveData mark,
 * then marks and feeds each channel the batch names, then erases every unmarked entry.
 * CurrentStats takes the same lock and can itself add an empty entry for a name it has not seen.
 */
#include "internal/sensor/sensorStats/sensorStats.hpp"

#include <utility>

#include "internal/sensor/average/average.hpp"

namespace sensorStats {
namespace {

// Adapts average::Average to the averager interface by forwarding each call unchanged.
class windowAverager final : public averager {
 public:
  windowAverager(helpers::Duration maxInterval, const platform::Clock& clock)
      : avg_(maxInterval, clock) {}

  void AddValue(float value, helpers::Time t, sensorhead::SensorStatus status) override {
    avg_.AddValue(value, t, status);
  }
  helpers::Time FirstSampleTime() const override { return avg_.FirstSampleTime(); }
  average::Result Results(helpers::Duration interval) const override {
    return avg_.Results(interval);
  }

 private:
  average::Average avg_;
};

}  // namespace

SensorStats::SensorStats(helpers::Duration maxInterval, const platform::Clock& clock)
    : maxInterval_(maxInterval), clock_(clock) {
}

// The std::less<> comparator lets find take the string_view directly; a std::string is built only
// when the entry is inserted.
chanData& SensorStats::getChanData(std::string_view name) {
  auto it = channels_.find(name);
  if (it == channels_.end()) {
    chanData data;
    data.average = std::make_unique<windowAverager>(maxInterval_, clock_);
    it = channels_.emplace(std::string(name), std::move(data)).first;
  }
  return it->second;
}

void SensorStats::ProcessSensorData(std::span<const ChannelValue> values, helpers::Time t) {
  std::lock_guard lock(mu_);
  // Every entry starts the batch marked for deletion; a name repeated in the batch finds the same
  // entry and adds both values stamped t.
  flagAllChansForDelete();
  for (const ChannelValue& v : values) {
    chanData& data = getChanData(v.Name);
    data.haveData = true;
    // An errored value still set haveData above, so its channel survives the sweep but its window
    // is left unchanged.
    if (!v.Err) {
      data.average->AddValue(v.Concentration, t, v.Status);
    }
  }
  deleteFlaggedChans();
}

void SensorStats::flagAllChansForDelete() {
  for (auto& [name, data] : channels_) {
    data.haveData = false;
  }
}

void SensorStats::deleteFlaggedChans() {
  std::erase_if(channels_, [](const auto& entry) { return !entry.second.haveData; });
}

ChannelStats SensorStats::CurrentStats(std::string_view name, helpers::Duration interval) {
  std::lock_guard lock(mu_);
  // Not a pure read: an unknown name gets an empty entry here.
  const chanData& data = getChanData(name);
  return ChannelStats{
      .FirstSampTime = data.average->FirstSampleTime(),
      .Stats =
          data.average->Results(interval == helpers::Duration::zero() ? maxInterval_ : interval),
  };
}

std::unique_ptr<SensorStats> New(helpers::Duration maxInterval, const platform::Clock& clock) {
  return std::make_unique<SensorStats>(maxInterval, clock);
}

}  // namespace sensorStats
