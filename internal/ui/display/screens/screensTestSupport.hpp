// Test doubles and a fixture for the screens' tests: fake services (with the configuration's
// own number formatting), the program's theme, rendering a screen on a 240 × 320 canvas,
// writing it as a PNG under the build tree, and reading a screen's JSON description.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "internal/config/config.hpp"
#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/memoryStore.hpp"
#include "internal/ui/display/screens/baseScreens.hpp"
#include "internal/ui/display/screens/commonData.hpp"
#include "internal/ui/display/screens/services.hpp"
#include "internal/ui/display/screens/widgets/infoBar/sampleScreen.hpp"
#include "internal/ui/toolkit/canvas.hpp"
#include "internal/ui/toolkit/theme.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace screens::testing {

// The configuration's own number formatting: the real configuration (code defaults, no
// files) over an in-memory store, asked with the number format set as given. One for the
// whole test program (building a configuration takes a while); its calls take turns.
class ConfigNumberFormat {
 public:
  static ConfigNumberFormat& Shared() {
    static ConfigNumberFormat shared;
    return shared;
  }

  // The configuration's LocaliseNum and DeLocalise with the user setting "dNumberFormat"
  // at format (none: the program's default).
  std::string LocaliseNum(const std::optional<std::string>& format, const std::string& text) {
    const std::lock_guard lock(m_);
    return with(format) ? cfg_->LocaliseNum(text) : text;
  }
  std::string DeLocalise(const std::optional<std::string>& format, const std::string& key,
                         const std::string& text) {
    const std::lock_guard lock(m_);
    return with(format) ? cfg_->DeLocalise(key, text) : text;
  }

 private:
  class noReset final : public config::halSystemer {
   public:
    ResetResult SystemConfigReset() override { return {}; }
  };

  ConfigNumberFormat() : logger_(sink_.sink(), platform::DefaultClock()) {
    // A folder under the build tree that is never made: no file is read, the sections
    // keep their code defaults.
    const std::string dir = KESTLE_SNAPSHOT_DIR "/no-config";
    auto cfg = config::Config::New({.logger = logger_,
                                    .supportDir = dir,
                                    .overridePath = dir + "/zovoverride.json",
                                    .levelText = "",
                                    .conditionalLetters = "",
                                    .timezone = nullptr,
                                    .halSystem = &halSystem_});
    EXPECT_TRUE(cfg) << cfg.error().Message();
    if (cfg) {
      cfg_ = std::move(*cfg);
      cfg_->RegisterHalStorage(&store_);
    }
  }
  ~ConfigNumberFormat() {
    if (cfg_) cfg_->Close();
  }

  // The format stored (none: removed); false without a configuration.
  bool with(const std::optional<std::string>& format) {
    if (!cfg_) return false;
    if (format) {
      EXPECT_FALSE(store_.SetSettingsValue(tpconfig::keys::kNumberFormat, *format));
    } else {
      store_.Erase(tpconfig::keys::kNumberFormat);
    }
    return true;
  }

  std::mutex m_;  // one call at a time: the format stored belongs to the call
  testsupport::MemorySink sink_;
  logging::Logger logger_;
  testsupport::MemoryStore store_;
  noReset halSystem_;
  std::unique_ptr<config::Config> cfg_;
};

// The number format of a map of user settings (its "dNumberFormat"); none when it has none.
inline std::optional<std::string> NumberFormatIn(
    const std::map<std::string, std::string>& settings) {
  const auto it = settings.find(tpconfig::keys::kNumberFormat);
  return it == settings.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// User settings from a map. Numbers are put into the user's format (the setting
// "dNumberFormat" of the map) by the configuration's own functions. Base is the
// configuration interface implemented: a wider one (the display's) adds the rest.
template <typename Base = configer>
class FakeConfigOf : public Base {
 public:
  std::map<std::string, std::string> settings;
  // Options by key (UserConfigOptions); a key without an entry has none.
  std::map<std::string, std::vector<std::string>> options;
  std::string version = "v1.2.3";
  bool databaseOk = true;
  tpconfig::DisplayConfig display{};
  tpconfig::AQIConfig aqi{};
  tpconfig::SensorConfig sensor{};

  tpconfig::AQIConfig AQISettings() const override { return aqi; }
  std::string LumbraVersion() const override { return version; }
  bool DatabaseIsOk() override { return databaseOk; }
  tpconfig::DatabaseConfig DatabaseSettings() const override { return {}; }
  std::string DeLocalise(const std::string& key, const std::string& text) override {
    return ConfigNumberFormat::Shared().DeLocalise(NumberFormatIn(settings), key, text);
  }
  tpconfig::DebugConfig DebugSettings() const override { return {}; }
  tpconfig::DisplayConfig DisplaySettings() const override { return display; }
  tpconfig::LcdConfig LcdSettings() const override { return {}; }
  std::string LocaliseNum(const std::string& text) override {
    return ConfigNumberFormat::Shared().LocaliseNum(NumberFormatIn(settings), text);
  }
  tpconfig::NetworkConfig NetworkSettings() const override { return {}; }
  std::string RawConfigStr(const std::string& key) override { return UserConfigStr(key); }
  tpconfig::SensorConfig SensorSettings() const override { return sensor; }
  void SetUserConfigOptions(const std::string&, tpmenu::SettingOptInfo) override {}
  helpers::Error SetUserConfigStr(const std::string& key, const std::string& value) override {
    settings[key] = value;
    return {};
  }
  std::vector<tpmenu::SettingOptParams> SettingOptParams(const std::vector<std::string>&) override {
    return {};
  }
  std::string TimeInUserFormat(helpers::Time t) override {
    return helpers::FormatTime(t, "15:04", helpers::LocalZone());
  }
  void UpdateAllConfig() override {}
  std::vector<std::string> UserConfigOptions(const std::string& key) override {
    const auto it = options.find(key);
    return it == options.end() ? std::vector<std::string>() : it->second;
  }
  std::string UserConfigStr(const std::string& key) override {
    const auto it = settings.find(key);
    return it == settings.end() ? std::string() : it->second;
  }
};
using FakeConfig = FakeConfigOf<>;

// The menu engine as far as the confirm dialog goes: it keeps the handler the frame gave.
class FakeMenu final : public Menuer {
 public:
  std::function<void(bool)> dialogHandler;
  std::string dialogMessage;
  tpdisplay::DialogBtnOpts dialogOpts = tpdisplay::DialogBtnOpts::NoHint;
  std::vector<std::string> pagesEntered;  // MenuPageEnterCallBack's page names, in order

  bool AllowButtonPressSound() override { return false; }
  std::pair<bool, bool> CanProcessButtonPress(buttons::ID, int) override { return {true, false}; }
  std::pair<bool, std::string> ConfirmDialogShowing() override { return {false, ""}; }
  void DoButtonPressClick(bool) override {}
  void HandleMenuBtnAction(buttons::ID) override {}
  std::shared_ptr<const tpmenu::PageContentCfg> MenuPageContent() override { return nullptr; }
  void MenuPageEnterCallBack(const std::string& pageName) override {
    pagesEntered.push_back(pageName);
  }
  int MenuPageSelItem(bool) override { return -1; }
  std::string MenuPageSelPurpose() override { return ""; }
  bool PowerBtnCanPowerDown() override { return true; }
  void RegisterDisplay(MenuDisplayer*) override {}
  void SetConfirmDialogShowing(const std::string& message, tpdisplay::DialogBtnOpts opts,
                               std::function<void(bool)> result) override {
    dialogMessage = message;
    dialogOpts = opts;
    dialogHandler = std::move(result);
  }
  void ConfirmDialogClosed() override { ++dialogsClosed; }
  int dialogsClosed = 0;
  void WifiCredentialsChanged() override {}
};

// The program's theme: the built-in theme with the Roboto faces and a padding of 2.
using ProgramTheme = infobar::sample::robotoTheme;

// The JSON part of a "ScreenObject: " line; a parse error makes the test fail.
inline nlohmann::json DescriptionOf(const std::string& line) {
  const std::string prefix = "ScreenObject: ";
  EXPECT_TRUE(line.starts_with(prefix)) << line;
  if (!line.starts_with(prefix)) return nullptr;
  return nlohmann::json::parse(line.substr(prefix.size()), nullptr, false);
}

// A fixture with the fake services, the shared bars on a fake clock in UTC, and the
// program's theme.
class ScreensTest : public ::testing::Test {
 protected:
  ScreensTest() : logger_(sink_.sink(), clock_), savedZone_(helpers::LocalZone()) {
    helpers::SetLocalZone(helpers::Zone::UTC());
    toolkit::SetTheme(std::make_shared<ProgramTheme>());
    services_.Config = &config_;
    services_.Menu = &menu_;
    common_ = std::make_unique<ScnDataCommon>(services_, clock_);
  }
  ~ScreensTest() override {
    toolkit::SetTheme(nullptr);
    helpers::SetLocalZone(savedZone_);
  }

  ScreenDeps deps() { return ScreenDeps{logger_, common_.get(), services_}; }

  // The screen rendered as the display renders it: on a padded 240 × 320 canvas.
  QImage render(Screener& screen) {
    toolkit::Canvas canvas({240, 320});
    canvas.SetContent(screen.Container());
    return canvas.Capture();
  }
  // Renders the screen and writes it as <name>.png under the build tree.
  void snapshot(Screener& screen, const std::string& name) {
    const QString dir = QStringLiteral(KESTLE_SNAPSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    const QImage img = render(screen);
    ASSERT_EQ(img.size(), QSize(240, 320));
    EXPECT_TRUE(img.save(dir + "/" + QString::fromStdString(name) + ".png", "PNG"));
  }

  testsupport::FakeClock clock_{helpers::Time{std::chrono::seconds{1'700'000'000}}};  // 22:13:20
  testsupport::MemorySink sink_;
  logging::Logger logger_;
  FakeConfig config_;
  FakeMenu menu_;
  ScnIntfCommon services_;
  std::unique_ptr<ScnDataCommon> common_;

 private:
  helpers::Zone savedZone_;
};

}  // namespace screens::testing
