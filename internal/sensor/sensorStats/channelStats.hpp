// The statistics of one channel handed to the readers of the rolling window.
#pragma once

#include "internal/sensor/average/result.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace sensorStats {

struct ChannelStats {
  helpers::Time FirstSampTime{};  // the oldest sample held; zero when none
  average::Result Stats{};

  friend bool operator==(const ChannelStats&, const ChannelStats&) = default;
};

}  // namespace sensorStats
