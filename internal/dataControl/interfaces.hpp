// What data control needs of the other packages, each as a small interface. The builder
// binds the application's objects to them (cmd/lumbra/appMain/dataControlComponent.hpp);
// tests give fakes.
#pragma once

#include <string>
#include <vector>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/hal/halStorage/halStorage.hpp"
#include "internal/hal/halStorage/tphalStorage/tphalStorage.hpp"
#include "internal/sensor/sensorStats/channelStats.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace dataControl {

// The configuration.
class configer {
 public:
  virtual ~configer() = default;
  virtual std::string UserConfigStr(const std::string& key) = 0;
  // The value of a setting stored under another key (the per-channel analogue levels).
  virtual helpers::Result<std::string> RawConfigStrWithDBKey(const std::string& key,
                                                             const std::string& storeKey) = 0;
  virtual void RegisterUserSettingChange(tpconfig::UserSettingChanger* listener) = 0;
  virtual tpconfig::SensorConfig SensorSettings() const = 0;
  virtual tpconfig::UpgradeConfig UpgradeSettings() const = 0;
};

// The sensor manager: the current snapshot (without consuming its change flags).
class sensorer {
 public:
  virtual ~sensorer() = default;
  virtual tpsensor::SensorReadData UpdatedData() = 0;
};

// The rolling statistics of the channels.
using sensorStater = sensorStats::Stater;

// The store.
class halStorager {
 public:
  virtual ~halStorager() = default;
  virtual helpers::Error DatabaseOk(bool logIt) = 0;
  // Opens the store again when it is not open (it logs the first failure and the recovery
  // itself). Called at logging passes only.
  virtual helpers::Error Reopen() = 0;
  virtual helpers::Error LogSensorData(helpers::Time t,
                                       const std::vector<tpsensor::Channel>& channels) = 0;
  // Streams the sensor-log rows of the query to fn, oldest first.
  virtual helpers::Result<halStorage::SensorLogStats> ForEachSensorLog(
      const halStorage::SensorLogQuery& q, const halStorage::Storage::SensorLogVisitor& fn) = 0;
  // Handed through for the menu.
  virtual helpers::Error ClearData(tphalStorage::ClearDataType kind) = 0;
  virtual helpers::Result<std::string> SettingsValue(const std::string& key) = 0;
  virtual helpers::Error SetSettingsValue(const std::string& key, const std::string& value) = 0;
  virtual helpers::Error LogUserActivity(const std::string& userID,
                                         tphalStorage::DBActivityType activity,
                                         const std::string& data) = 0;
  virtual helpers::Result<std::vector<tphalStorage::DBSensorLogRecord>> SensorLogs(
      helpers::Time from, helpers::Time to, int maxRows) = 0;
};

// The device's serial numbers: the box serial names the export files.
class kestleSerialNumber {
 public:
  virtual ~kestleSerialNumber() = default;
  virtual std::string Box() const = 0;
};

// The board's DAC behind the analogue output.
class analogOutputer {
 public:
  virtual ~analogOutputer() = default;
  // Sets the output to mV millivolts (0 to 5000).
  virtual helpers::Error SetExtAnalogue5VLevel(int mV) = 0;
};

}  // namespace dataControl
