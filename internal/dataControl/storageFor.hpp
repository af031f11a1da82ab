// The SQLite store as data control's store view: the builder wires it, and data control's
// tests over the real store use it too.
#pragma once

#include <string>
#include <vector>

#include "internal/dataControl/interfaces.hpp"
#include "internal/hal/halStorage/halStorage.hpp"

namespace dataControl {

// Forwards each halStorager call unchanged to the referenced Storage, with no locking, caching or
// error translation of its own, so every result and error is the store's.
class StorageFor final : public halStorager {
 public:
  // Keeps a reference, not ownership: the Storage must outlive this view, which is why the tests
  // reset data control before closing the store.
  explicit StorageFor(halStorage::Storage& s) : s_(s) {}
  helpers::Error DatabaseOk(bool logIt) override { return s_.DatabaseOk(logIt); }
  helpers::Error Reopen() override { return s_.Reopen(); }
  helpers::Error LogSensorData(helpers::Time t,
                               const std::vector<tpsensor::Channel>& channels) override {
    return s_.LogSensorData(t, channels);
  }
  helpers::Result<halStorage::SensorLogStats> ForEachSensorLog(
      const halStorage::SensorLogQuery& q,
      const halStorage::Storage::SensorLogVisitor& fn) override {
    // The visitor is handed straight through, so rows reach fn in the store's order and the
    // returned statistics are the store's own.
    return s_.ForEachSensorLog(q, fn);
  }
  helpers::Error ClearData(tphalStorage::ClearDataType kind) override { return s_.ClearData(kind); }
  helpers::Result<std::string> SettingsValue(const std::string& key) override {
    return s_.SettingsValue(key);
  }
  helpers::Error SetSettingsValue(const std::string& key, const std::string& value) override {
    return s_.SetSettingsValue(key, value);
  }
  helpers::Error LogUserActivity(const std::string& userID, tphalStorage::DBActivityType activity,
                                 const std::string& data) override {
    return s_.LogUserActivity(userID, activity, data);
  }
  helpers::Result<std::vector<tphalStorage::DBSensorLogRecord>> SensorLogs(helpers::Time from,
                                                                           helpers::Time to,
                                                                           int maxRows) override {
    return s_.SensorLogs(from, to, maxRows);
  }

 private:
  // A reference member makes the view non-assignable; it is bound to one store for its whole life.
  halStorage::Storage& s_;
};

}  // namespace dataControl
