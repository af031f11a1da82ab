// The Wi-Fi network page: every entry starts a scan on the worker; the page's builder
// answers the rows of the last finished scan ("Scanning..." before the first), and a
// finished scan that changes the rows redraws the page while it shows.
#include <string>
#include <utility>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/menu/menu.hpp"

namespace menu {

namespace keys = tpconfig::keys;

namespace {

constexpr const char* kNetworksPage = "Wi-Fi Networks";

}  // namespace

std::vector<tpmenu::BuilderItem> Menu::networkPageRows() {
  return scannedRows_ ? *scannedRows_ : scanningRows();
}

void Menu::startNetworkScan() {
  if (scanRunning_) {
    return;  // the scan under way answers this entry too
  }
  scanRunning_ = true;
  runLong([this]() -> std::function<void()> {
    auto scan = wifi_.NetworkList();
    return [this, scan = std::move(scan)] { networkScanDone(scan); };
  });
}

void Menu::networkScanDone(const helpers::Result<std::vector<wifi::Network>>& scan) {
  scanRunning_ = false;
  std::vector<tpmenu::BuilderItem> rows = networkRows(logger_, scan);
  if (scannedRows_ && *scannedRows_ == rows) {
    return;
  }
  scannedRows_ = std::move(rows);
  // The rebuild forgets the option lists made at run time, among them the channel lists that
  // entering the Alarms and Analog Output pages made. The page on screen is not entered
  // again, so the lists it may show are put back.
  std::vector<std::pair<std::string, tpmenu::SettingOptInfo>> channelOptions;
  for (const char* key : {keys::kAlarmChannel, keys::kAnalogChannel}) {
    if (tpmenu::SettingOptInfo info = config_.RawConfigOptions(key); info.DynamicOption) {
      channelOptions.emplace_back(key, std::move(info));
    }
  }
  // Rebuilt as a page entry would, without entering the page again (no new scan).
  recursing_ = true;
  buildMenuPreserveCurrent();
  for (auto& [key, info] : channelOptions) {
    config_.SetUserConfigOptions(key, std::move(info));
  }
  if (const PageList* p = currentPage(); p != nullptr && p->Name == kNetworksPage) {
    display_->UpdateMenuContent();
  }
  recursing_ = false;
}

}  // namespace menu
