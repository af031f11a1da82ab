// The statistics of one channel handed to the readers of the rolling window, and the
// readers' view of the window: the interface Stater and its binding to the table.
#pragma once

#include <string_view>

#include "internal/sensor/average/result.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace sensorStats {

struct ChannelStats {
  helpers::Time FirstSampTime{};  // the oldest sample held; zero when none
  average::Result Stats{};

  friend bool operator==(const ChannelStats&, const ChannelStats&) = default;
};

// The rolling statistics of the channels as their readers (the logging schedule, the
// screens) see them.
class Stater {
 public:
  virtual ~Stater() = default;
  // The oldest sample time and the figures of the named channel over the trailing interval
  // (0: the whole retention).
  virtual ChannelStats CurrentStats(std::string_view name, helpers::Duration interval) = 0;
};

// Forwards to the statistics table (SensorStats), or any provider with its CurrentStats.
template <typename S>
class StaterFor final : public Stater {
 public:
  explicit StaterFor(S& s) : s_(s) {}
  ChannelStats CurrentStats(std::string_view name, helpers::Duration interval) override {
    return s_.CurrentStats(name, interval);
  }

 private:
  S& s_;
};

}  // namespace sensorStats
