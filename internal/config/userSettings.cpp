// User settings: reads and writes through the settings store with defaults, the settings
// that are computed or held in memory, the per-channel settings, numbers in the user's
// format (rewritten by localise.cpp) and the change notices.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/config/config.hpp"
#include "internal/config/localise.hpp"
#include "internal/config/tpconfig/settingKeys.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/text.hpp"

namespace config {

namespace keys = tpconfig::keys;

namespace {

// Errors for collaborators that were never registered: storeRead and storeWrite return errNoStore,
// writeChannelLevel returns errNoOptioner, currentTimezone logs errNoTimezone and
// ClearNonDBSettings returns errNoWifiConfig.
const helpers::Error errNoStore = helpers::Error::New("settings store not registered");
const helpers::Error errNoOptioner =
    helpers::Error::New("sensor value menu options not registered");
const helpers::Error errNoTimezone = helpers::Error::New("time-zone control not available");
const helpers::Error errNoWifiConfig = helpers::Error::New("Wi-Fi configuration not registered");

// The settings that do not live in the database and are reset with the Wi-Fi.
constexpr std::array<std::string_view, 1> kNonDBSettings{keys::kWifiEnabled};

// The four level keys whose stored value is kept per channel under keys::Named(key, channel);
// readSpecial sends them to channelLevelText instead of a plain store read.
bool isChannelLevelKey(std::string_view key) {
  return key == keys::kAlarmTrigLev || key == keys::kAlarmWarningLev ||
         key == keys::kAnalog0VLevel || key == keys::kAnalog5VLevel;
}

// The channel setting that selects the channel of a per-channel level.
std::string channelKeyOf(std::string_view key) {
  // The two alarm levels follow the selected alarm channel; any other key, including the two
  // analogue levels, follows the analogue channel.
  return key == keys::kAlarmTrigLev || key == keys::kAlarmWarningLev ? keys::kAlarmChannel
                                                                     : keys::kAnalogChannel;
}

// The key under which a special case is handled: every span key is "dSpan".
std::string_view specialKeyOf(std::string_view key) {
  // Matching is by substring, so both "dSpan-NO2" and the bare span key map to kSpan, and so does
  // any key that contains the span text anywhere.
  return key.find(keys::kSpan) != std::string_view::npos ? std::string_view(keys::kSpan) : key;
}

// The channel of a span key ("dSpan-NO2" → "NO2").
std::string spanChannel(const std::string& key) {
  // A key no longer than kNameAt, such as the bare span key, has no channel and gives the empty
  // string.
  constexpr std::size_t kNameAt = std::string_view(keys::kSpan).size() + 1;  // after "dSpan-"
  return key.size() > kNameAt ? key.substr(kNameAt) : "";
}

}  // namespace

// --- Reading ----------------------------------------------------------------------------

std::string Config::RawConfigStr(const std::string& key) {
  // The state check and the callback copy are done under the shared lock, and the callback runs
  // after the lock is released, so m_ is not held while outside code runs.
  bool isState = false;
  StateTextFn stateFn;
  {
    std::shared_lock lock(m_);
    isState = std::find(valueIsState_.begin(), valueIsState_.end(), key) != valueIsState_.end();
    if (isState) {
      if (key == keys::kAlarmState) {
        stateFn = alarmStateFn_;
      } else if (key == keys::kAnalogState) {
        stateFn = analogueStateFn_;
      } else if (key == keys::kSensorState) {
        stateFn = sensorHealthStateFn_;
      }
    }
  }
  if (isState) {
    // Keys in valueIsState_ never reach the store, so any stored value for them is ignored.
    // kLogRepeat has a fixed text, the three state keys come from their callbacks (empty when none
    // is registered), and any other listed key reads "?".
    if (key == keys::kLogRepeat) {
      return "Daily";
    }
    if (key == keys::kAlarmState || key == keys::kAnalogState || key == keys::kSensorState) {
      return stateFn ? stateFn() : std::string();
    }
    return "?";
  }
  // storeKey starts as the key itself, but readSpecial may point it at a per-channel key. The
  // store is then read there while the default is still looked up under the plain key.
  std::string storeKey = key;
  if (auto value = readSpecial(key, storeKey)) {
    return std::move(*value);
  }
  auto value = RawConfigStrWithDBKey(key, storeKey);
  // A failed read with no default, such as an unknown key or a store that cannot be read, gives
  // the empty string rather than an error.
  return value ? std::move(*value) : std::string();
}

std::string Config::UserConfigStr(const std::string& key) {
  // Only keys whose option list is marked IsFloat are localised. With format "1.234,56", a stored
  // gain of "1.25" reads back as "1,25".
  std::string value = RawConfigStr(key);
  if (isFloatKey(key)) {
    return LocaliseNum(value);
  }
  return value;
}

helpers::Result<std::string> Config::RawConfigStrWithDBKey(const std::string& key,
                                                           const std::string& storeKey) {
  // The stored value wins. On any read failure (absent key, failing store or no store) the default
  // registered for key, not for storeKey, is returned; when there is no default, the store's own
  // error is passed on.
  auto value = storeRead(storeKey);
  if (value) {
    return value;
  }
  std::shared_lock lock(m_);
  if (const auto it = valueDefaults_.find(key); it != valueDefaults_.end()) {
    return it->second;
  }
  return value;
}

std::optional<std::string> Config::readSpecial(const std::string& key, std::string& storeKey) {
  // A value returned here ends the read. nullopt tells RawConfigStr to read the store normally,
  // possibly at the storeKey rewritten below.
  const std::string_view special = specialKeyOf(key);
  if (special == keys::kSpan) {
    GetSensorSpanFn getter;
    {
      std::shared_lock lock(m_);
      getter = getSensorSpanFn_;
    }
    if (getter) {
      // The head is asked on every read. Only a gain it reports as known is shown, to three
      // decimals: 1.23456 gives "1.235". Otherwise the store and the default under the full span
      // key are used.
      const auto [gain, known] = getter(spanChannel(key));
      if (known) {
        return fmt::format("{:.3f}", gain);
      }
    }
    return std::nullopt;
  }
  if (special == keys::kAlarmActive) {
    // Alarm-active is shown for the selected alarm channel, and reads empty when no channel is
    // chosen. A stored "On" shows as "Enabled" and "Off" as "Disabled"; any other non-empty text
    // shows as it is.
    const std::string channel = UserConfigStr(keys::kAlarmChannel);
    if (channel.empty()) {
      return std::string();
    }
    const std::string channelKey = keys::Named(key, channel);
    auto stored = RawConfigStrWithDBKey(channelKey, channelKey);
    if (stored && !stored->empty()) {
      if (*stored == "On") {
        return "Enabled";
      }
      if (*stored == "Off") {
        return "Disabled";
      }
      return std::move(*stored);
    }
    // An empty or unreadable per-channel value is read again through the normal path at the
    // channel key, with the plain key's default as fallback. A stored empty text therefore comes
    // back empty.
    storeKey = channelKey;
    return std::nullopt;
  }
  if (isChannelLevelKey(special)) {
    // An empty or "None" channel reads as the empty string, without looking at the store or the
    // defaults.
    const std::string channel = UserConfigStr(channelKeyOf(special));
    if (channel.empty() || channel == "None") {
      return std::string();
    }
    return channelLevelText(key, channel);
  }
  if (special == keys::kCalibFanSpeed) {
    std::shared_lock lock(m_);
    // The fan override replaces the stored speed only when its info says a fan is present. An
    // override without a fan leaves the stored or default value showing.
    if (tempSettings_.fanOverride && tempSettings_.fanOverrideInfo.HasFan) {
      return std::to_string(tempSettings_.fanOverrideInfo.SpeedHz);
    }
    return std::nullopt;
  }
  if (special == keys::kWifiAccessPoint) {
    std::shared_lock lock(m_);
    // The access point setting is held only in tempSettings_, so any value in the store is
    // ignored.
    return tempSettings_.accessPtEnabled ? "On" : "Off";
  }
  if (special == keys::kSystemTimezone) {
    // The time zone is read live from the time-zone control on every read, never from the store.
    return currentTimezone();
  }
  return std::nullopt;
}

// Falls back in a fixed order: the stored per-channel value, then for alarm levels the optioner's
// default pair, then the plain key's default. Every text except an AQI value is passed through the
// optioner when one is registered.
std::string Config::channelLevelText(const std::string& key, const std::string& channel) {
  tpconfig::SensorValMenuOptioner* options = nullptr;
  {
    std::shared_lock lock(m_);
    options = sensValMenuOpts_;
  }
  const std::string channelKey = keys::Named(key, channel);
  auto stored = RawConfigStrWithDBKey(channelKey, channelKey);
  if (stored && !stored->empty()) {
    // Non-AQI values become menu text through the optioner. AQI values are shown with no decimals
    // ("150.6" gives "151"); an AQI value that does not parse falls through to the defaults as if
    // nothing were stored.
    if (channel != "AQI") {
      return options ? options->StdValueToMenuOption(channel, *stored) : *stored;
    }
    if (auto level = helpers::ParseFloat32(*stored)) {
      return fmt::format("{:.0f}", *level);
    }
  }
  // The optioner's pair is (warning, alarm), so the alarm key takes the second item. Without an
  // optioner these levels read empty.
  if (key == keys::kAlarmTrigLev || key == keys::kAlarmWarningLev) {
    if (options == nullptr) {
      return {};
    }
    auto [warning, alarm] = options->DefaultTriggerOptions(channel);
    return key == keys::kAlarmTrigLev ? alarm : warning;
  }
  // Analogue levels fall back to the plain key's default, which is converted like a stored value.
  // A default of "0" shows as "[0]" with the fake optioner.
  std::optional<std::string> def;
  {
    std::shared_lock lock(m_);
    if (const auto it = valueDefaults_.find(key); it != valueDefaults_.end()) {
      def = it->second;
    }
  }
  if (!def) {
    return {};
  }
  return options ? options->StdValueToMenuOption(channel, *def) : *def;
}

std::string Config::currentTimezone() {
  // name starts as a failure, so a missing control goes down the same path as a failing one: a
  // warning is logged and the result is empty.
  helpers::Result<std::string> name = helpers::Fail(errNoTimezone);
  if (timezone_ != nullptr) {
    name = timezone_->CurrentTimeZoneName();
  }
  if (!name) {
    logger_.Warning("could not get the current timezone: " + helpers::TextOf(name.error()));
    return {};
  }
  return std::move(*name);
}

// --- Writing ----------------------------------------------------------------------------

helpers::Error Config::SetUserConfigStr(const std::string& key, const std::string& value) {
  // Number keys are de-localised first, so the edit log line, the special handling and the store
  // all see the plain form. Errors return before notify, so a failed write is never announced.
  const std::string text = isFloatKey(key) ? deLocaliseNum(value) : value;
  logger_.Info("CONFIG EDIT: " + helpers::Quote(key) + " set by user to " + helpers::Quote(text));
  auto write = writeSpecial(key, text);
  if (!write) {
    return helpers::Wrapf(write.error(), "Failed to save config '{}'", key);
  }
  // An empty optional means nothing is stored, as for in-memory settings, a missing channel or the
  // time zone. The change is still announced below.
  if (*write) {
    if (auto err = storeWrite((*write)->storeKey, (*write)->value)) {
      return helpers::Wrapf(err, "Failed to save config '{}'", key);
    }
  }
  notify(key);
  return {};
}

// The result has three outcomes: an error aborts the write, an empty optional skips the store, and
// a StoreWrite names the store key and value to write.
helpers::Result<std::optional<Config::StoreWrite>> Config::writeSpecial(const std::string& key,
                                                                        const std::string& value) {
  const std::string_view special = specialKeyOf(key);
  if (special == keys::kSpan) {
    // The gain must parse as a 32-bit float before anything else happens. When a setter is
    // registered, the head gets the gain before the plain store write at the end. With no setter,
    // the text is only stored.
    auto gain = helpers::ParseFloat32(value);
    if (!gain) {
      logger_.Error("Could not convert Custom Factor string:", value, gain.error());
      return helpers::Fail(gain.error());
    }
    SetSensorSpanFn setter;
    {
      std::shared_lock lock(m_);
      setter = setSensorSpanFn_;
    }
    if (setter) {
      const std::string channel = spanChannel(key);
      logger_.Info("Writing HEAD Custom-Factor for channel", channel, "=", value);
      setter(channel, *gain);
    }
  } else if (special == keys::kLoggingOn) {
    // Turning logging on advances the location before "On" itself is stored. Problems with the
    // location are only logged and never stop this write.
    if (value == "On") {
      autoIncrementLocation();
    }
  } else if (special == keys::kAlarmActive) {
    // No alarm channel selected means nothing is stored, matching the empty read in readSpecial.
    const std::string channel = UserConfigStr(keys::kAlarmChannel);
    if (channel.empty()) {
      return std::optional<StoreWrite>();
    }
    return std::optional<StoreWrite>(StoreWrite{keys::Named(key, channel), value});
  } else if (special == keys::kAlarmTrigLev || special == keys::kAlarmWarningLev) {
    // Alarm levels leave AQI text unconverted, while analogue levels always convert, AQI included.
    return writeChannelLevel(key, value, keys::kAlarmChannel, false);
  } else if (special == keys::kAnalog0VLevel || special == keys::kAnalog5VLevel) {
    return writeChannelLevel(key, value, keys::kAnalogChannel, true);
  } else if (special == keys::kWifiAccessPoint) {
    std::unique_lock lock(m_);
    tempSettings_.accessPtEnabled = value == "On";
    return std::optional<StoreWrite>();
  } else if (special == keys::kSystemTimezone) {
    (void)currentTimezone();
    return std::optional<StoreWrite>();
  }
  return std::optional<StoreWrite>(StoreWrite{key, value});
}

helpers::Result<std::optional<Config::StoreWrite>> Config::writeChannelLevel(
    const std::string& key, const std::string& value, const std::string& channelKey,
    bool alwaysConvert) {
  // An empty or "None" channel stores nothing. Otherwise the option text is converted to the
  // standard unit and written as 32-bit float text; with the fake optioner, "1500" gives 1.5 and
  // is stored as "1.5".
  const std::string channel = UserConfigStr(channelKey);
  if (channel.empty() || channel == "None") {
    return std::optional<StoreWrite>();
  }
  std::string stored = value;
  // An empty text is stored as it is, and readers treat a stored empty level as nothing stored.
  if (!value.empty() && (alwaysConvert || channel != "AQI")) {
    tpconfig::SensorValMenuOptioner* options = nullptr;
    {
      std::shared_lock lock(m_);
      options = sensValMenuOpts_;
    }
    // A missing optioner is an error only when a conversion is actually needed.
    if (options == nullptr) {
      return helpers::Fail(errNoOptioner);
    }
    stored = helpers::FormatFloat(options->MenuOptionToStdValue(channel, value), 32);
  }
  return std::optional<StoreWrite>(StoreWrite{keys::Named(key, channel), std::move(stored)});
}

// Settings are read with their defaults, so an absent auto-increment flag uses its default. Every
// failure is logged and returns without writing the location.
void Config::autoIncrementLocation() {
  auto autoInc = RawConfigStrWithDBKey(keys::kLogAutoIncLocn, keys::kLogAutoIncLocn);
  if (!autoInc) {
    logger_.Error("Could not read the Location Auto-Inc setting. Assumed off:", autoInc.error());
    return;
  }
  if (*autoInc != "On") {
    return;
  }
  auto location = RawConfigStrWithDBKey(keys::kLogLocation, keys::kLogLocation);
  if (!location) {
    logger_.Error("Could not read the current Location to Auto-Inc:", location.error());
    return;
  }
  auto current = helpers::Atoi(*location);
  if (!current) {
    logger_.Error("Current Location not a valid integer:", current.error());
    return;
  }
  // The last option of the location list sets both the maximum and the zero-padded width. With a
  // last option of "120", a current "7" becomes "008", and a current of 120 or more wraps to
  // "001". A missing or empty list leaves "", which fails Atoi.
  std::string lastOption;
  {
    std::shared_lock lock(m_);
    if (const auto it = settingOptions_.find(keys::kLogLocation);
        it != settingOptions_.end() && !it->second.Options.empty()) {
      lastOption = it->second.Options.back().Text;
    }
  }
  auto max = helpers::Atoi(lastOption);
  if (!max) {
    logger_.Error("Max Location option not a valid integer:", max.error());
    return;
  }
  // n + 1 > max, written so that it cannot overflow.
  const std::int64_t next = *current >= *max ? 1 : *current + 1;
  const std::string text = fmt::format("{:0{}d}", next, lastOption.size());
  // Written straight to the store, so the new location gets no edit log line and no notice.
  if (auto err = storeWrite(keys::kLogLocation, text)) {
    logger_.Error("Location AutoInc update failed:", err);
  }
}

// --- Numbers in the user's format -------------------------------------------------------

bool Config::isFloatKey(const std::string& key) const {
  // Keys with no option list count as non-numeric.
  std::shared_lock lock(m_);
  const auto it = settingOptions_.find(key);
  return it != settingOptions_.end() && it->second.IsFloat;
}

// Read through RawConfigStr on every call, so a format written to the store takes effect on the
// next conversion.
std::string Config::numberFormat() {
  return RawConfigStr(keys::kNumberFormat);
}

std::string Config::DeLocalise(const std::string& key, const std::string& text) {
  return isFloatKey(key) ? deLocaliseNum(text) : text;
}

std::string Config::deLocaliseNum(const std::string& text) {
  return DeLocaliseNumber(numberFormat(), text);
}

std::string Config::LocaliseNum(const std::string& text) {
  return LocaliseNumber(numberFormat(), text);
}

std::string Config::TimeInUserFormat(helpers::Time t) {
  // Any value other than "24hr" selects 12-hour text; for example, 13:05 shows as "01:05 pm".
  const bool hours24 = RawConfigStr(keys::k24hour) == "24hr";
  return helpers::FormatLocal(t, hours24 ? "15:04" : "03:04 pm");
}

// --- Option lists and defaults ----------------------------------------------------------

std::vector<std::string> Config::UserConfigOptions(const std::string& key) {
  // Hidden options are skipped. A numeric list reads the number format once and applies it to
  // every option.
  tpmenu::SettingOptInfo info = RawConfigOptions(key);
  const std::string format = info.IsFloat ? numberFormat() : std::string();
  std::vector<std::string> out;
  for (const auto& option : info.Options) {
    if (option.Hidden) {
      continue;
    }
    out.push_back(info.IsFloat ? LocaliseNumber(format, option.Text) : option.Text);
  }
  return out;
}

tpmenu::SettingOptInfo Config::RawConfigOptions(const std::string& key) const {
  std::shared_lock lock(m_);
  const auto it = settingOptions_.find(key);
  // An unknown key gives a default-constructed info with no options and no flags.
  return it == settingOptions_.end() ? tpmenu::SettingOptInfo{} : it->second;
}

void Config::SetUserConfigOptions(const std::string& key, tpmenu::SettingOptInfo info) {
  // Marking the list dynamic lets ClearMenuDynOptions remove it while the other lists stay. A
  // later call for the same key replaces the earlier list, static ones included.
  info.DynamicOption = true;
  std::unique_lock lock(m_);
  settingOptions_.insert_or_assign(key, std::move(info));
}

void Config::ClearMenuDynOptions() {
  std::unique_lock lock(m_);
  std::erase_if(settingOptions_, [](const auto& entry) { return entry.second.DynamicOption; });
}

void Config::AddMenuDefaultValue(const std::string& key, const std::string& value) {
  std::unique_lock lock(m_);
  // A later default for the same key replaces the earlier one.
  valueDefaults_.insert_or_assign(key, value);
}

TrigLevels Config::ChLevelsConfig(const std::string& channel) {
  TrigLevels levels;
  // Uses the channel passed in, not the selected alarm channel. Both "Enabled" and "On" count as
  // active, and a read failure counts as inactive.
  auto active = RawConfigStrWithDBKey(keys::kAlarmActive, keys::Named(keys::kAlarmActive, channel));
  levels.Active = active && (*active == "Enabled" || *active == "On");
  levels.Alarm = channelLevelText(keys::kAlarmTrigLev, channel);
  levels.Warning = channelLevelText(keys::kAlarmWarningLev, channel);
  return levels;
}

// --- Change notices and resets ----------------------------------------------------------

void Config::notify(const std::string& key) {
  // Listeners are copied under the lock and called after it is released, in registration order, so
  // m_ is not held while they run.
  std::vector<tpconfig::UserSettingChanger*> listeners;
  {
    std::shared_lock lock(m_);
    listeners = onUserSettingChange_;
  }
  for (auto* listener : listeners) {
    listener->UserSettingChanged(key);
  }
}

void Config::UpdateAllConfig() {
  // The empty key is sent to every listener as the notice for all settings.
  notify("");
}

helpers::Error Config::ClearNonDBSettings(bool resetSystem) {
  // Each in-memory setting is reset to its default through SetUserConfigStr, so it is logged,
  // stored and announced like a user edit. A key with no default is set to "".
  for (const std::string_view name : kNonDBSettings) {
    const std::string key(name);
    std::string def;
    {
      std::shared_lock lock(m_);
      if (const auto it = valueDefaults_.find(key); it != valueDefaults_.end()) {
        def = it->second;
      }
    }
    (void)SetUserConfigStr(key, def);
  }
  if (!resetSystem) {
    return {};
  }
  // Wi-Fi credentials are cleared only when the system reset did not happen or reported an error.
  // A reset error is returned in preference to a Wi-Fi error, so a successful reset returns no
  // error.
  const halSystemer::ResetResult reset = halSystem_->SystemConfigReset();
  helpers::Error wifiErr;
  if (!reset.reset || reset.err) {
    tpconfig::Wificonfiger* wifi = nullptr;
    {
      std::shared_lock lock(m_);
      wifi = wificonfig_;
    }
    // A missing Wi-Fi configuration counts as a failure to clear the credentials.
    wifiErr = wifi != nullptr ? wifi->ClearWifiCredentials(true) : errNoWifiConfig;
  }
  return reset.err ? reset.err : wifiErr;
}

// --- The store --------------------------------------------------------------------------

helpers::Result<std::string> Config::storeRead(const std::string& storeKey) {
  // The store pointer is copied under the shared lock, and the read runs with the lock released.
  tpconfig::HalStorageForConfiger* store = nullptr;
  {
    std::shared_lock lock(m_);
    store = halStorage_;
  }
  if (store == nullptr) {
    return helpers::Fail(errNoStore);
  }
  return store->SettingsValue(storeKey);
}

helpers::Error Config::storeWrite(const std::string& storeKey, const std::string& value) {
  tpconfig::HalStorageForConfiger* store = nullptr;
  {
    std::shared_lock lock(m_);
    store = halStorage_;
  }
  if (store == nullptr) {
    return errNoStore;
  }
  return store->SetSettingsValue(storeKey, value);
}

// --- Registration -----------------------------------------------------------------------

void Config::RegisterHalStorage(tpconfig::HalStorageForConfiger* store) {
  std::unique_lock lock(m_);
  halStorage_ = store;
}

void Config::RegisterWifiConfig(tpconfig::Wificonfiger* wifi) {
  std::unique_lock lock(m_);
  wificonfig_ = wifi;
}

void Config::RegisterSensorValMenuOptions(tpconfig::SensorValMenuOptioner* options) {
  std::unique_lock lock(m_);
  sensValMenuOpts_ = options;
}

void Config::RegisterUserSettingChange(tpconfig::UserSettingChanger* listener) {
  std::unique_lock lock(m_);
  // A listener registered twice is notified twice; std::erase in UnregisterUserSettingChange
  // removes every copy.
  onUserSettingChange_.push_back(listener);
}

void Config::UnregisterUserSettingChange(tpconfig::UserSettingChanger* listener) {
  std::unique_lock lock(m_);
  std::erase(onUserSettingChange_, listener);
}

void Config::RegisterGetMenuStateStrCallback(StateTextFn sensorHealth, StateTextFn alarms,
                                             StateTextFn units, StateTextFn analogue) {
  std::unique_lock lock(m_);
  sensorHealthStateFn_ = std::move(sensorHealth);
  alarmStateFn_ = std::move(alarms);
  unitsStateFn_ = std::move(units);
  analogueStateFn_ = std::move(analogue);
}

void Config::RegisterGetSensorDisplayStateCallback(SensorDisplayStateFn fn) {
  std::unique_lock lock(m_);
  sensorDisplayStateFn_ = std::move(fn);
}

void Config::RegisterGetSensorSpanCallback(GetSensorSpanFn fn) {
  std::unique_lock lock(m_);
  getSensorSpanFn_ = std::move(fn);
}

void Config::RegisterSetSensorSpanCallback(SetSensorSpanFn fn) {
  std::unique_lock lock(m_);
  setSensorSpanFn_ = std::move(fn);
}

void Config::SetFanConfigOverride(const hvmsg::FanInfo& fan) {
  std::unique_lock lock(m_);
  // Once set, the override stays on for the life of this Config; later calls replace only the fan
  // info.
  tempSettings_.fanOverride = true;
  tempSettings_.fanOverrideInfo = fan;
}

}  // namespace config
