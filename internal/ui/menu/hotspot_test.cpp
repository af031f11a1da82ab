/*
 * Checks the hot-spot texts as pure functions, then drives the Wi-Fi page's hot-spot switch
 * through a built menu. In the fixture tests, setHotspot edits the row through the fake display.
 * The menu then runs the service commands on its worker, and those land in commands_ in order.
 * posts_.WaitAndDrain runs the posted result on the test thread, where the dialogs it shows can be
 * checked. WaitAndDrain counts results since the fixture started, so a test that posts more than
 * once passes the running total.
 */
#include "internal/ui/menu/hotspot.hpp"

#include <gtest/gtest.h>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/menu/menuTestSupport.hpp"

namespace menu::testing {

namespace keys = tpconfig::keys;

namespace {

// "kestle-0042 " matches the product word regardless of case; the rest after six bytes is "-0042
// ", trimmed to "-0042". An empty serial or a bare product word leaves "Kestle " with its trailing
// blank.
TEST(HotspotText, TheNetworkNameCarriesTheProductWordOnce) {
  const struct {
    const char* box;
    const char* ssid;
  } cases[] = {
      {"AB1234", "Kestle AB1234"},
      {"KESTLE 0042", "Kestle 0042"},
      {"kestle-0042 ", "Kestle -0042"},
      {"Kestle", "Kestle "},
      {"", "Kestle "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HotspotSSID(c.box), c.ssid) << c.box;
  }
}

// A network name holds at most 32 bytes: the name is cut between two characters, and is
// valid UTF-8 whatever bytes the serial holds.
TEST(HotspotText, TheNetworkNameIsCutTo32BytesBetweenCharacters) {
  // "Kestle " takes 7 bytes, so 24 more reach 31 and leave one byte. A 2-byte or 3-byte character
  // after them cannot fit and is dropped whole, while 23 or 22 'a's let it end exactly at 32.
  const std::string a24(24, 'a');
  const struct {
    const char* what;
    std::string box;
    std::string ssid;
  } cases[] = {
      {"short", "AB1234", "Kestle AB1234"},
      {"at the limit", std::string(25, 'S'), "Kestle " + std::string(25, 'S')},
      {"one past", std::string(26, 'S'), "Kestle " + std::string(25, 'S')},
      {"40 characters", "0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ",
       "Kestle 0123456789ABCDEFGHIJ01234"},
      {"with the product word", "KESTLE " + std::string(30, 'S'), "Kestle " + std::string(25, 'S')},
      {"a 2-byte character across the limit", a24 + "\u00e9z", "Kestle " + a24},
      {"a 2-byte character up to the limit", std::string(23, 'a') + "\u00e9",
       "Kestle " + std::string(23, 'a') + "\u00e9"},
      {"a 3-byte character across the limit", a24 + "\u20ac", "Kestle " + a24},
      {"a 3-byte character up to the limit", std::string(22, 'a') + "\u20ac",
       "Kestle " + std::string(22, 'a') + "\u20ac"},
      // A character cut short in the serial itself: U+FFFD, which then does not fit.
      {"a broken 3-byte character across the limit", a24 + "\xe2\x82xyz", "Kestle " + a24},
      {"a broken character inside", "ab\xe2\x82xy", "Kestle ab\ufffdxy"},
      {"bytes that are no UTF-8", std::string(30, '\x80'), "Kestle \ufffd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string ssid = HotspotSSID(c.box);
    EXPECT_EQ(ssid, c.ssid);
    // Checked apart from the expected text, so a wrong expectation cannot hide an overlong name.
    EXPECT_LE(ssid.size(), kMaxHotspotSSIDLength);
  }
}

// net is default-constructed apart from the address, so "Quellbar" in head is the configuration's
// default passphrase.
TEST(HotspotText, TheAddressCarriesAPortOtherThan80) {
  tpconfig::NetworkConfig net;
  net.AccessPointIP = "192.168.65.1";
  const std::string head =
      "-- Hot-Spot Enabled --\n\nNOTE THE FOLLOWING\nBEFORE PRESSING OK:\n\n(1) Please connect "
      "your phone\nor PC to Wi-Fi Network:\nKestle 7\nPassword = Quellbar\n\n(2) Then browse to "
      "address:\n";
  net.WebServerPortNum = 80;
  EXPECT_EQ(HotspotEnabledText("Kestle 7", net), head + "192.168.65.1\n");
  net.WebServerPortNum = 8080;
  EXPECT_EQ(HotspotEnabledText("Kestle 7", net), head + "192.168.65.1:8080\n");
}

// The passphrase is the configured one; the description's text has the keyboard's mask in
// its place and is otherwise the same.
TEST(HotspotText, ThePassphraseIsTheConfiguredOneAndMaskedForTheDescription) {
  tpconfig::NetworkConfig net;
  net.AccessPointPassword = "lab-2-key";
  const std::string shown = HotspotEnabledText("Kestle 7", net);
  const std::string described = HotspotEnabledText("Kestle 7", net, true);
  EXPECT_NE(shown.find("\nPassword = lab-2-key\n"), std::string::npos) << shown;
  EXPECT_EQ(described.find("lab-2-key"), std::string::npos) << described;
  std::string unmasked = described;
  // Putting the passphrase back over the 8-byte mask must give the shown text exactly, so the mask
  // is the only difference.
  unmasked.replace(described.find("********"), 8, "lab-2-key");
  EXPECT_EQ(unmasked, shown);
}

class Hotspot : public MenuTest {
 protected:
  explicit Hotspot(std::string_view overrideJson = {}) : MenuTest(overrideJson) {}

  // Turns Wi-Fi on and sets the hot-spot switch to the value on the Wi-Fi page.
  void setHotspot(const std::string& value) {
    // The first Ok starts the edit, and the fake display then loads editedValue from the
    // configuration. Overwriting it only after that press makes the second Ok accept the new
    // value.
    if (page() != "Wi-Fi") open("Wi-Fi");
    select(keys::kWifiAccessPoint);
    press(ID::Ok);
    display_.editedValue = value;
    press(ID::Ok);
  }
  // Wi-Fi is stored as on before build, and the log is cleared afterwards so that commands issued
  // while building do not reach the test's checks. "KESTLE-0042" gives the name "Kestle -0042".
  void SetUp() override {
    store(keys::kWifiEnabled, "On");
    serial_.box = "KESTLE-0042";
    build();
    commands_.Clear();
  }
};

TEST_F(Hotspot, OnStartsTheServicesBehindAWaitDialog) {
  setHotspot("On");
  // The wait shows until the worker's result is back.
  ASSERT_EQ(display_.lastDialog(), "Enabling Wi-Fi Hot-Spot\n\nPlease wait...");
  EXPECT_EQ(display_.lastOpts(), DialogBtnOpts::NoHint);
  // Both halves false: the menu takes no Ok while the wait dialog shows.
  EXPECT_EQ(menu_->CanProcessButtonPress(ID::Ok, 0), (std::pair<bool, bool>{false, false}));
  posts_.WaitAndDrain(1);
  EXPECT_EQ(commands_.Get(),
            (std::vector<std::string>{
                "StartWebServer", "StopDHCPClient", "StartDHCPServer",
                "EnableAccessPoint Kestle -0042 Quellbar 192.168.65.1 255.255.255.0"}));
  // hotspotResult closes with an empty identifier, which the fake records with a trailing blank.
  EXPECT_TRUE(display_.called("CloseConfirmDialog "));
  EXPECT_EQ(display_.lastId(), "AP");
  EXPECT_EQ(display_.lastDialog(), HotspotEnabledText("Kestle -0042", cfg_->NetworkSettings()));
  EXPECT_EQ(display_.lastOpts(), DialogBtnOpts::PressOk);
  EXPECT_EQ(cfg_->UserConfigStr(keys::kWifiAccessPoint), "On");
  // The screen shows the passphrase; the description the display logs does not.
  EXPECT_NE(display_.lastDialog().find("Password = Quellbar"), std::string::npos);
  // The description is what ConfirmDialogShowing reports while the "AP" dialog is up, the masked
  // text rather than the message.
  const auto [showing, description] = menu_->ConfirmDialogShowing();
  EXPECT_TRUE(showing);
  EXPECT_EQ(description, HotspotEnabledText("Kestle -0042", cfg_->NetworkSettings(), true));
  EXPECT_NE(description.find("Password = ********"), std::string::npos) << description;
  EXPECT_EQ(description.find("Quellbar"), std::string::npos) << description;
}

// A unit with a passphrase of its own: the access point and the dialog take it from the
// configuration, and the description masks it while the dialog shows (and only then).
class HotspotOwnPassword : public Hotspot {
 protected:
  HotspotOwnPassword() : Hotspot(R"({"Network": {"AccessPointPassword": "lab-2-key"}})") {}
};

TEST_F(HotspotOwnPassword, TheConfiguredPassphraseIsUsedAndMasked) {
  ASSERT_EQ(cfg_->NetworkSettings().AccessPointPassword, "lab-2-key");
  setHotspot("On");
  posts_.WaitAndDrain(1);
  EXPECT_EQ(commands_.Get().back(),
            "EnableAccessPoint Kestle -0042 lab-2-key 192.168.65.1 255.255.255.0");
  EXPECT_NE(display_.lastDialog().find("\nPassword = lab-2-key\n"), std::string::npos);
  EXPECT_EQ(menu_->ConfirmDialogShowing(),
            (std::pair<bool, std::string>{
                true, HotspotEnabledText("Kestle -0042", cfg_->NetworkSettings(), true)}));
  // Ok goes through the menu, the dialog closes, and the reported description is empty again.
  display_.answer(true);
  EXPECT_EQ(menu_->ConfirmDialogShowing(), (std::pair<bool, std::string>{false, ""}));
  // Another dialog is described by its own message.
  menu_->SetConfirmDialogShowing("Another", DialogBtnOpts::PressOk, nullptr);
  EXPECT_EQ(menu_->ConfirmDialogShowing(), (std::pair<bool, std::string>{true, "Another"}));
}

// Exactly one step fails per case, and the others are cleared to no error. The commands expected
// stop at the failing step and then add the reset. The reset is given a failure too, to show it is
// not the one reported.
TEST_F(Hotspot, AFailingStepStopsTheRoadAndResetsTheServices) {
  const struct {
    const char* step;
    const char* label;
    std::vector<std::string> commands;
  } cases[] = {
      {"StopDHCPClient", "DHCP_C Off Error", {"StartWebServer", "StopDHCPClient"}},
      {"StartDHCPServer",
       "DHCP_S On Error",
       {"StartWebServer", "StopDHCPClient", "StartDHCPServer"}},
      {"EnableAccessPoint",
       "Hot-Spot On Error",
       {"StartWebServer", "StopDHCPClient", "StartDHCPServer",
        "EnableAccessPoint Kestle -0042 Quellbar 192.168.65.1 255.255.255.0"}},
  };
  int posted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    const helpers::Error err = helpers::Error::New(std::string(c.step) + " failed");
    network_.stopClientErr = std::string(c.step) == "StopDHCPClient" ? err : helpers::Error();
    network_.startServerErr = std::string(c.step) == "StartDHCPServer" ? err : helpers::Error();
    wifi_.enableErr = std::string(c.step) == "EnableAccessPoint" ? err : helpers::Error();
    // The reset's own failure is not the one reported.
    network_.resetResult = {"Hot-Spot OFF Error", helpers::Error::New("wpa_cli failed")};
    commands_.Clear();
    setHotspot("On");
    // posted grows by one per case, because WaitAndDrain waits for the running total.
    posts_.WaitAndDrain(++posted);
    auto want = c.commands;
    want.push_back("ResetAllAccessPtServices");
    EXPECT_EQ(commands_.Get(), want);
    EXPECT_EQ(display_.lastDialog(), std::string(c.label) + ":\n" + c.step + " failed");
    EXPECT_EQ(display_.lastOpts(), DialogBtnOpts::PressOk);
    display_.answer(true);
    // Storing Off directly means each case edits the switch from Off to On.
    ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kWifiAccessPoint, "Off"));
  }
}

// Each half first stores On, so that setting Off is a change. A reset without error shows no
// dialog at all: the Off path has no wait dialog, and hotspotResult shows nothing when err is
// empty.
TEST_F(Hotspot, OffResetsTheServicesAndReportsOnlyAFailure) {
  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kWifiAccessPoint, "On"));
  setHotspot("Off");
  posts_.WaitAndDrain(1);
  EXPECT_EQ(commands_.Get(), std::vector<std::string>{"ResetAllAccessPtServices"});
  EXPECT_TRUE(display_.dialogs.empty());

  ASSERT_FALSE(cfg_->SetUserConfigStr(keys::kWifiAccessPoint, "On"));
  network_.resetResult = {"DHCP_S Off Error", helpers::Error::New("dhcpd: exit status 1")};
  setHotspot("Off");
  // Two, because the first half already posted one result.
  posts_.WaitAndDrain(2);
  EXPECT_EQ(display_.lastDialog(), "DHCP_S Off Error:\ndhcpd: exit status 1");
}

// WaitAndDrain(0) returns at once and runs whatever is queued. The wait dialog staying last shows
// that the closed menu's result never reached the display.
TEST_F(Hotspot, AResultAfterCloseIsDropped) {
  setHotspot("On");
  menu_->Close();
  // The job either never ran or ran and posted; its result must not reach the display.
  posts_.WaitAndDrain(0);
  EXPECT_EQ(display_.lastDialog(), "Enabling Wi-Fi Hot-Spot\n\nPlease wait...");
}

}  // namespace
}  // namespace menu::testing
