// Taking a station file from the USB stick: the main loop's step.
#include <filesystem>
#include <string>

#include "internal/wifi/wifi.hpp"
#include "internal/wifi/wpaconf/configFile.hpp"

namespace wifi {

void Wifi::Update() {
  importFromUSB();
}

void Wifi::importFromUSB() {
  common::FileWatchResult check;
  {
    std::lock_guard lock(watchMutex_);
    if (!watch_) {
      return;
    }
    check = watch_->CheckFileWatcherEvent(watchData_);
  }
  if (check.Err || !check.Event || common::Has(check.Event->Op, common::FileOp::Remove)) {
    return;
  }
  const std::string& path = check.Event->Name;
  if (std::filesystem::path(path).filename() != kUSBStationFileName) {
    return;
  }
  // Read whole (no link followed, a bounded regular file) before the station file is touched.
  auto text = wpaconf::ReadStationFile(path);
  if (!text) {
    logger_.Error("Failed to get wpa config file due to", text.error());
    return;
  }
  std::lock_guard lock(fileMutex_);
  if (helpers::Error err = updateWifiConfig(*text, true)) {
    logger_.Error("Failed to update wpa config file due to", err);
  }
}

}  // namespace wifi
