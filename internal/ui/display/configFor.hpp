// The configuration (config::Config) as the display and its screens read it: one adapter for
// every role of display::configer. The configuration must outlive the adapter.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "internal/ui/display/display.hpp"

namespace display {

// Each configer method forwards to the same-named method of C. C must supply all of them except
// DatabaseIsOk and SettingOptParams, whose presence is tested at compile time. The adapter keeps
// only a reference, and ChLevelsConfig is the one result it reshapes.
template <typename C>
class ConfigFor final : public configer {
 public:
  explicit ConfigFor(C& c) : c_(c) {}

  tpconfig::AQIConfig AQISettings() const override { return c_.AQISettings(); }
  std::string LumbraVersion() const override { return c_.LumbraVersion(); }
  // A configuration that does not watch its database reports it as usable.
  bool DatabaseIsOk() override {
    // The requires-expression is checked against C when the template is instantiated. When C has
    // no DatabaseIsOk, only the else branch is compiled and the call is never made.
    if constexpr (requires { c_.DatabaseIsOk(); }) {
      return c_.DatabaseIsOk();
    } else {
      return true;
    }
  }
  tpconfig::DatabaseConfig DatabaseSettings() const override { return c_.DatabaseSettings(); }
  std::string DeLocalise(const std::string& key, const std::string& text) override {
    return c_.DeLocalise(key, text);
  }
  tpconfig::DebugConfig DebugSettings() const override { return c_.DebugSettings(); }
  tpconfig::DisplayConfig DisplaySettings() const override { return c_.DisplaySettings(); }
  tpconfig::LcdConfig LcdSettings() const override { return c_.LcdSettings(); }
  std::string LocaliseNum(const std::string& text) override { return c_.LocaliseNum(text); }
  tpconfig::NetworkConfig NetworkSettings() const override { return c_.NetworkSettings(); }
  std::string RawConfigStr(const std::string& key) override { return c_.RawConfigStr(key); }
  tpconfig::SensorConfig SensorSettings() const override { return c_.SensorSettings(); }
  void SetUserConfigOptions(const std::string& key, tpmenu::SettingOptInfo info) override {
    c_.SetUserConfigOptions(key, std::move(info));
  }
  helpers::Error SetUserConfigStr(const std::string& key, const std::string& value) override {
    return c_.SetUserConfigStr(key, value);
  }
  // A configuration without option parameters answers none.
  std::vector<tpmenu::SettingOptParams> SettingOptParams(
      const std::vector<std::string>& texts) override {
    // The same compile-time test as DatabaseIsOk: a C without SettingOptParams yields an empty
    // list for any texts, including an empty one.
    if constexpr (requires { c_.SettingOptParams(texts); }) {
      return c_.SettingOptParams(texts);
    } else {
      return {};
    }
  }
  std::string TimeInUserFormat(helpers::Time t) override { return c_.TimeInUserFormat(t); }
  void UpdateAllConfig() override { c_.UpdateAllConfig(); }
  std::vector<std::string> UserConfigOptions(const std::string& key) override {
    return c_.UserConfigOptions(key);
  }
  std::string UserConfigStr(const std::string& key) override { return c_.UserConfigStr(key); }
  helpers::Result<levelTexts> ChLevelsConfig(const std::string& key) override {
    // C's level record (Active, Alarm, Warning) is copied field by field into levelTexts. The
    // Result returned is built from that value, so this adapter itself never answers an error.
    const auto levels = c_.ChLevelsConfig(key);
    return levelTexts{.active = levels.Active, .alarm = levels.Alarm, .warning = levels.Warning};
  }
  tpconfig::PowerConfig PowerSettings() const override { return c_.PowerSettings(); }
  void RegisterGetMenuStateStrCallback(StateTextFn sensorHealth, StateTextFn alarms,
                                       StateTextFn units, StateTextFn analogue) override {
    // Each callback is moved on, so the display's functions end up held by C; empty functions
    // passed here reach C the same way.
    c_.RegisterGetMenuStateStrCallback(std::move(sensorHealth), std::move(alarms), std::move(units),
                                       std::move(analogue));
  }
  void RegisterGetSensorDisplayStateCallback(SensorDisplayStateFn fn) override {
    c_.RegisterGetSensorDisplayStateCallback(std::move(fn));
  }

 private:
  // With a reference member, the adapter cannot be reassigned or rebound to another configuration.
  C& c_;
};

}  // namespace display
