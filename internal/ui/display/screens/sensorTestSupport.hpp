// Snapshots and a recording activity log for the tests of the sensor screens.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "internal/ui/display/screens/services.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"

namespace screens::testing {

// A healthy channel shown with the given value and decimals.
inline tpdisplay::DisplayDetail SensorChannel(
    std::string name, float value, int decimals,
    tpsensor::SensorType type = tpsensor::SensorType::Gas) {
  tpdisplay::DisplayDetail d;
  d.Name = name;
  d.DisplayName = std::move(name);
  d.Type = type;
  d.Value = value;
  d.DecimalPoints = decimals;
  d.DisplayValue = value;
  d.DisplayDecimalPoints = decimals;
  return d;
}

// A snapshot of the given channels without a head error.
inline tpdisplay::SensorDisplayData SensorSnapshot(std::vector<tpdisplay::DisplayDetail> channels) {
  tpdisplay::SensorDisplayData data;
  data.IsNewData = true;
  data.IsNewConc = true;
  data.DispData = std::move(channels);
  return data;
}

// The activity log, recorded.
class FakeStorage final : public halStorager {
 public:
  struct Row {
    std::string user;
    tphalStorage::DBActivityType activity;
    std::string data;
    friend bool operator==(const Row&, const Row&) = default;
  };
  std::vector<Row> rows;
  helpers::Error fail;

  helpers::Error LogUserActivity(const std::string& userID, tphalStorage::DBActivityType activity,
                                 const std::string& data) override {
    rows.push_back({userID, activity, data});
    return fail;
  }
};

}  // namespace screens::testing
