// What the menu's tests share: the real configuration with its menu table over an in-memory
// store (with the program's own support files), the fakes of fakeDisplay.hpp and
// fakeServices.hpp, and a fixture that builds the menu and walks it as the user would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmd/lumbra/support/supportFiles.hpp"
#include "internal/config/config.hpp"
#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/memoryStore.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "internal/ui/menu/adapters.hpp"
#include "internal/ui/menu/fakeDisplay.hpp"
#include "internal/ui/menu/fakeServices.hpp"
#include "internal/ui/menu/menu.hpp"

namespace menu::testing {

inline std::string embeddedFile(std::string_view path) {
  const supportfiles::File* f = supportfiles::Find(path);
  return f != nullptr ? std::string(f->data) : std::string();
}

class MenuTest : public ::testing::Test {
 protected:
  // overrideJson: the content of the override file the configuration reads (none when empty).
  explicit MenuTest(std::string_view overrideJson = {}) : logger_(sink_.sink(), clock_) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(dir_.Path()) / "support");
    if (!overrideJson.empty()) {
      std::ofstream(fs::path(dir_.Path()) / "zovoverride.json") << overrideJson;
    }
    std::ofstream(fs::path(dir_.Path()) / "support" / "zovconfig.json")
        << embeddedFile("support/zovconfig.json");
    std::ofstream(fs::path(dir_.Path()) / "support" / "sensorSpec.csv")
        << embeddedFile("support/sensorSpec.csv");
    auto cfg = config::Config::New({.logger = logger_,
                                    .supportDir = dir_.Path(),
                                    .overridePath = dir_.Path() + "/zovoverride.json",
                                    .levelText = "",
                                    .conditionalLetters = "",
                                    .timezone = &timezone_,
                                    .halSystem = &halSystem_,
                                    .clock = clock_});
    EXPECT_TRUE(cfg) << cfg.error().Message();
    if (cfg) {
      cfg_ = std::move(*cfg);
      cfg_->RegisterHalStorage(&store_);
      cfg_->RegisterWifiConfig(&wifiConfig_);
      configer_ = std::make_unique<ConfigerFor<config::Config>>(*cfg_);
    }
    display_.config = configer_.get();
  }
  ~MenuTest() override {
    if (menu_) menu_->Close();
    menu_.reset();
    if (cfg_) cfg_->Close();
  }

  // The menu built, with the display registered; `start` also runs InitsComplete.
  Menu& build(bool start = true) {
    menu_ = std::make_unique<Menu>(
        logger_,
        Services{*configer_, data_, sound_, sensor_,
                 wifiService_ != nullptr ? *wifiService_ : wifi_, network_, serial_},
        Options{.post = [this](std::function<void()> fn) { posts_.Post(std::move(fn)); },
                .passwordValidator = validator_,
                .clock = clock_});
    display_.menu = menu_.get();
    menu_->RegisterDisplay(&display_);
    if (start) menu_->InitsComplete();
    return *menu_;
  }

  // Presses a button on the menu (through the dialog veto, as the display does).
  void press(ID id) {
    if (menu_->CanProcessButtonPress(id, 0).first) menu_->HandleMenuBtnAction(id);
  }
  // Opens the page by name from the top page, as the user would reach it, and draws it.
  void open(const std::string& page) { ASSERT_TRUE(goTo(page)) << page; }
  // The current page's name.
  std::string page() const {
    const auto& m = menu_->pages();
    return m.pages.at(static_cast<std::size_t>(m.curPage)).Name;
  }
  // The rows of a page by name ("" the top page).
  const PageList* pageNamed(const std::string& name) const {
    for (const auto& p : menu_->pages().pages) {
      if (p.Name == name) return &p;
    }
    return nullptr;
  }
  // The row with the purpose on the current page, or -1.
  int rowOf(const std::string& purpose) const {
    const auto& m = menu_->pages();
    const auto& rows = m.pages.at(static_cast<std::size_t>(m.curPage)).pgContentCfg->PageItems;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].Purpose == purpose) return static_cast<int>(i);
    }
    return -1;
  }
  // Moves the selection to the row with the purpose on the current page (Down presses).
  void select(const std::string& purpose) {
    const int want = rowOf(purpose);
    ASSERT_GE(want, 0) << purpose;
    for (int i = 0; i < 80 && menu_->MenuPageSelItem(false) != want; ++i) press(ID::Down);
    ASSERT_EQ(menu_->MenuPageSelItem(false), want) << purpose;
  }
  // Selects the row and presses Ok.
  void choose(const std::string& purpose) {
    select(purpose);
    press(ID::Ok);
  }
  void store(const std::string& key, const std::string& value) {
    ASSERT_FALSE(store_.SetSettingsValue(key, value));
  }
  bool logged(const std::string& text) const { return sink_.Contains(text); }

  testsupport::TempDir dir_{"menu"};
  testsupport::FakeClock clock_;
  testsupport::MemorySink sink_;
  logging::Logger logger_;
  testsupport::MemoryStore store_;
  FakeTimezone timezone_;
  FakeHalSystem halSystem_;
  FakeWifiConfig wifiConfig_;
  std::unique_ptr<config::Config> cfg_;
  std::unique_ptr<Configer> configer_;
  FakeDisplay display_;
  FakeDataControl data_{store_};
  FakeSound sound_;
  FakeSensor sensor_;
  CommandLog commands_;
  FakeWifi wifi_{commands_};
  wifier* wifiService_ = nullptr;  // the Wi-Fi the menu is built with; none: wifi_
  FakeNetwork network_{commands_};
  FakeSerial serial_;
  PostQueue posts_;
  screens::TextValidator validator_;
  std::unique_ptr<Menu> menu_;

 private:
  // The way to a page from the top page: the parent chain, each step by its row.
  bool goTo(const std::string& name) {
    std::vector<std::string> chain;
    for (const PageList* p = pageNamed(name); p != nullptr && p->parentPage >= 0;
         p = &menu_->pages().pages.at(static_cast<std::size_t>(p->parentPage))) {
      chain.insert(chain.begin(), p->Name);
    }
    if (chain.empty() && !name.empty()) return false;
    // Back to the top page.
    for (int i = 0; i < 10 && !page().empty(); ++i) press(ID::Left);
    for (const std::string& step : chain) {
      const auto& m = menu_->pages();
      const auto& rows = m.pages.at(static_cast<std::size_t>(m.curPage)).pgContentCfg->PageItems;
      int want = -1;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].ChildPage == step) {
          want = static_cast<int>(i);
          break;
        }
      }
      if (want < 0) return false;
      for (int i = 0; i < 80 && menu_->MenuPageSelItem(false) != want; ++i) press(ID::Down);
      press(ID::Right);
    }
    return page() == name;
  }
};

}  // namespace menu::testing
