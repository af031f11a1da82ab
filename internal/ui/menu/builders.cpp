/*
 * Fills the run-time menu rows. The span builder keeps one row per good sensor channel and stamps
 * each with the flags of the table row it is attached to. networkRows turns a Wi-Fi scan into rows
 * with shared icons, and calibrationFlagsFor derives the calibration rows' display flags.
 * Menu::updateCalibrateOptions ties these together: it reads one sensor snapshot, refreshes the
 * span rows only when they changed, and applies the flags.
 */
#include "internal/ui/menu/builders.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <string_view>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/screens/images/images.hpp"
#include "internal/ui/display/screens/widgets/wifi/wifi.hpp"
#include "internal/ui/menu/menu.hpp"

namespace menu {

namespace keys = tpconfig::keys;

namespace {

using tpmenu::MenuDispFlag;

using IconPtr = std::shared_ptr<const tpmenu::Resource>;

// One shared resource per picture name, so that rows of equal scans compare equal.
IconPtr sharedIcon(const std::string& name, const std::function<std::string()>& bytes) {
  // Function-local statics shared by every caller, guarded by the mutex; entries are never
  // removed, so an icon made once lives for the whole process.
  static std::mutex m;
  static std::map<std::string, IconPtr> icons;
  std::lock_guard lock(m);
  auto it = icons.find(name);
  if (it == icons.end()) {
    // bytes() runs only for a name not yet cached; a later call with the same name gets the first
    // resource back, whatever its bytes would be.
    it = icons
             .emplace(name,
                      std::make_shared<const tpmenu::Resource>(tpmenu::Resource{name, bytes()}))
             .first;
  }
  return it->second;
}

IconPtr tickIcon() {
  const images::Resource tick = images::GetIcon(images::IconID::Tick);
  // Capturing tick by reference holds only because sharedIcon calls the function before returning.
  return sharedIcon(tick.Name, [&tick] {
    return std::string(tick.Content.constData(), static_cast<std::size_t>(tick.Content.size()));
  });
}

// The indicator's bars for a connected network of the signal level; null when there is no
// such picture.
IconPtr barsIcon(int sigLevel) {
  // A missing name or picture gives a null icon, so the row is shown without one.
  const auto name = wifi::ImageName(wifi::IndicatorState::Connected, static_cast<float>(sigLevel));
  if (!name) {
    return nullptr;
  }
  const toolkit::ResourcePtr picture = wifi::Image(*name);
  if (!picture) {
    return nullptr;
  }
  return sharedIcon(std::string(*name), [&picture] {
    const QByteArray& content = picture->Content();
    return std::string(content.constData(), static_cast<std::size_t>(content.size()));
  });
}

std::vector<tpmenu::BuilderItem> infoRow(const std::string& text) {
  tpmenu::BuilderItem row;
  row.DispFlag = MenuDispFlag::Info;
  row.Text = text;
  return {row};
}

}  // namespace

std::vector<tpmenu::BuilderItem> spanFloatMenuBuilder::MenuItems() {
  // Works on a copy so the stored rows keep their own values; BuildID, Text and Spinner come from
  // the stored row, and the other five fields come from the table row.
  std::vector<tpmenu::BuilderItem> rows = menuItems_;
  for (tpmenu::BuilderItem& row : rows) {
    row.DispFlag = staticMenuInfo_.DispFlag;
    row.DefValue = staticMenuInfo_.DefValue;
    row.HasValue = staticMenuInfo_.HasValue;
    row.IsState = staticMenuInfo_.IsState;
    row.Icon = staticMenuInfo_.Icon;
  }
  return rows;
}

bool spanMenuBuilder::setMenuItems(const tpconfig::SensorSpecs& specs,
                                   const std::vector<tpsensor::Channel>& channels, bool spinner) {
  std::vector<tpmenu::BuilderItem> rows;
  for (const tpsensor::Channel& ch : channels) {
    if (ch.Error) {
      continue;
    }
    tpmenu::BuilderItem row;
    row.BuildID = ch.Name;
    row.Text = channelDisplayText(specs, ch);
    row.Spinner = spinner;
    rows.push_back(std::move(row));
  }
  // Comparing the whole new list lets the caller skip a menu rebuild when nothing changed,
  // including the Spinner flag.
  if (rows == menuItems_) {
    return false;
  }
  menuItems_ = std::move(rows);
  return true;
}

std::string spanMenuBuilder::channelDisplayText(const tpconfig::SensorSpecs& specs,
                                                const tpsensor::Channel& channel) {
  // Order matters: the spec's name wins over the channel's. "CO" with an empty spec name keeps
  // "Carbon monoxide", and "O3" with no DisplayName shows "O3".
  std::string text = channel.DisplayName.empty() ? channel.Name : channel.DisplayName;
  if (const auto it = specs.find(channel.Name);
      it != specs.end() && !it->second.DisplayName.empty()) {
    text = it->second.DisplayName;
  }
  return text;
}

std::vector<tpmenu::BuilderItem> networkRows(
    dbg::Logger& logger, const helpers::Result<std::vector<wifi::Network>>& scan) {
  // Only a failure is logged; an empty scan gives the same row silently.
  if (!scan) {
    logger.Error("getting available networks:", scan.error());
  }
  if (!scan || scan->empty()) {
    return infoRow("No networks available");
  }
  std::vector<tpmenu::BuilderItem> rows;
  rows.reserve(scan->size());
  for (const wifi::Network& n : *scan) {
    tpmenu::BuilderItem row;
    row.DispFlag = MenuDispFlag::Shown;
    row.BuildID = n.SSID;
    row.Text = n.SSID;
    // The connected network always gets the tick, whatever its signal level.
    row.Icon = n.Connected ? tickIcon() : barsIcon(n.SigLevel);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<tpmenu::BuilderItem> scanningRows() {
  return infoRow("Scanning...");
}

calibrationFlags calibrationFlagsFor(const tpsensor::SensorReadData& data) {
  // A head error decides all three flags at once, ignoring fan info and channels.
  if (data.Err) {
    return {.rezero = MenuDispFlag::Disabled,
            .fanSpeed = MenuDispFlag::Hidden,
            .span = MenuDispFlag::Disabled};
  }
  calibrationFlags f;
  f.fanSpeed = MenuDispFlag::Hidden;
  if (data.Fan.InfoKnown && data.Fan.HasFan) {
    f.fanSpeed = data.Fan.CanSetFanSpeed ? MenuDispFlag::Shown : MenuDispFlag::Disabled;
  }
  // Re-zero needs only some channel, even one with an error; span needs a good one.
  f.rezero = data.Data.empty() ? MenuDispFlag::Disabled : MenuDispFlag::Shown;
  const bool anyGood = std::any_of(data.Data.begin(), data.Data.end(),
                                   [](const tpsensor::Channel& ch) { return !ch.Error; });
  f.span = anyGood ? MenuDispFlag::Shown : MenuDispFlag::Disabled;
  return f;
}

void Menu::updateCalibrateOptions() {
  const tpsensor::SensorReadData data = display_->SensorData();
  const calibrationFlags flags = calibrationFlagsFor(data);
  // On a head error the stored span rows are left as they are. Otherwise the menu is rebuilt only
  // when setMenuItems reports a change; Spinner comes from the span table row and is false when
  // that row is absent.
  if (!data.Err && flags.span == tpmenu::MenuDispFlag::Shown) {
    const tpmenu::PageItemCfg* spanRow = config_.FindConfigMenuItemForPurpose(keys::kSpan);
    if (spanMenuBuilder_->setMenuItems(config_.SensorSettings().Specs, data.Data,
                                       spanRow != nullptr && spanRow->Spinner)) {
      buildMenuPreserveCurrent();
    }
  }
  // Takes the stored fan-speed setting text on every call.
  cancelFanSpeed_ = config_.UserConfigStr(keys::kCalibFanSpeed);
  // Flags are set after any rebuild, so they apply to the rebuilt rows.
  SetMenuItemDispFlag(keys::kCalibRezero, flags.rezero);
  SetMenuItemDispFlag(keys::kCalibFanSpeed, flags.fanSpeed);
  SetMenuItemDispFlag(keys::kSpanCalibration, flags.span);
}

}  // namespace menu
