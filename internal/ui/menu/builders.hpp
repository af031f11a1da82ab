// The builders that fill menu pages at run time and the rows they make: the scanned Wi-Fi
// networks (a builder over a function) and the span-calibration channels (a builder over a
// stored list), and the display flags of the calibration rows that follow the sensor head.
//
// UI thread only (the configuration calls the builders while the menu builds its pages);
// nothing here takes a lock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/domain/wifi/wifi.hpp"
#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "internal/ui/menu/tpmenu/tpmenu.hpp"
#include "vorrel/helpers/errors.hpp"

namespace menu {

// Rows made by a function of the table row the builder is attached to.
class menuBuilder final : public tpmenu::Builder {
 public:
  using BuildFn = std::function<std::vector<tpmenu::BuilderItem>(const tpmenu::BuilderItem&)>;
  explicit menuBuilder(BuildFn build) : build_(std::move(build)) {}

  // build (the stored table row).
  std::vector<tpmenu::BuilderItem> MenuItems() override { return build_(staticMenuInfo_); }
  void SetConfigMenuInfo(const tpmenu::BuilderItem& item) override { staticMenuInfo_ = item; }

 private:
  BuildFn build_;
  tpmenu::BuilderItem staticMenuInfo_;
};

// Rows from a stored list, each given the DispFlag, DefValue, HasValue, IsState and Icon of
// the table row the builder is attached to.
class spanFloatMenuBuilder : public tpmenu::Builder {
 public:
  std::vector<tpmenu::BuilderItem> MenuItems() override;
  void SetConfigMenuInfo(const tpmenu::BuilderItem& item) override { staticMenuInfo_ = item; }

 protected:
  std::vector<tpmenu::BuilderItem> menuItems_;
  tpmenu::BuilderItem staticMenuInfo_;
};

// The span-calibration rows: one per channel of the head that has no error.
class spanMenuBuilder final : public spanFloatMenuBuilder {
 public:
  // Stores one row per channel without error, in channel order: BuildID the raw name,
  // Text channelDisplayText, Spinner as given. False (and nothing stored) when the rows
  // equal the stored ones.
  bool setMenuItems(const tpconfig::SensorSpecs& specs,
                    const std::vector<tpsensor::Channel>& channels, bool spinner);
  // Forgets the stored rows.
  void clear() { menuItems_.clear(); }
  const std::vector<tpmenu::BuilderItem>& rows() const { return menuItems_; }

  // The channel's DisplayName (its Name when that is empty), replaced by the non-empty
  // DisplayName of the spec row stored under the raw name.
  static std::string channelDisplayText(const tpconfig::SensorSpecs& specs,
                                        const tpsensor::Channel& channel);
};

// The network page's rows for a scan. A failed scan is logged ("getting available
// networks:") and, like an empty one, gives the single information row "No networks
// available". Otherwise one row per network in the list's order: BuildID and Text the SSID,
// Icon the Wi-Fi indicator's bars for the signal level, or the tick for the network the unit
// is connected to. Equal scans give equal rows (the icons are shared).
std::vector<tpmenu::BuilderItem> networkRows(
    dbg::Logger& logger, const helpers::Result<std::vector<wifi::Network>>& scan);
// The single information row "Scanning..." shown before the first scan has finished.
std::vector<tpmenu::BuilderItem> scanningRows();

// The display flags of the calibration rows for a snapshot of the head.
struct calibrationFlags {
  tpmenu::MenuDispFlag rezero = tpmenu::MenuDispFlag::Shown;    // "aCalibRezero"
  tpmenu::MenuDispFlag fanSpeed = tpmenu::MenuDispFlag::Shown;  // "dCalibFanSpeed"
  tpmenu::MenuDispFlag span = tpmenu::MenuDispFlag::Shown;      // "rSpan"
};
// With a head error: re-zero disabled, fan speed hidden, span disabled. Otherwise fan speed
// hidden unless the head has a fan (shown when its speed can be set, else disabled),
// re-zero disabled without channels, span shown when some channel has no error.
calibrationFlags calibrationFlagsFor(const tpsensor::SensorReadData& data);

}  // namespace menu
