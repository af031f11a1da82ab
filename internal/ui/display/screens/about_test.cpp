// The About pages of the base unit, the battery and the sensor head, and their text
// helpers.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/screens/aboutBattery.hpp"
#include "internal/ui/display/screens/aboutKestle.hpp"
#include "internal/ui/display/screens/aboutSensorHead.hpp"
#include "internal/ui/display/screens/screensTestSupport.hpp"
#include "internal/ui/display/screens/shownText.hpp"
#include "vorrel/helpers/strings.hpp"

namespace screens {

namespace keys = tpconfig::keys;

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::DescriptionOf;
using testing::ScreensTest;

// --- Fakes of the services the pages use ---

class fakeSysInfo final : public sysInfoer {
 public:
  // These defaults are what the description test expects, and each lies within its cut limit.
  helpers::Result<int> revision = 3;
  std::string bootloader = "2021.04-1.0";
  std::string rootfs = "2.3.1/5.15.71";

  // Each method returns its field as set, so a test changes a field before building the screen
  // that reads it.
  helpers::Result<int> HardwareBoardRevision() override { return revision; }
  std::string BootloaderVersion() override { return bootloader; }
  std::string RootfsVersion() override { return rootfs; }
};

// Records every disk path and counts the network and gateway queries, so tests can check what
// Update reads and when.
class fakeNet final : public netInfoer {
 public:
  // A value-initialised usage has total 0, which the page shows as "--".
  common::DiskUsage disk{};
  std::vector<common::NetIntfData> intfs;
  // Held by the 192.168.1.x networks that the interface cases build, so the choice of interface
  // can be checked.
  helpers::Result<IPv4> gateway = IPv4{192, 168, 1, 1};
  std::vector<std::string> diskPaths;  // the paths asked about
  int netQueries = 0;
  int gatewayQueries = 0;

  common::DiskUsage DiskUsage(const std::string& path) override {
    diskPaths.push_back(path);
    return disk;
  }
  std::vector<common::NetIntfData> SystemNetworkInfo(bool upOnly) override {
    // The page must ask only for interfaces that are up.
    EXPECT_TRUE(upOnly);
    ++netQueries;
    return intfs;
  }
  helpers::Result<IPv4> DiscoverGateway() override {
    ++gatewayQueries;
    return gateway;
  }
};

// Only Connected matters to the page; the other two overrides do nothing.
class fakeWifi final : public wifier {
 public:
  bool connected = false;
  bool Connected() override { return connected; }
  std::pair<wifi::ConnectionResult, helpers::Error> ReconfigurationResult() override { return {}; }
  void UpdateStatus(const std::function<void()>&, const std::function<void()>&,
                    const std::function<void(double)>&) override {}
};

class fakeSerials final : public serialNumber {
 public:
  // Starts with the product word, so the page shows "0042".
  std::string box = "KESTLE 0042";
  std::string Box() override { return box; }
  std::string FCC() override { return "2AB3C-KB01"; }
  std::string SOM() override { return "SOM-77"; }
};

// Checks that the battery page always asks with slot 1 and every parameter, and counts the calls.
class fakePower final : public powerStater {
 public:
  PowerStateView next{};
  int calls = 0;
  PowerStateView PowerState(int slot, tppower::PwrParamsForChange params) override {
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(params, tppower::PwrParamsForChange::All);
    ++calls;
    return next;
  }
};

// Binary units, matching the page's own.
constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

// Builds an up interface with a fixed MAC. Its network comes from the first IPv4 address, or else
// the first IPv6 one, so an interface without addresses has no network and can never hold the
// gateway.
common::NetIntfData intf(const std::string& name, std::vector<std::string> ip4s,
                         std::vector<std::string> ip6s = {}) {
  common::NetIntfData d;
  d.IntfName = name;
  d.IntfUp = true;
  // Mixed-case hex here checks that macText writes lower case.
  d.MAC = {0x00, 0x1a, 0x2B, 0xc3, 0x04, 0xff};
  d.IP4s = std::move(ip4s);
  d.IP6s = std::move(ip6s);
  if (!d.IP4s.empty()) {
    d.IPNet = common::ParseCIDR(d.IP4s.front());
  } else if (!d.IP6s.empty()) {
    d.IPNet = common::ParseCIDR(d.IP6s.front());
  }
  return d;
}

// --- Adapters for the program's providers ---

TEST(AboutAdapters, PassTheProvidersAnswersThrough) {
  // A plain struct with the three methods is enough for the template adapter; no base class is
  // needed.
  struct sysInfo {
    helpers::Result<int> HardwareBoardRevision() const { return 4; }
    std::string BootloaderVersion() const { return "boot"; }
    std::string RootfsVersion() const { return "root"; }
  } info;
  sysInfoAdapter<sysInfo> a(info);
  EXPECT_EQ(a.HardwareBoardRevision().value(), 4);
  EXPECT_EQ(a.BootloaderVersion(), "boot");
  EXPECT_EQ(a.RootfsVersion(), "root");

  // The extra transition field shows that only status and changed are carried over.
  struct result {
    tphalpower::PowerStatus status;
    bool changed = false;
    bool transition = false;
  };
  struct power {
    int slot = -1;
    result PowerState(int callerSlot, tppower::PwrParamsForChange) {
      slot = callerSlot;
      result r;
      r.status.Charge = 55;
      r.changed = true;
      return r;
    }
  } view;
  // The adapter must pass the caller slot through unchanged.
  powerStateAdapter<power> p(view);
  const PowerStateView got = p.PowerState(1, tppower::PwrParamsForChange::All);
  EXPECT_EQ(view.slot, 1);
  EXPECT_EQ(got.status.Charge, 55);
  EXPECT_TRUE(got.changed);
}

// --- Text helpers ---

TEST(AboutText, CutsOnCharacterBoundariesWhateverTheBytes) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  // Each case gives the text, limit, keep and the expected result; the empty case has size 0,
  // which is within limit 0, so it is returned whole.
  const struct {
    std::string text;
    std::size_t limit, keep;
    std::string want;
  } cases[] = {
      {std::string(20, 'a'), 20, 18, std::string(20, 'a')},
      {std::string(21, 'a'), 20, 18, std::string(18, 'a') + "..."},
      // A character that would straddle the cut is left out whole.
      {std::string(17, 'a') + euro + "bbb", 20, 18, std::string(17, 'a') + "..."},
      {std::string(15, 'a') + euro + "bbbb", 20, 18, std::string(15, 'a') + euro + "..."},
      // Invalid bytes count as characters of their own; a truncated sequence stays as it was.
      {std::string(17, 'a') + "\xFF\xFE\xE2\x82", 20, 18, std::string(17, 'a') + "\xFF..."},
      {"", 0, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CutUtf8Bytes(c.text, c.limit, c.keep), c.want) << c.text;
  }
}

TEST(AboutText, DiskUsedInFloatingPointWithUnitByTotal) {
  // Returns numbers unchanged, so these cases check only the arithmetic and the units.
  const auto plain = [](const std::string& n) { return n; };
  const struct {
    std::uint64_t total, used;
    std::string want;
  } cases[] = {
      {7'730'941'133, 5 * kGiB / 2, "35% of 7.2GB"},  // 2.5 of 7.2 GiB
      {117 * kGiB, 3 * kGiB / 10, "0.3% of 117GB"},   // 0.256 % rounds to 0.3
      {100 * 1024 * 1024, 11 * 1024 * 1024, "11% of 100MB"},
      {512 * 1024, 256 * 1024, "50% of 512KB"},
      {1024 * 1024 - 1, 0, "0.0% of 1024KB"},  // just below 1 MiB: still KB
      {3 * kGiB, 3 * kGiB, "100% of 3.0GB"},
      {0, 0, "--"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DiskUsedText(c.total, c.used, plain), c.want) << c.total << " " << c.used;
  }
  // Each number in the user's format on its own.
  const auto comma = [](std::string n) {
    // Swapping the point and adding brackets shows that each number is localised on its own and
    // the units are not.
    std::replace(n.begin(), n.end(), '.', ',');
    return "<" + n + ">";
  };
  // The same case as the first row of the table above.
  EXPECT_EQ(DiskUsedText(7'730'941'133, 5 * kGiB / 2, comma), "<35>% of <7,2>GB");
}

// --- The base unit page ---

class AboutKestle : public ScreensTest {
 protected:
  AboutKestle() {
    // The page reads Wi-Fi and serials through the shared services, so both fakes are plugged in
    // before any screen is built.
    services_.Wifi = &wifi_;
    services_.SerialNum = &serials_;
    config_.version = "v1.4.2";
    // 7.2 GiB in total with 2.5 GiB used, giving "35% of 7.2GB".
    net_.disk = {7'730'941'133, 5 * kGiB / 2, 0, 0};
  }
  // A new screen reads the fixed rows anew, so tests set the fakes first.
  std::unique_ptr<AboutKestleScreen> make() {
    return std::make_unique<AboutKestleScreen>(deps(), sys_, net_);
  }
  static std::string value(const AboutKestleScreen& s, AboutKestleScreen::row r) {
    return s.Row(r).value->Text();
  }

  fakeSysInfo sys_;
  fakeNet net_;
  fakeWifi wifi_;
  fakeSerials serials_;
};

TEST_F(AboutKestle, FixedRowsAreCutAndCleaned) {
  using R = AboutKestleScreen;
  // The first case sits exactly on each limit (20, 22, 20) and stays whole. The second is one byte
  // over each and is cut to 18, 20 and 17 bytes plus "...".
  const struct {
    std::string box, version, rootfs, bootloader;
    helpers::Result<int> revision;
    std::string wantBox, wantVersion, wantRootfs, wantBootloader, wantHardware;
  } cases[] = {
      {"kestle 1234", std::string(20, '1'), std::string(22, '2'), std::string(20, '3'), 7, "1234",
       std::string(20, '1'), std::string(22, '2'), std::string(20, '3'), "Board Rev 7"},
      {"XKESTLE 1", std::string(21, '1'), std::string(23, '2'), std::string(21, '3'),
       helpers::Fail(helpers::Error::New("<Read Error>")), "XKESTLE 1",
       std::string(18, '1') + "...", std::string(20, '2') + "...", std::string(17, '3') + "...",
       "<Read Error>"},
      {"KeStLe\t 9 ", "v1", "", "", helpers::Fail(helpers::Error::New(std::string(30, 'e'))), "9",
       "v1", "", "", std::string(18, 'e') + "..."},
      {"KEST", "", "", "", 0, "KEST", "", "", "", "Board Rev 0"},
  };
  // A failed revision read shows its message, cut like the other texts when it is over 20 bytes.
  for (const auto& c : cases) {
    serials_.box = c.box;
    config_.version = c.version;
    sys_.rootfs = c.rootfs;
    sys_.bootloader = c.bootloader;
    sys_.revision = c.revision;
    // The fixed rows are read only at build time, so each case needs a fresh screen.
    auto s = make();
    EXPECT_EQ(value(*s, R::SerialNum), c.wantBox) << c.box;
    EXPECT_EQ(value(*s, R::Firmware), c.wantVersion);
    EXPECT_EQ(value(*s, R::OSImage), c.wantRootfs);
    EXPECT_EQ(value(*s, R::Bootloader), c.wantBootloader);
    EXPECT_EQ(value(*s, R::Hardware), c.wantHardware);
    EXPECT_EQ(value(*s, R::FCCID), "2AB3C-KB01");
    EXPECT_EQ(value(*s, R::SOMIC), "SOM-77");
  }
}

TEST_F(AboutKestle, AnyBytesInTheTextsAreShownAndDescribed) {
  // The cleaned start takes 10 bytes ("v1", two blanks and two 3-byte characters), so 8 "x" fill
  // the 18 bytes kept.
  config_.version = std::string("v1\n\x01\xFF\xC3") + std::string(5000, 'x');
  // Even these bytes in the box serial must still give a valid description.
  serials_.box = std::string("\0\x7F\xF0\x9F", 4);
  sys_.rootfs.clear();
  for (int i = 0; i < 8; ++i) sys_.rootfs += "\xE2\x82\xAC";  // 24 bytes
  auto s = make();
  const std::string firmware = value(*s, AboutKestleScreen::Firmware);
  // Control characters show as blanks and invalid bytes as U+FFFD (three bytes each).
  EXPECT_EQ(firmware, "v1  \uFFFD\uFFFD" + std::string(8, 'x') + "...");
  // Six whole euro signs (18 bytes) fit in 20; the seventh is not split.
  EXPECT_EQ(value(*s, AboutKestleScreen::OSImage),
            "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC...");
  const json d = DescriptionOf(s->ScreenAsObject());
  ASSERT_FALSE(d.is_discarded());
  // All eleven rows are described, although the network rows were never filled.
  EXPECT_EQ(d["About"]["Details"].size(), 11u);
  // Long texts must not grow the rendered page.
  EXPECT_EQ(render(*s).size(), QSize(240, 320));
}

TEST_F(AboutKestle, DiskIsRefreshedAtMostOnceASecondWhateverTheWifi) {
  // A decimal comma, to see the user's number format applied to the disk figures.
  config_.settings[keys::kNumberFormat] = "1234,56";
  auto s = make();
  s->Update();  // the page was built at this very instant: nothing yet
  EXPECT_TRUE(net_.diskPaths.empty());
  EXPECT_EQ(value(*s, AboutKestleScreen::DiskUsed), "");
  // One millisecond puts the time strictly past the stamp the constructor set.
  clock_.Advance(1ms);
  s->Update();
  ASSERT_EQ(net_.diskPaths.size(), 1u);
  // The fake config carries default database settings, so the page asks about the default file
  // location.
  EXPECT_EQ(net_.diskPaths[0], tpconfig::DatabaseConfig{}.DBFileLocation);
  EXPECT_EQ(value(*s, AboutKestleScreen::DiskUsed), "35% of 7,2GB");
  // Total 0 from now on, so the next refresh shows "--".
  net_.disk = {};
  clock_.Advance(1000ms);  // exactly one second after the last query: not after it
  s->Update();
  EXPECT_EQ(net_.diskPaths.size(), 1u);
  // Now strictly past the stamp, so the second query runs.
  clock_.Advance(1ms);
  s->Update();
  EXPECT_EQ(net_.diskPaths.size(), 2u);
  EXPECT_EQ(value(*s, AboutKestleScreen::DiskUsed), "--");
  // Without a connection the network rows are never touched, nor the routes read.
  EXPECT_EQ(net_.netQueries, 0);
  EXPECT_EQ(net_.gatewayQueries, 0);
  EXPECT_EQ(value(*s, AboutKestleScreen::IP), "");
  // The caption keeps its built text until a connected refresh renames it.
  EXPECT_EQ(s->Row(AboutKestleScreen::IP).caption->Text(), "IP:");
}

TEST_F(AboutKestle, NetworkRowsFromTheInterfaceThatHoldsTheGateway) {
  const struct {
    std::string name;
    std::vector<common::NetIntfData> intfs;
    helpers::Result<netInfoer::IPv4> gateway;
    std::string caption, ip, gateway_text;
  } cases[] = {
      {"first when none holds the gateway",
       {intf("eth0", {"10.0.0.5/8"}), intf("wlan0", {"172.16.0.9/16"})},
       netInfoer::IPv4{192, 168, 1, 1},
       "(eth0) IP:",
       "10.0.0.5/8",
       "192.168.1.1"},
      {"the last that holds it",
       {intf("eth0", {"10.0.0.5/8"}), intf("wlan0", {"192.168.1.20/24"}),
        intf("p2p-dev-wlan0", {"192.168.1.30/16"})},
       netInfoer::IPv4{192, 168, 1, 1},
       "(p2pd) IP:",
       "192.168.1.30/16",
       "192.168.1.1"},
      {"IPv6 when there is no IPv4, no gateway",
       {intf("wlan12", {}, {"fe80::1/64", "fe80::2/64"})},
       helpers::Fail(helpers::Error::New("interface with default destination not found")),
       "(wlan1) IP:",
       "fe80::1/64",
       "<nil>"},
  };
  // Connected in every case, so refreshNetwork reaches the choice of interface.
  wifi_.connected = true;
  for (const auto& c : cases) {
    net_.intfs = c.intfs;
    net_.gateway = c.gateway;
    auto s = make();
    // Two seconds put the time past the stamp that each new screen sets.
    clock_.Advance(2s);
    s->Update();
    EXPECT_EQ(s->Row(AboutKestleScreen::IP).caption->Text(), c.caption) << c.name;
    EXPECT_EQ(value(*s, AboutKestleScreen::IP), c.ip) << c.name;
    EXPECT_EQ(value(*s, AboutKestleScreen::Gateway), c.gateway_text) << c.name;
    // Every interface from intf has the same MAC, so the text is the same whichever interface is
    // chosen.
    EXPECT_EQ(value(*s, AboutKestleScreen::MAC), "00:1a:2b:c3:04:ff") << c.name;
  }
}

TEST_F(AboutKestle, NetworkRowsKeepTheirTextsWhenNothingCanBeRead) {
  wifi_.connected = true;
  net_.intfs = {intf("wlan0", {"192.168.1.20/24"})};
  auto s = make();
  clock_.Advance(2s);
  s->Update();
  ASSERT_EQ(value(*s, AboutKestleScreen::IP), "192.168.1.20/24");
  // An interface without addresses or MAC: the IP stays, the MAC empties.
  common::NetIntfData bare = intf("usb0", {});
  // No MAC gives an empty MAC text, while the lack of addresses leaves the earlier IP value in
  // place.
  bare.MAC.clear();
  net_.intfs = {bare};
  clock_.Advance(2s);
  s->Update();
  EXPECT_EQ(s->Row(AboutKestleScreen::IP).caption->Text(), "(usb0) IP:");
  EXPECT_EQ(value(*s, AboutKestleScreen::IP), "192.168.1.20/24");
  EXPECT_EQ(value(*s, AboutKestleScreen::MAC), "");
  // No interface at all, or the station disconnected: every network row stays.
  for (const bool connected : {true, false}) {
    wifi_.connected = connected;
    // Connected with no interfaces, or disconnected with one: both return before any row or route
    // is touched.
    net_.intfs = connected ? std::vector<common::NetIntfData>{}
                           : std::vector<common::NetIntfData>{intf("eth9", {"1.2.3.4/8"})};
    net_.gateway = helpers::Fail(helpers::Error::New("Can't access /proc/net/route"));
    clock_.Advance(2s);
    s->Update();
    EXPECT_EQ(s->Row(AboutKestleScreen::IP).caption->Text(), "(usb0) IP:");
    EXPECT_EQ(value(*s, AboutKestleScreen::Gateway), "192.168.1.1");
  }
}

TEST_F(AboutKestle, ButtonsAreLeftToTheDisplayAndPingOnlyWarns) {
  auto s = make();
  // The page declares no OnPress of its own; every key is expected to be left unhandled.
  for (const char* key : {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyOk}) {
    EXPECT_FALSE(s->OnPress({key})) << key;
  }
  // Both arguments go into the warning, so the address appears in the log.
  s->DoGatewayPing("Remote Internet", "8.8.8.8");
  EXPECT_TRUE(sink_.Contains("level=warning"));
  EXPECT_TRUE(sink_.Contains("Pinging from about screen has been disabled"));
  EXPECT_TRUE(sink_.Contains("8.8.8.8"));
}

TEST_F(AboutKestle, DescriptionAndSnapshot) {
  wifi_.connected = true;
  net_.intfs = {intf("wlan0", {"192.168.1.20/24"})};
  auto s = make();
  clock_.Advance(2s);
  s->Update();
  // The IP key uses the caption renamed after the interface, and the disk figure keeps its point
  // because no number format is set.
  EXPECT_EQ(DescriptionOf(s->ScreenAsObject()),
            json::parse(R"({"About": {"Title": "About Kestle", "Details": {
              "SerialNum:": "0042", "Firmware:": "v1.4.2", "Hardware:": "Board Rev 3",
              "OS Image:": "2.3.1/5.15.71", "Bootloader:": "2021.04-1.0",
              "(wlan0) IP:": "192.168.1.20/24", "Gateway:": "192.168.1.1",
              "MAC:": "00:1a:2b:c3:04:ff", "Disk Used:": "35% of 7.2GB",
              "FCC ID:": "2AB3C-KB01", "SOM IC:": "SOM-77"}}})"));
  EXPECT_EQ(s->frame().bkgColour(), 29);
  EXPECT_EQ(s->Row(AboutKestleScreen::IP).value->colour, QColor(Qt::white));
  snapshot(*s, "about-kestle");
}

// --- The battery page ---

class AboutBattery : public ScreensTest {
 protected:
  // A discharging battery with a time to empty and a charger figure, so every row is shown;
  // changed is true, so each Update redraws.
  AboutBattery() {
    tphalpower::PowerStatus& st = power_.next.status;
    st.MonitorEnabled = true;
    st.ChargeState = tphalpower::ChargingState::Discharging;
    st.Charge = 76;
    st.ChargeLevel = tphalpower::SupplyCapacityLevel::Normal;
    // -0.4567 A with three decimals shows "-0.457", and 3.987 V with two shows "3.99".
    st.CurrentNow = -0.4567f;
    st.VoltageNow = 3.987f;
    // While discharging, ninety minutes show as "1h 30m".
    st.TimeTill = 90min;
    st.Temperature = 25.5f;
    st.ChargeCycleCount = 12;
    st.MaxUSBmV = 5000;
    st.MaxUSBmA = 3000;
    power_.next.changed = true;
  }
  std::string value(AboutBatteryScreen::row r) const { return screen_.Row(r).value->Text(); }

  fakePower power_;
  // Declared after power_, so the screen is destroyed first and the view outlives it.
  AboutBatteryScreen screen_{deps(), power_};
};

TEST_F(AboutBattery, RowsFromTheStatusWhenItChanged) {
  using R = AboutBatteryScreen;
  // Nothing is shown before the first poll.
  EXPECT_EQ(value(R::Charge), "");
  ASSERT_FALSE(screen_.OnScreenChange(true));  // entering refreshes at once
  // Entering the page polled once.
  EXPECT_EQ(power_.calls, 1);
  EXPECT_EQ(value(R::Charge), "76%");
  EXPECT_EQ(value(R::State), "Discharging");
  EXPECT_EQ(value(R::Level), "Normal");
  EXPECT_EQ(value(R::Current), "-0.457 A");
  EXPECT_EQ(value(R::Voltage), "3.99 V");
  EXPECT_EQ(screen_.Row(R::TimeTill).caption->Text(), "Time till Flat:");
  EXPECT_EQ(value(R::TimeTill), "1h 30m");
  EXPECT_TRUE(screen_.Row(R::TimeTill).Shown());
  EXPECT_EQ(value(R::Temperature), "25.5 °C");
  EXPECT_EQ(value(R::Cycles), "12");
  EXPECT_EQ(value(R::Charger), "5.0V/3.0A");
  EXPECT_TRUE(screen_.Row(R::Charger).Shown());

  // Unchanged: nothing is redrawn, even when the status read differs.
  power_.next.changed = false;
  // The status differs but changed is false, so the charge row keeps "76%".
  power_.next.status.Charge = 10;
  screen_.Update();
  EXPECT_EQ(value(R::Charge), "76%");
  EXPECT_FALSE(screen_.OnScreenChange(false));
  EXPECT_EQ(power_.calls, 2);  // leaving asks nothing

  // Charging, no USB contract, Fahrenheit, decimal comma.
  config_.settings[keys::kNumberFormat] = "1234,56";
  // "Fahrenheit" does not start with c, so 25.5 °C shows as 77.9, written with a decimal comma.
  config_.settings[keys::kUnitsTemp] = "Fahrenheit";
  power_.next.changed = true;
  // A charging state gives no time to empty, so the time row hides; a zero voltage hides the
  // charger row.
  power_.next.status.ChargeState = tphalpower::ChargingState::FastCharge;
  power_.next.status.MaxUSBmV = 0;
  screen_.Update();
  EXPECT_EQ(value(R::State), "FastCharge");
  EXPECT_FALSE(screen_.Row(R::TimeTill).Shown());
  EXPECT_FALSE(screen_.Row(R::Charger).Shown());
  EXPECT_EQ(value(R::Temperature), "77,9 °F");
  EXPECT_EQ(value(R::Current), "-0,457 A");
  // The charge set while nothing was reported as changed is shown now that a change is reported.
  EXPECT_EQ(value(R::Charge), "10%");
}

TEST_F(AboutBattery, StateLevelAndTemperatureTexts) {
  using tphalpower::ChargingState;
  const struct {
    bool monitor;
    ChargingState state;
    bool chargeEnabled;
    std::string want;
  } states[] = {
      {false, ChargingState::Charging, true, "MonitorFAIL"},
      {true, ChargingState::TrickleCharge, false, "TrickleCharge"},
      {true, ChargingState::NotCharging, false, "Not Charging"},
      {true, ChargingState::NotCharging, true, "Charging"},
      {true, ChargingState::Full, true, "Full"},
      {true, static_cast<ChargingState>(42), false, "Unknown"},
  };
  for (const auto& c : states) {
    tphalpower::PowerStatus s;
    s.MonitorEnabled = c.monitor;
    s.ChargeState = c.state;
    s.ChargeEnabled = c.chargeEnabled;
    // Covers the monitor failure, not charging while charging is enabled, and a state outside the
    // table.
    EXPECT_EQ(BatteryStateText(s), c.want);
  }
  using L = tphalpower::SupplyCapacityLevel;
  EXPECT_EQ(BatteryLevelText(L::Critical), "Critical");
  EXPECT_EQ(BatteryLevelText(L::Full), "Full");
  EXPECT_EQ(BatteryLevelText(L::Unknown), "Unknown");
  // A level outside the table also falls back to "Unknown".
  EXPECT_EQ(BatteryLevelText(static_cast<L>(-1)), "Unknown");

  // An empty setting or one starting with c or C gives Celsius; "F" gives Fahrenheit.
  for (const auto& [unit, want] : std::vector<std::pair<std::string, std::string>>{
           {"", "25.5 °C"}, {"celsius", "25.5 °C"}, {"C", "25.5 °C"}, {"F", "77.9 °F"}}) {
    config_.settings[keys::kUnitsTemp] = unit;
    // The fixture's changed flag stays true, so each Update redraws with the new unit.
    screen_.Update();
    EXPECT_EQ(value(AboutBatteryScreen::Temperature), want) << unit;
  }
  // Values that are not numbers show as such.
  power_.next.status.Temperature = std::numeric_limits<float>::quiet_NaN();
  power_.next.status.CurrentNow = std::numeric_limits<float>::infinity();
  screen_.Update();
  EXPECT_EQ(value(AboutBatteryScreen::Temperature), "NaN °F");
  EXPECT_EQ(value(AboutBatteryScreen::Current), "+Inf A");
}

TEST_F(AboutBattery, DescriptionHasTheTimeAndChargerRowsOnlyWhileShown) {
  screen_.Update();
  json d = DescriptionOf(screen_.ScreenAsObject());
  EXPECT_EQ(d, json::parse(R"({"About": {"Title": "About Battery", "Details": {
              "Charge:": "76%", "State:": "Discharging", "Level:": "Normal",
              "Current:": "-0.457 A", "Voltage:": "3.99 V", "Time till Flat:": "1h 30m",
              "Battery Temp:": "25.5 °C", "Charge Cycles:": "12",
              "Charger Rating:": "5.0V/3.0A"}}})"));
  snapshot(screen_, "about-battery");
  // A charging state and a zero voltage hide the two optional rows, leaving seven entries.
  power_.next.status.ChargeState = tphalpower::ChargingState::Charging;
  power_.next.status.MaxUSBmV = 0;
  screen_.Update();
  d = DescriptionOf(screen_.ScreenAsObject());
  EXPECT_FALSE(d["About"]["Details"].contains("Time till Flat:"));
  EXPECT_FALSE(d["About"]["Details"].contains("Charger Rating:"));
  EXPECT_EQ(d["About"]["Details"].size(), 7u);
}

// --- The sensor head page ---

tpdisplay::SensorDisplayData headData() {
  // A good, new head with three channels, described as showing the fan as "Yes".
  tpdisplay::SensorDisplayData d;
  d.ProductType = "AQ-500";
  d.SerialNumber = "HS-10293";
  d.HeadName = "Office";
  d.FWVersion = "2.4.1";
  d.Fan = {true, true, 0, true};
  d.IsNewData = true;
  d.DispData.resize(3);
  return d;
}

class AboutSensorHead : public ScreensTest {
 protected:
  std::string value(AboutSensorHeadScreen::row r) const { return screen_.Row(r).value->Text(); }
  // Hands the snapshot over and then lets Update draw it, as the display would.
  void hand(const tpdisplay::SensorDisplayData& d) {
    EXPECT_EQ(screen_.UpdateSensorData(false, d), tpdisplay::ScreenMode::Current);
    screen_.Update();
  }
  // Built at construction, so "No Head" is showing before any snapshot.
  AboutSensorHeadScreen screen_{deps()};
};

TEST_F(AboutSensorHead, ShowsTheHeadIdentity) {
  using R = AboutSensorHeadScreen;
  EXPECT_EQ(value(R::HeadError), "No Head");
  EXPECT_EQ(screen_.Hint()->Text(), "Current Sensor Calibrations >>");
  EXPECT_EQ(screen_.Hint()->FontSize(), 13);
  hand(headData());
  EXPECT_EQ(value(R::HeadError), "(None)");
  EXPECT_EQ(value(R::Product), "AQ-500");
  EXPECT_EQ(value(R::SerialNum), "HS-10293");
  EXPECT_EQ(value(R::Name), "Office");
  EXPECT_EQ(value(R::Firmware), "v2.4.1");
  EXPECT_EQ(value(R::Channels), "3");
  EXPECT_EQ(value(R::Fan), "Yes");
  EXPECT_EQ(DescriptionOf(screen_.ScreenAsObject()),
            json::parse(R"j({"About": {"Title": "About SensorHead", "Details": {
              "Head Error:": "(None)", "Product:": "AQ-500", "SerialNumber:": "HS-10293",
              "Name:": "Office", "Firmware:": "v2.4.1", "Channels:": "3",
              "Fan:": "Yes"}}})j"));
  snapshot(screen_, "about-sensorhead");

  // A legacy head: no serial number; empty texts show "-"; one "v" before the version.
  const struct {
    std::string fw, want;
  } versions[] = {{"v1.0", "v1.0"}, {"vv1", "vv1"}, {"V2", "vV2"}, {"", "-"}};
  for (const auto& c : versions) {
    auto d = headData();
    // Legacy heads lose their serial, so the row shows "-".
    d.IsLegacy = true;
    d.ProductType = "";
    d.FWVersion = c.fw;
    // A fan expected to read "Yes (fixed speed)".
    d.Fan = {true, true, 0, false};
    // The channel count is the number of display entries, here 99.
    d.DispData.resize(99);
    hand(d);
    EXPECT_EQ(value(R::Firmware), c.want) << c.fw;
    EXPECT_EQ(value(R::SerialNum), "-");
    EXPECT_EQ(value(R::Product), "-");
    EXPECT_EQ(value(R::Channels), "99");
    EXPECT_EQ(value(R::Fan), "Yes (fixed speed)");
  }
}

TEST_F(AboutSensorHead, OnlyNewDataOrANewErrorRedraws) {
  using R = AboutSensorHeadScreen;
  auto d = headData();
  // No new data and no error: the flag stays false and nothing is redrawn.
  d.IsNewData = false;
  hand(d);
  EXPECT_EQ(value(R::HeadError), "No Head");  // nothing new

  auto failed = headData();
  // An error redraws: its message goes to the error row and every other row shows "-".
  failed.Err = helpers::Error::New("Sensor not connected");
  hand(failed);
  EXPECT_EQ(value(R::HeadError), "Sensor not connected");
  for (const auto r : {R::Product, R::SerialNum, R::Name, R::Firmware, R::Channels, R::Fan}) {
    EXPECT_EQ(value(r), "-");
  }
  // The same error text again, even as a new error value: no redraw.
  screen_.Row(R::Product).value->SetText("marker");
  // A new error object with the same message is still suppressed, so the marker survives.
  failed.Err = helpers::Error::New("Sensor not connected");
  hand(failed);
  EXPECT_EQ(value(R::Product), "marker");
  // Another error redraws; so does a good head after it.
  failed.Err = helpers::Error::New("comms timeout");
  // A different message redraws and replaces the marker.
  hand(failed);
  EXPECT_EQ(value(R::HeadError), "comms timeout");
  EXPECT_EQ(value(R::Product), "-");
  // A good head clears the remembered error and redraws.
  hand(headData());
  EXPECT_EQ(value(R::Product), "AQ-500");
}

TEST_F(AboutSensorHead, UnknownFanIsHiddenAndLeftOutOfTheDescription) {
  using R = AboutSensorHeadScreen;
  const struct {
    hvmsg::FanInfo fan;
    std::string want;
  } fans[] = {{{false, true, 5, true}, "Unknown"},
              {{true, false, 0, false}, "No"},
              {{true, true, 0, true}, "Yes"},
              {{true, true, 0, false}, "Yes (fixed speed)"}};
  for (const auto& c : fans) {
    EXPECT_EQ(FanText(c.fan), c.want);
  }
  auto d = headData();
  // A default FanInfo is expected to hide both fan labels.
  d.Fan = {};
  hand(d);
  EXPECT_FALSE(screen_.Row(R::Fan).caption->Visible());
  EXPECT_FALSE(screen_.Row(R::Fan).value->Visible());
  const json desc = DescriptionOf(screen_.ScreenAsObject());
  EXPECT_FALSE(desc["About"]["Details"].contains("Fan:"));
  // Seven rows minus the hidden fan.
  EXPECT_EQ(desc["About"]["Details"].size(), 6u);
  hand(headData());
  // A known fan shows the row again.
  EXPECT_TRUE(screen_.Row(R::Fan).value->Visible());
}

TEST_F(AboutSensorHead, AnyBytesFromTheHeadAreShown) {
  auto d = headData();
  // Head texts are only cleaned for display, not cut with CutUtf8Bytes; the expected name below is
  // the cleaned, shortened result.
  d.HeadName = std::string("\xFF\xFE\n\t\x01", 5) + std::string(10'000, 'n');
  d.SerialNumber = std::string("\0\xC3", 2);
  d.FWVersion = "v\xE2\x82";
  hand(d);
  // Cleaned for one line and cut.
  EXPECT_EQ(value(AboutSensorHeadScreen::Name), "\uFFFD\uFFFD   " + std::string(59, 'n'));
  EXPECT_EQ(value(AboutSensorHeadScreen::SerialNum), " \uFFFD");
  EXPECT_EQ(value(AboutSensorHeadScreen::Firmware), "v\uFFFD\uFFFD");
  EXPECT_FALSE(DescriptionOf(screen_.ScreenAsObject()).is_discarded());
  // The page must keep its 240 by 320 size with these texts.
  EXPECT_EQ(render(screen_).size(), QSize(240, 320));
}

}  // namespace
}  // namespace screens
