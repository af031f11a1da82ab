// The menu over the real Wi-Fi station, whose tools are answered by a recording runner: the
// network page lists the names as the scan decodes them, a save from it stores their bytes,
// a save that fails is the connection's verdict at once, and the hot-spot road writes a file
// for the name the dialog shows. wpa_supplicant itself judges the files, where installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/ui/menu/hotspot.hpp"
#include "internal/ui/menu/menuTestSupport.hpp"
#include "internal/wifi/icmpPinger.hpp"
#include "internal/wifi/wifi.hpp"
#include "internal/wifi/wifiTestSupport.hpp"
#include "internal/wifi/wpaconf/credentials.hpp"
#include "internal/wifi/wpaconf/wpaconfTestSupport.hpp"

namespace menu::testing {

namespace keys = tpconfig::keys;

namespace {

using wifi::ConnectionResult;

class MenuStation : public MenuTest {
 protected:
  MenuStation() {
    std::filesystem::create_directories(etc_);
    std::filesystem::create_directories(support_);
    wifi::Options o;
    o.StationFile = stationFile_;
    o.USBMount = dir_ / "no-stick";  // not there: nothing is imported
    o.Runner = &runner_;
    o.Clock = &clock_;
    o.StartThreads = false;
    o.SupportDirectory = support_;
    station_ = std::make_unique<wifi::Wifi>(logger_, pinger_, std::move(o));
    stationService_ = std::make_unique<WifierFor<wifi::Wifi>>(*station_);
    wifiService_ = stationService_.get();
    // The validator the application gives the menu.
    validator_ = [](const std::string& text) { return wifi::CheckPassphrase(text); };
    store(keys::kWifiEnabled, "On");
  }
  // The menu goes before the station it was built with.
  ~MenuStation() override {
    if (menu_) menu_->Close();
    menu_.reset();
  }

  // The network page open on the scan whose SSIDs wpa_cli writes as given.
  void openNetworks(const std::vector<std::string>& escapedSSIDs) {
    std::string scan(wifi::testing::kScanHeader);
    int level = -30;
    for (const std::string& ssid : escapedSSIDs) {
      scan += wifi::testing::ScanResultLine(std::to_string(level--), ssid);
    }
    runner_.On({"wpa_cli", "scan_results"}, platform::CommandResult{scan, 0, {}});
    build();
    open("Wi-Fi Networks");
    posts_.WaitAndDrain(1);
  }
  // Ok on the network's row, and the passphrase submitted on the keyboard it opens.
  void save(const std::string& ssid, const std::string& password) {
    choose(keys::Named(keys::kWifiSelectNetworks, ssid));
    ASSERT_TRUE(display_.keyboard);
    EXPECT_EQ(display_.keyboard->title, ssid);
    display_.keyboard->submit(password);
    display_.keyboard.reset();
  }
  // Every log entry is one line: no name from the air starts a line of its own.
  void expectWholeLogLines() const {
    for (const std::string& line : sink_.Lines()) {
      EXPECT_EQ(line.find_first_of("\n\r"), std::string::npos) << line;
    }
  }

  const std::string etc_ = dir_ / "etc";
  const std::string stationFile_ = etc_ + "/wpa_supplicant.conf";
  const std::string support_ = dir_ / "ap";
  testsupport::FakeCommandRunner runner_;
  wifi::ICMPPinger pinger_;
  std::unique_ptr<wifi::Wifi> station_;
  std::unique_ptr<wifier> stationService_;
};

TEST_F(MenuStation, TheNetworkPageShowsDecodedNamesAndASaveStoresTheirBytes) {
  std::vector<std::string> escaped;
  std::vector<std::string> names;
  for (const wifi::testing::EscapedSSID& c : wifi::testing::EscapedSSIDs()) {
    escaped.push_back(c.escaped);
    names.push_back(c.decoded);
  }
  openNetworks(escaped);
  // One row a network, named by its bytes: an escaped line break adds no row.
  ASSERT_EQ(display_.shownTexts(), names);

  std::vector<std::string> stored;  // newest first, as the station file lists them
  for (const wifi::testing::EscapedSSID& c : wifi::testing::EscapedSSIDs()) {
    SCOPED_TRACE(c.what);
    save(c.decoded, "password1");
    const wifi::Verdict v = station_->ReconfigurationResult();
    if (c.storable) {
      stored.insert(stored.begin(), c.decoded);
      EXPECT_EQ(v.Result, ConnectionResult::Pending);
      EXPECT_FALSE(v.Err) << v.Err.Message();
    } else {
      // A name no station file holds is refused, and the attempt is over at once.
      EXPECT_EQ(v.Result, ConnectionResult::Unsuccessful);
      EXPECT_EQ(v.Err, wpaconf::ErrInvalidSSIDCharacter);
    }
  }
  expectWholeLogLines();

  KESTLE_REQUIRE_SUPPLICANT(tool);
  platform::ProcessRunner runner;
  const auto reading = wpaconf::testing::ReadWithTool(runner, *tool, stationFile_);
  EXPECT_EQ(reading.takes, true) << reading.output;
  std::vector<std::string> read;
  for (const wpaconf::testing::ToolNetwork& n : reading.networks) {
    read.push_back(n.ssid);
    EXPECT_EQ(n.key.size(), 64U) << helpers::Quote(n.ssid);
  }
  EXPECT_EQ(read, stored) << reading.output;
}

// The keyboard takes only what the save takes: it never submits a passphrase the save would
// refuse, which would leave the connection screen waiting.
TEST_F(MenuStation, ThePasswordKeyboardRefusesWhatTheSaveRefuses) {
  openNetworks({"Home"});
  choose(keys::Named(keys::kWifiSelectNetworks, "Home"));
  ASSERT_TRUE(display_.keyboard);
  const screens::TextValidator& valid = display_.keyboard->validator;
  ASSERT_TRUE(valid);
  EXPECT_EQ(valid("1234567").Message(), "invalid password length");
  EXPECT_EQ(valid("ab\u20AC12").Message(), "invalid password length");  // 7 bytes
  EXPECT_EQ(valid("  1234567 ").Message(), "invalid password length");  // saved trimmed
  for (const char* special :
       {"\u20AC", "\u00A3", "\u03BC", "\u2022", "\u00A9", "\u00B6", "\u00B0", "\u00A6"}) {
    const std::string password = std::string("kestle-") + special;
    EXPECT_EQ(valid(password).Message(), "invalid password character") << password;
    EXPECT_EQ(station_->SetWifiCredentials("Home", password, false).Message(),
              "invalid password character");
  }
  EXPECT_FALSE(valid("kestle-1 ~!\"#"));
  EXPECT_FALSE(std::filesystem::exists(stationFile_));
}

// A save that fails after Submit (here the station file cannot be written) is the verdict
// the connection screen reads next: unsuccessful, with the save's error.
TEST_F(MenuStation, ASaveThatFailsAfterSubmitIsTheVerdictAtOnce) {
  openNetworks({"Home"});
  std::filesystem::remove_all(etc_);
  save("Home", "password1");
  EXPECT_TRUE(display_.called("SetScreen DoKeyboard 25"));
  const wifi::Verdict v = station_->ReconfigurationResult();
  EXPECT_EQ(v.Result, ConnectionResult::Unsuccessful);
  ASSERT_TRUE(v.Err);
  EXPECT_TRUE(logged("level=error msg=setting wifi credentials: " + v.Err.Message()));
  EXPECT_EQ(std::ranges::count(runner_.CallLines(), "wpa_cli -i wlan0 reconfigure"), 0);

  // The next save that stores starts a new attempt.
  std::filesystem::create_directories(etc_);
  save("Home", "password1");
  EXPECT_EQ(station_->ReconfigurationResult().Result, ConnectionResult::Pending);
}

// A serial long enough to take the name past 32 bytes: the access point and the dialog get
// the same name, cut to 32 bytes, and wpa_supplicant takes the hot-spot file with it.
TEST_F(MenuStation, ALongBoxSerialGivesAHotspotFileTheToolTakes) {
  serial_.box = "0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ";
  const std::string ssid = "Kestle 0123456789ABCDEFGHIJ01234";
  ASSERT_EQ(ssid.size(), kMaxHotspotSSIDLength);
  build();
  open("Wi-Fi");
  select(keys::kWifiAccessPoint);
  press(ID::Ok);
  display_.editedValue = "On";
  press(ID::Ok);
  posts_.WaitAndDrain(1);
  EXPECT_EQ(display_.lastId(), "AP");
  EXPECT_EQ(display_.lastDialog(), HotspotEnabledText(ssid, cfg_->NetworkSettings()));
  const std::string file = support_ + "/wpa_supplicant.ap";
  ASSERT_TRUE(std::filesystem::exists(file));

  KESTLE_REQUIRE_SUPPLICANT(tool);
  platform::ProcessRunner runner;
  const auto reading = wpaconf::testing::ReadWithTool(runner, *tool, file);
  EXPECT_EQ(reading.takes, true) << reading.output;
  ASSERT_EQ(reading.networks.size(), 1U) << reading.output;
  EXPECT_EQ(reading.networks[0].ssid, ssid);
}

}  // namespace
}  // namespace menu::testing
