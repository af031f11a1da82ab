#include "internal/wifi/wifi.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/testsupport/recordingLogger.hpp"
#include "internal/testsupport/standIns.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "internal/wifi/wpaconf/configFile.hpp"
#include "internal/wifi/wpaconf/credentials.hpp"
#include "internal/wifi/wpaconf/stationFile.hpp"
#include "internal/wifi/wpaconf/wpaconf.hpp"
#include "internal/wifi/wpaconf/wpaconfTestSupport.hpp"
#include "vorrel/helpers/files.hpp"

namespace wifi {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using testsupport::RecordingLogger;

// The station tools report a link to "home" at -60 dBm, authorized.
void answerLinkedAndAuthorized(testsupport::FakeCommandRunner& runner) {
  runner.On(
      {"iw", "dev", "wlan0", "link"},
      platform::CommandResult{
          "Connected to 00:11:22:33:44:55 (on wlan0)\n\tSSID: home\n\tsignal: -60 dBm\n", 0, {}});
  runner.On({"iw", "wlan0", "station", "dump"},
            platform::CommandResult{"Station x\n\tauthorized: yes\n", 0, {}});
}

// Every echo answered, at once; counts the runs.
class AnsweringPinger final : public Pinger {
 public:
  PingRun Run(const PingSettings& s, std::stop_token) override {
    std::lock_guard lock(m_);
    ++runs;
    return {{s.Count, s.Count, 0}, {}};
  }
  int Runs() const {
    std::lock_guard lock(m_);
    return runs;
  }

 private:
  mutable std::mutex m_;
  int runs = 0;
};

// Hands out scripted events.
class FakeWatcher final : public USBWatcher {
 public:
  explicit FakeWatcher(std::deque<common::FileWatchResult>* events) : events_(events) {}
  common::FileWatchResult CheckFileWatcherEvent(
      std::shared_ptr<common::FileWatcherState>&) override {
    if (events_->empty()) {
      return {};
    }
    common::FileWatchResult r = events_->front();
    events_->pop_front();
    return r;
  }
  helpers::Error Close() override { return {}; }

 private:
  std::deque<common::FileWatchResult>* events_;
};

// The fake clock, with a step run during its next sleep (a writer at work while the import
// waits between its two looks at a file); keeps the sleeps asked for.
class StepClock final : public platform::Clock {
 public:
  platform::SteadyTime Steady() const override { return clock_.Steady(); }
  helpers::Time Now() const override { return clock_.Now(); }
  bool SleepFor(std::chrono::nanoseconds d, std::stop_token stop = {}) override {
    std::function<void()> step;
    {
      std::lock_guard lock(m_);
      sleeps_.push_back(d);
      step = std::exchange(step_, nullptr);
    }
    if (step) {
      step();
    }
    return clock_.SleepFor(d, stop);
  }
  void Advance(std::chrono::nanoseconds d) { clock_.Advance(d); }
  void DuringNextSleep(std::function<void()> step) {
    std::lock_guard lock(m_);
    step_ = std::move(step);
  }
  std::vector<std::chrono::nanoseconds> Sleeps() const {
    std::lock_guard lock(m_);
    return sleeps_;
  }

 private:
  testsupport::FakeClock clock_;
  mutable std::mutex m_;
  std::function<void()> step_;
  std::vector<std::chrono::nanoseconds> sleeps_;
};

void writeFile(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class WifiTest : public ::testing::Test {
 protected:
  // With a USB mount: the real watcher on it; without: the scripted events.
  std::unique_ptr<Wifi> make(bool threads = false, const std::string& usbMount = "") {
    Options o;
    o.StationFile = station_;
    o.Runner = &runner_;
    o.Clock = &clock_;
    if (usbMount.empty()) {
      o.Watcher = std::make_unique<FakeWatcher>(&events_);
    } else {
      o.USBMount = usbMount;
    }
    o.StartThreads = threads;
    return std::make_unique<Wifi>(log_, pinger_, std::move(o));
  }

  // The USB mount, created.
  std::string usbMount() const {
    const std::string mount = dir_ / "usb";
    std::filesystem::create_directories(mount);
    return mount;
  }

  testsupport::TempDir dir_;
  testsupport::DeviceRootGuard root_{dir_.Path()};
  std::string station_ = dir_ / "wpa_supplicant.conf";
  testsupport::FakeCommandRunner runner_;
  StepClock clock_;
  RecordingLogger log_;
  AnsweringPinger pinger_;
  std::deque<common::FileWatchResult> events_;
};

constexpr std::string_view kHeader = wpaconf::kStationHeader;

TEST_F(WifiTest, CredentialsAreWrittenFirstWithTheOthersKept) {
  auto w = make();
  // No station file yet: the header and the one network.
  ASSERT_FALSE(w->SetWifiCredentials("  home  ", " secret123 ", true));
  EXPECT_EQ(helpers::ReadFile(station_, 1 << 20).value_or(""),
            std::string(kHeader) +
                "\nnetwork={\n\tssid=\"home\"\n\tpsk=\"secret123\"\n"
                "\tpriority=1\n}\n");
  struct stat st {};
  ASSERT_EQ(::stat(station_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Each save goes above the networks kept, which keep their priorities.
  ASSERT_FALSE(w->SetWifiCredentials("office", "password2", true));
  ASSERT_FALSE(w->SetWifiCredentials("home", "newpass99", false));
  EXPECT_EQ(helpers::ReadFile(station_, 1 << 20).value_or(""),
            std::string(kHeader) +
                "\nnetwork={\n\tssid=\"home\"\n\tpsk=\"newpass99\"\n\tpriority=3\n}\n"
                "\nnetwork={\n\tssid=\"office\"\n\tpsk=\"password2\"\n\tpriority=2\n}\n");
  // A reload was started (not waited for) for the two reconfiguring calls only.
  for (const auto& c : runner_.Calls()) {
    EXPECT_TRUE(c.started);
  }
  EXPECT_THAT(runner_.CallLines(),
              ElementsAre("wpa_cli -i wlan0 reconfigure", "wpa_cli -i wlan0 reconfigure"));
  // The SSID reaches the log, never a passphrase.
  EXPECT_TRUE(log_.Has("Setting WiFi credentials for SSID: \"home\""));
  EXPECT_FALSE(log_.Has("secret123"));
  EXPECT_FALSE(log_.Has("newpass99"));
  EXPECT_FALSE(log_.Has("password2"));
}

TEST_F(WifiTest, RefusedCredentialsLeaveTheFileAlone) {
  const std::string before = std::string(kHeader) + "\nnetwork={\n\tssid=\"a\"\n}\n";
  writeFile(station_, before);
  auto w = make();
  struct Case {
    std::string ssid, password;
    helpers::Error want;
  };
  const std::vector<Case> cases{
      {"", "password1", wpaconf::ErrInvalidSSIDLength},
      {"   ", "password1", wpaconf::ErrInvalidSSIDLength},
      {std::string(33, 's'), "password1", wpaconf::ErrInvalidSSIDLength},
      {"net", "1234567", wpaconf::ErrInvalidPasswordLength},
      {"net", std::string(64, 'p'), wpaconf::ErrInvalidPasswordLength},
      {"ne\nt", "password1", wpaconf::ErrInvalidSSIDCharacter},
      {"ne\rt", "password1", wpaconf::ErrInvalidSSIDCharacter},
      {std::string("ne\0t", 4), "password1", wpaconf::ErrInvalidSSIDCharacter},
      {"net", "pass\"word\x01", wpaconf::ErrInvalidPasswordCharacter},
      {"net", "pass\xc3\xa9word", wpaconf::ErrInvalidPasswordCharacter},
  };
  // Without reconfigure no attempt is recorded; with it, the refusal is the verdict.
  for (const bool reconfigure : {false, true}) {
    for (const Case& c : cases) {
      const helpers::Error err = w->SetWifiCredentials(c.ssid, c.password, reconfigure);
      EXPECT_TRUE(helpers::Is(err, c.want)) << helpers::Quote(c.ssid) << " " << err.Message();
      const Verdict v = w->ReconfigurationResult();
      EXPECT_EQ(v.Result, reconfigure ? ConnectionResult::Unsuccessful : ConnectionResult::Pending);
      EXPECT_EQ(v.Err, reconfigure ? c.want : helpers::Error());
    }
  }
  EXPECT_EQ(helpers::ReadFile(station_, 1 << 20).value_or(""), before);
  EXPECT_THAT(runner_.Calls(), IsEmpty());
}

// The keyboard's check takes exactly the passphrases a save takes: trimmed as the save
// trims, then the length, then the characters.
TEST_F(WifiTest, CheckPassphraseRefusesWhatTheSaveRefuses) {
  auto w = make();
  const std::string passphrases[] = {
      "12345678",
      "1234567",
      "  1234567  ",
      " 12345678 ",
      std::string(63, 'p') + "  ",
      "\t" + std::string(64, 'p'),
      "kestle-\u20AC",
      "kestle-\u00B0",
      "ab\u20AC12",
      "kestle 1 ~#",
  };
  for (const std::string& p : passphrases) {
    SCOPED_TRACE(helpers::Quote(p));
    const helpers::Error check = CheckPassphrase(p);
    const helpers::Error saved = w->SetWifiCredentials("home", p, false);
    EXPECT_EQ(check, saved);
  }
  EXPECT_EQ(CheckPassphrase(" 1234567").Message(), "invalid password length");
  EXPECT_EQ(CheckPassphrase("kestle-\u20AC").Message(), "invalid password character");
}

// A save to be applied at once that fails after the checks is the verdict too, at once; the
// next save that stores starts a new attempt.
TEST_F(WifiTest, AFailedSaveWithReconfigureIsTheVerdict) {
  const std::string etc = dir_ / "etc";
  std::filesystem::create_directories(etc);
  station_ = etc + "/wpa_supplicant.conf";
  auto w = make();
  ASSERT_FALSE(w->SetWifiCredentials("home", "password1", true));
  // The station file's folder goes: the file cannot be written.
  std::filesystem::remove_all(etc);
  const helpers::Error err = w->SetWifiCredentials("office", "password2", true);
  ASSERT_TRUE(err);
  Verdict v = w->ReconfigurationResult();
  EXPECT_EQ(v.Result, ConnectionResult::Unsuccessful);
  EXPECT_EQ(v.Err, err);

  std::filesystem::create_directories(etc);
  ASSERT_FALSE(w->SetWifiCredentials("office", "password2", true));
  v = w->ReconfigurationResult();
  EXPECT_EQ(v.Result, ConnectionResult::Pending);
  EXPECT_FALSE(v.Err);
}

// Whatever stands at the station file's name, reading it neither waits nor reads without
// end: only a regular file of a station file's size, or a link to one, is read. Anything else
// is an error that leaves it as it is; a link to a file is read as that file.
TEST_F(WifiTest, AnUnreadableStationPathIsAnError) {
  const std::string target = dir_ / "elsewhere.conf";
  writeFile(target, std::string(kHeader) + "\nnetwork={\n\tssid=\"x\"\n}\n");
  auto w = make();
  for (const testsupport::StandInCase& c : testsupport::kStandIns) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(station_);
    testsupport::PlantStandIn(c.kind, station_, target);
    const auto planted = std::filesystem::symlink_status(station_).type();
    bool defined = false;
    helpers::Error err;
    testsupport::ExpectReturns(
        [&] {
          defined = w->CredentialsDefined();
          err = w->SetWifiCredentials("home", "password1", false);
        },
        station_);
    if (c.kind == testsupport::StandIn::LinkToFile) {
      EXPECT_TRUE(defined);
      EXPECT_FALSE(err) << err.Message();
      continue;
    }
    EXPECT_FALSE(defined);
    EXPECT_EQ(err.Message(),
              "reading existing wpa_supplicant file: read " + station_ + ": " +
                  (c.kind == testsupport::StandIn::SparseFile ? "larger than 65536 bytes"
                                                              : "not a regular file"));
    // Left as it was: nothing was written over it.
    EXPECT_EQ(std::filesystem::symlink_status(station_).type(), planted);
  }
  EXPECT_THAT(runner_.Calls(), IsEmpty());
}

TEST_F(WifiTest, ClearingAndCredentialsDefined) {
  auto w = make();
  EXPECT_FALSE(w->CredentialsDefined());  // no file
  ASSERT_FALSE(w->SetWifiCredentials("home", "password1", false));
  EXPECT_TRUE(w->CredentialsDefined());
  ASSERT_FALSE(w->ClearWifiCredentials(false));
  EXPECT_EQ(helpers::ReadFile(station_, 1 << 20).value_or(""), kHeader);
  EXPECT_FALSE(w->CredentialsDefined());
  EXPECT_THAT(runner_.Calls(), IsEmpty());
  ASSERT_FALSE(w->ClearWifiCredentials(true));
  EXPECT_THAT(runner_.CallLines(), ElementsAre("wpa_cli -i wlan0 reconfigure"));
  writeFile(station_, "NETWORK={\n SSID=\"x\"\n}\n");  // compared in any case
  EXPECT_TRUE(w->CredentialsDefined());
}

TEST_F(WifiTest, AFailedReloadIsReturnedAfterTheWrite) {
  runner_.FailStart({"wpa_cli"}, helpers::Error::New("starting wpa_cli: not found"));
  auto w = make();
  const helpers::Error err = w->SetWifiCredentials("home", "password1", true);
  EXPECT_EQ(err.Message(), "starting wpa_cli: not found");
  EXPECT_THAT(helpers::ReadFile(station_, 1 << 20).value_or(""), HasSubstr("ssid=\"home\""));
}

TEST_F(WifiTest, ReconfigurationResultFollowsTheVerifierFor25s) {
  auto w = make();
  EXPECT_EQ(w->ReconfigurationResult().Result, ConnectionResult::Pending);
  ASSERT_FALSE(w->SetWifiCredentials("home", "password1", true));
  // The link drops, comes back on "home" and is authorized.
  runner_.On({"iw", "dev", "wlan0", "link"}, platform::CommandResult{"Not connected.\n", 0, {}});
  w->PollStation();
  runner_.On(
      {"iw", "dev", "wlan0", "link"},
      platform::CommandResult{
          "Connected to 00:11:22:33:44:55 (on wlan0)\n\tSSID: home\n\tsignal: -48 dBm\n", 0, {}});
  runner_.On(
      {"iw", "wlan0", "station", "dump"},
      platform::CommandResult{"Station 00:11:22:33:44:55 (on wlan0)\n\tauthorized:\tyes\n", 0, {}});
  w->PollStation();
  w->PollStation();
  EXPECT_TRUE(w->Connected());
  EXPECT_EQ(w->SignalStrength(), -48.0);
  EXPECT_EQ(w->ReconfigurationResult().Result, ConnectionResult::Successful);
  clock_.Advance(26s);
  const Verdict late = w->ReconfigurationResult();
  EXPECT_EQ(late.Result, ConnectionResult::Unsuccessful);
  EXPECT_EQ(late.Err.Message(), "failed to connect to newly configured network within 25s");
}

TEST_F(WifiTest, AFailedPollKeepsTheStationRecord) {
  auto w = make();
  answerLinkedAndAuthorized(runner_);
  w->PollStation();
  ASSERT_TRUE(w->Connected());
  runner_.On({"iw"}, testsupport::ExitWith(1));
  w->PollStation();
  EXPECT_TRUE(w->Connected());
  EXPECT_EQ(w->SignalStrength(), -60.0);
  EXPECT_EQ(log_.Count("update station info:"), 1);
  EXPECT_EQ(log_.Count("error getting signal strength:"), 1);
}

// Twice a second for as long as the unit is not associated: a lasting failure is logged
// when it starts, once; it is logged again after a poll that worked.
TEST_F(WifiTest, ALastingPollFailureIsLoggedOnce) {
  auto w = make();
  runner_.On({"iw", "dev", "wlan0", "link"}, platform::CommandResult{"Not connected.\n", 0, {}});
  for (int i = 0; i < 5; ++i) {
    w->PollStation();
  }
  EXPECT_EQ(log_.Count("error getting signal strength: signal strength not found"), 1);
  runner_.On({"iw", "dev", "wlan0", "link"}, testsupport::ExitWith(1));
  for (int i = 0; i < 5; ++i) {
    w->PollStation();
  }
  EXPECT_EQ(log_.Count("update station info:"), 1);
  EXPECT_EQ(log_.Count("error getting signal strength: signal strength:"), 1);
  runner_.On(
      {"iw", "dev", "wlan0", "link"},
      platform::CommandResult{
          "Connected to 00:11:22:33:44:55 (on wlan0)\n\tSSID: home\n\tsignal: -60 dBm\n", 0, {}});
  w->PollStation();
  runner_.On({"iw", "dev", "wlan0", "link"}, testsupport::ExitWith(1));
  w->PollStation();
  w->PollStation();
  EXPECT_EQ(log_.Count("update station info:"), 2);
}

// The two commands of a poll fail under their own labels: the link command as "update
// station info", the station dump as "get authorized state"; either keeps the record.
TEST_F(WifiTest, AFailedStationDumpIsTheAuthorizedState) {
  auto w = make();
  answerLinkedAndAuthorized(runner_);
  w->PollStation();
  ASSERT_TRUE(w->Connected());

  runner_.On({"iw", "wlan0", "station", "dump"}, testsupport::ExitWith(1));
  for (int i = 0; i < 3; ++i) {
    w->PollStation();
  }
  runner_.On({"iw", "dev", "wlan0", "link"}, platform::CommandResult{"Not connected.\n", 0, {}});
  w->PollStation();
  EXPECT_TRUE(w->Connected());
  EXPECT_EQ(log_.Count("error: get authorized state: error getting ssid exit status 1"), 1);
  EXPECT_EQ(log_.Count("update station info:"), 0);

  runner_.On({"iw", "wlan0", "station", "dump"},
             platform::CommandResult{"Station x\n\tauthorized: yes\n", 0, {}});
  w->PollStation();
  EXPECT_FALSE(w->Connected());
}

TEST_F(WifiTest, OnAndOffRunTheServiceCommands) {
  auto w = make();
  ASSERT_FALSE(w->On());
  EXPECT_THAT(runner_.CallLines(),
              ElementsAre("systemctl enable busybox-udhcpc", "systemctl enable wpa_supplicant",
                          "systemctl start busybox-udhcpc", "systemctl start wpa_supplicant"));
  runner_.ClearCalls();
  w->SetStatus(Status::Connected);
  runner_.On({"systemctl", "stop", "busybox-udhcpc"}, testsupport::ExitWith(5));
  const helpers::Error err = w->Off();
  EXPECT_EQ(err.Message(), "failed to stop busybox-udhcpc: exit status 5");
  EXPECT_EQ(w->CurrentStatus(), Status::Disconnected);
  EXPECT_THAT(runner_.CallLines(),
              ElementsAre("systemctl disable busybox-udhcpc", "systemctl disable wpa_supplicant",
                          "systemctl stop busybox-udhcpc"));
}

TEST_F(WifiTest, UpdateStatusCallsTheMatchingCallback) {
  auto w = make();
  std::vector<std::string> got;
  auto call = [&] {
    w->UpdateStatus(
        [&] { got.push_back("disconnected"); }, [&] { got.push_back("no-internet"); },
        [&](double level) { got.push_back("connected " + std::to_string(int(level))); });
  };
  call();
  w->SetStatus(Status::ConnectedNoInternet);
  call();
  w->SetStatus(Status::APMode);
  call();
  w->SetStatus(Status::Connected);
  call();
  EXPECT_THAT(got, ElementsAre("disconnected", "no-internet", "connected 0"));
}

TEST_F(WifiTest, AStationFileOnTheStickReplacesTheStationFile) {
  const std::string mount = dir_ / "usb";
  std::filesystem::create_directory(mount);
  const std::string usbFile = mount + "/wpa_supplicant.conf";
  writeFile(usbFile,
            "network={\r\n\tssid=\"usb\"\r\n\tpsk=\"password\"\r\n\tkey_mgmt=WPA-PSK\r\n}\r\n");
  writeFile(station_, "old");
  auto w = make();

  // Removals and other names are ignored.
  events_.push_back({common::FileChangeEvent{usbFile, common::FileOp::Remove}, {}});
  events_.push_back({common::FileChangeEvent{mount + "/other.conf", common::FileOp::Write}, {}});
  events_.push_back(
      {common::FileChangeEvent{mount + "/Wpa_supplicant.conf", common::FileOp::Create}, {}});
  for (int i = 0; i < 3; ++i) {
    w->Update();
  }
  EXPECT_EQ(helpers::ReadFile(station_, 1 << 20).value_or(""), "old");
  EXPECT_THAT(runner_.Calls(), IsEmpty());

  events_.push_back({common::FileChangeEvent{usbFile, common::FileOp::Write}, {}});
  w->Update();
  EXPECT_EQ(helpers::ReadFile(station_, 1 << 20).value_or(""),
            "network={\n\tssid=\"usb\"\n\tpsk=\"password\"\n\tkey_mgmt=WPA-PSK\n}\n");
  EXPECT_THAT(runner_.CallLines(), ElementsAre("wpa_cli -i wlan0 reconfigure"));
  // Not a credential change: no connection attempt is followed.
  EXPECT_EQ(w->ReconfigurationResult().Result, ConnectionResult::Pending);
}

TEST_F(WifiTest, AnUnsafeFileOnTheStickIsRefused) {
  const std::string mount = dir_ / "usb";
  std::filesystem::create_directory(mount);
  const std::string target = dir_ / "secret";
  writeFile(target, "network={}\n");
  const std::string link = mount + "/wpa_supplicant.conf";
  std::filesystem::create_symlink(target, link);
  writeFile(station_, "old");
  auto w = make();
  events_.push_back({common::FileChangeEvent{link, common::FileOp::Create}, {}});
  w->Update();
  std::filesystem::remove(link);
  writeFile(link, std::string(wpaconf::kMaxImportedStationFileSize + 1, 'x'));
  events_.push_back({common::FileChangeEvent{link, common::FileOp::Write}, {}});
  w->Update();
  EXPECT_EQ(helpers::ReadFile(station_, 1 << 20).value_or(""), "old");
  EXPECT_THAT(runner_.Calls(), IsEmpty());
  EXPECT_TRUE(log_.Has("Failed to get wpa config file due to open"));
  EXPECT_TRUE(log_.Has("larger than 61440 bytes"));
}

// A station file on the stick that wpa_supplicant would refuse (no network block yet, a
// block cut off, one block without an SSID or with a value out of range, a stray control
// byte) is refused, and the stored networks stay: the log says why without quoting a
// passphrase. The completed file is taken as it is.
TEST_F(WifiTest, AStationFileWpaSupplicantWouldRefuseLeavesTheStoredNetworks) {
  const std::string usbFile = usbMount() + "/wpa_supplicant.conf";
  const std::string stored = std::string(kHeader) +
                             "\nnetwork={\n\tssid=\"home\"\n\tpsk=\"password1\"\n"
                             "\tpriority=1\n}\n\nnetwork={\n\tssid=\"office\"\n"
                             "\tpsk=\"password2\"\n\tpriority=0\n}\n";
  writeFile(station_, stored);
  auto w = make();
  const struct {
    std::string text;
    std::string reason;
  } refused[] = {
      {"", "no complete network block"},
      {"network={\n\tssid=\"Slow", "line 2: ssid not 1 to 32 bytes"},
      {"network={\n\tssid=\"Slow\"\n\tpsk=\"pass", "line 3: psk not 8 to 63"},
      {"network={\n\tssid=\"Slow\"\n", "line 1: network block not closed"},
      {"ctrl_interface=/var/run/wpa_supplicant\r\nupdate_config=1\r\n",
       "no complete network block"},
      {"network={}\n", "no complete network block"},
      {"network={\n}\n", "line 1: network block without ssid"},
      {"network={\n\tpsk=\"abcdefgh\"\n}", "line 1: network block without ssid"},
      {"network={\n\tfoo=bar\n}", "line 2: unknown network field \"foo\""},
      // What wpa_supplicant refuses although every block looks whole.
      {"network={\n\tssid = \"Home\"\n\tpsk=\"abcdefgh\"\n}\n", "line 2: not a field=value line"},
      {"network={\n\tssid=\"Home\"\n\tpsk \"MySecret=Pass1\"\n}\n",
       "line 3: not a field=value line"},
      {"network={\n\tssid=\"Home\"\n\tpks=\"abcdefgh\"\n}\n",
       "line 3: unknown network field \"pks\""},
      {"ctrl_interfase=/var/run/wpa_supplicant\nnetwork={\n\tssid=\"Home\"\n}\n",
       "line 1: unknown setting \"ctrl_interfase\""},
      {"network={\n\tssid=\"Home\"\nnetwork={\n\tssid=\"Work\"\n}\n",
       "line 3: unknown network field \"network\""},
      {"network={\n\tssid=\"Home\"\n}\n}\n", "line 4: not a setting=value line"},
      {"network={\n\tssid=\"Home\"\n\tkey_mgmt=WPA-PKS\n}\n", "line 3: key_mgmt not a list"},
      {"network={\n\tssid=\"\"\n}\n", "line 2: ssid not 1 to 32 bytes"},
      {"network={\n\tssid=\"" + std::string(33, 's') + "\"\n}\n", "line 2: ssid not 1 to 32 bytes"},
      {"network={\n\tssid=\"" + std::string(40, 's') + "\"\n\tpsk=\"Q\"\n}\n",
       "line 2: ssid not 1 to 32 bytes"},
      {"network={\n\tssid=\"lab\"\n\tpsk=\"Secret7\"\n}\n",
       "line 3: psk not 8 to 63 bytes between quotes without control bytes, or 64 hex digits"},
      {"network={\n\tssid=\"lab\"\n\tpsk=\"Secret\0Pass\"\n}\n"s, "line 3: control byte 0x00"},
      // A blob may hold a key: it is named by its lines only.
      {"blob-base64-key={\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n}\nnetwork={\n\tssid=\"Home\"\n}\n",
       "lines 1 to 3: blob block"},
  };
  for (const auto& c : refused) {
    writeFile(usbFile, c.text);
    events_.push_back({common::FileChangeEvent{usbFile, common::FileOp::Write}, {}});
    w->Update();
    EXPECT_EQ(helpers::ReadFile(station_, 1 << 20).value_or(""), stored) << helpers::Quote(c.text);
    EXPECT_TRUE(
        log_.Has("error: Failed to get wpa config file due to read " + usbFile + ": " + c.reason))
        << c.reason;
  }
  EXPECT_THAT(runner_.Calls(), IsEmpty());
  for (const char* secret : {"abcdefgh", "Secret7", "Secret", "Pass1", "MIIEvQ"}) {
    EXPECT_FALSE(log_.Has(secret)) << secret;
  }

  const std::string done = "network={\n\tssid=\"Slow\"\n\tpsk=\"password2\"\n}\n";
  writeFile(usbFile, done);
  events_.push_back({common::FileChangeEvent{usbFile, common::FileOp::Write}, {}});
  w->Update();
  EXPECT_EQ(helpers::ReadFile(station_, 1 << 20).value_or(""), done);
  EXPECT_THAT(runner_.CallLines(), ElementsAre("wpa_cli -i wlan0 reconfigure"));
}

// Networks taken from the stick that the records cannot hold (a hexadecimal or P"..." SSID,
// a hexadecimal key, an open network, more fields, an eleventh block) are all still in the
// station file after credentials are saved, and wpa_supplicant reads it.
TEST_F(WifiTest, SavingCredentialsKeepsTheNetworksTakenFromTheStick) {
  const std::string usbFile = usbMount() + "/wpa_supplicant.conf";
  std::string stick =
      "country=DE\n"
      "network={\n\tssid=4b657374\n\tpsk=\"hex-ssid-pass\"\n}\n"
      "network={\n\tssid=P\"caf\\xc3\\xa9\"\n\tpsk=" +
      std::string(64, 'a') +
      "\n}\n"
      "network={\n\tssid=\"Guest\"\n\tkey_mgmt=NONE\n}\n"
      "network={\n\tssid=\"Lab\"\n\tpsk=\"lab-password\"\n\tscan_ssid=1\n\tid_str=\"lab\"\n}\n";
  for (int i = 0; i < 8; ++i) {
    stick += "network={\n\tssid=\"net" + std::to_string(i) + "\"\n\tpsk=\"password\"\n}\n";
  }
  writeFile(usbFile, stick);
  auto w = make();
  events_.push_back({common::FileChangeEvent{usbFile, common::FileOp::Write}, {}});
  w->Update();
  const std::string imported = helpers::ReadFile(station_, 1 << 20).value_or("");
  ASSERT_EQ(imported, stick);

  ASSERT_FALSE(w->SetWifiCredentials("New", "new-pass1", true));
  const std::string saved = helpers::ReadFile(station_, 1 << 20).value_or("");
  std::vector<std::optional<std::string>> before;
  for (const auto& b : wpaconf::SplitStationFile(imported).blocks) {
    before.push_back(b.ssid);
  }
  std::vector<std::optional<std::string>> after;
  for (const auto& b : wpaconf::SplitStationFile(saved).blocks) {
    after.push_back(b.ssid);
  }
  before.insert(before.begin(), "New");
  EXPECT_EQ(after, before) << saved;
  EXPECT_THAT(saved, HasSubstr("country=DE\n"));

  KESTLE_REQUIRE_SUPPLICANT(tool);
  platform::ProcessRunner runner;
  const auto verdict = wpaconf::testing::JudgeFile(runner, *tool, station_);
  EXPECT_EQ(verdict.takes, true) << saved << verdict.output;
}

// A network imported from the stick with a priority of its own does not outrank the one the
// user saves next: the saved one goes above it, or, where it stands at the largest priority,
// it is lowered below the saved one with a warning.
TEST_F(WifiTest, SavingCredentialsPutsTheNetworkAboveTheImportedOnes) {
  const auto old = [](std::string_view priority) {
    return "network={\n\tssid=\"Old\"\n\tpsk=\"old-pass-1\"\n\tkey_mgmt=WPA-PSK\n\tpriority=" +
           std::string(priority) + "\n}\n";
  };
  writeFile(station_, old("10"));
  auto w = make();
  ASSERT_FALSE(w->SetWifiCredentials("New", "new-pass-1", true));
  EXPECT_EQ(
      helpers::ReadFile(station_, 1 << 20).value_or(""),
      std::string(kHeader) + wpaconf::NetworkBlock({"New", "new-pass-1", 11}) + "\n" + old("10"));
  EXPECT_TRUE(log_.Matching("Station file: ").empty());

  writeFile(station_, old("2147483647"));
  ASSERT_FALSE(w->SetWifiCredentials("New", "new-pass-1", true));
  EXPECT_EQ(helpers::ReadFile(station_, 1 << 20).value_or(""),
            std::string(kHeader) + wpaconf::NetworkBlock({"New", "new-pass-1", 2147483647}) + "\n" +
                old("2147483646"));
  EXPECT_THAT(log_.Matching("Station file: "),
              ElementsAre("warning: Station file: priorities lowered on saving: line 1: "
                          "2147483647 to 2147483646"));

  // Two saves in a row over the network imported at 10: each saved network stays above the
  // ones before it.
  writeFile(station_, old("10"));
  ASSERT_FALSE(w->SetWifiCredentials("New", "new-pass-1", true));
  ASSERT_FALSE(w->SetWifiCredentials("Newer", "newer-pass-1", true));
  EXPECT_EQ(helpers::ReadFile(station_, 1 << 20).value_or(""),
            std::string(kHeader) + wpaconf::NetworkBlock({"Newer", "newer-pass-1", 12}) +
                wpaconf::NetworkBlock({"New", "new-pass-1", 11}) + "\n" + old("10"));
}

// Blob and cred blocks may hold keys: a save leaves each out whole, with one warning that
// names its lines, and no log line holds a byte of them. A blob line that looks like a
// setting is none, even where the tool cuts it at its buffer.
TEST_F(WifiTest, SavingCredentialsLeavesBlobAndCredBlocksOutUnshown) {
  const std::vector<std::string> hidden = {
      "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC", "bmV0d29yaz0=", "ap_scan=1" + std::string(250, ' ') + "X",
      "username=\"kestle-user\"", "password=\"kestle-cred-pass\""};
  writeFile(station_, "ap_scan=2\nblob-base64-client_key={\n" + hidden[0] + "\n" + hidden[1] +
                          "\n" + hidden[2] + "\n}\ncred={\n\t" + hidden[3] + "\n\t" + hidden[4] +
                          "\n}\nnetwork={\n\tssid=\"Home\"\n\tpsk=\"home-pass1\"\n}\n");
  auto w = make();
  ASSERT_FALSE(w->SetWifiCredentials("New", "new-pass-1", true));
  EXPECT_EQ(helpers::ReadFile(station_, 1 << 20).value_or(""),
            std::string(kHeader) + "ap_scan=2\n" + wpaconf::NetworkBlock({"New", "new-pass-1", 1}) +
                wpaconf::NetworkBlock({"Home", "home-pass1", 0}));
  EXPECT_THAT(log_.Matching("Station file: "),
              ElementsAre("warning: Station file: left out on saving: lines 2 to 6: blob block",
                          "warning: Station file: left out on saving: lines 7 to 10: cred block"));
  // No log line holds 6 bytes in a row of the blocks' values.
  for (const std::string& line : log_.Lines()) {
    for (const std::string_view text :
         {hidden[0], hidden[1], std::string("ap_scan=1"), std::string("kestle-user"),
          std::string("kestle-cred-pass")}) {
      for (std::size_t at = 0; at + 6 <= text.size(); ++at) {
        EXPECT_EQ(line.find(text.substr(at, 6)), std::string::npos) << line;
      }
    }
  }
}

// A stored file wpa_supplicant refuses (written by an earlier version, or by hand) is
// mended by the next save: what the tool would refuse is left out, each with a warning
// naming its line and rule and no value, and the network an earlier version wrote with a
// quote and a "#" in its passphrase becomes the record it was meant to be.
TEST_F(WifiTest, SavingCredentialsMendsAFileTheToolRefuses) {
  writeFile(station_, std::string(kHeader) +
                          "\nnetwork={\n\tssid = \"Home\"\n\tpsk=\"HomeSecret1\"\n}\n"
                          "\nnetwork={\n\tssid=\"Old\"\n\tpsk=\"Old\"Secret #2\"\n}\n"
                          "\nnetwork={\n\tssid=\"Cafe\"\n\tpsk=\"CafeSecret4\" # was \"x\"\n"
                          "\tfrequency=2412\n}\n"
                          "country=Germany\n"
                          "\nnetwork={\n\tssid=\"Cut\"\n\tpsk=\"CutSecret3\"\n");
  auto w = make();
  ASSERT_FALSE(w->SetWifiCredentials("Joe\"s #1 Cafe", "pa\"ss #word1", true));
  const std::string saved = helpers::ReadFile(station_, 1 << 20).value_or("");
  EXPECT_EQ(wpaconf::CheckStationFile(saved), helpers::Error{}) << saved;
  EXPECT_EQ(saved, std::string(kHeader) +
                       wpaconf::NetworkBlock({"Joe\"s #1 Cafe", "pa\"ss #word1", 1}) +
                       wpaconf::NetworkBlock({"Old", "Old\"Secret #2", 0}) +
                       "\nnetwork={\n\tssid=\"Cafe\"\n\tpsk=\"CafeSecret4\" # was \"x\"\n}\n");
  EXPECT_THAT(
      log_.Matching("Station file: "),
      ElementsAre("warning: Station file: left out on saving: line 21: country not two "
                  "capital letters or 00",
                  "warning: Station file: left out on saving: line 7: not a field=value line",
                  "warning: Station file: left out on saving: line 23: network block not "
                  "closed",
                  "warning: Station file: rewritten on saving: line 11: only its ssid, psk and "
                  "priority kept: line 13: psk not 8 to 63 bytes between quotes without control "
                  "bytes, or 64 hex digits",
                  "warning: Station file: rewritten on saving: line 16: left out frequency"));
  for (const char* secret : {"Secret", "pa\"ss", "Germany"}) {
    EXPECT_FALSE(log_.Has(secret)) << secret;
  }

  KESTLE_REQUIRE_SUPPLICANT(tool);
  platform::ProcessRunner runner;
  const auto verdict = wpaconf::testing::JudgeFile(runner, *tool, station_);
  EXPECT_EQ(verdict.takes, true) << saved << verdict.output;
}

// The import's limit leaves room for what saves add: the largest file it takes is saved
// over twice and read back each time. A file past the unit's own limit (an earlier
// version's import) is not saved over: the save is refused and the file left as it was.
TEST_F(WifiTest, TheLargestImportedFileTakesTwoSaves) {
  const std::string usbFile = usbMount() + "/wpa_supplicant.conf";
  std::string stick;
  const std::string shortBlock = "network={\nssid=00\n}\n";
  while (stick.size() + shortBlock.size() <= wpaconf::kMaxImportedStationFileSize) {
    stick += shortBlock;
  }
  stick.insert(0, wpaconf::kMaxImportedStationFileSize - stick.size(), '\n');
  writeFile(usbFile, stick);
  auto w = make();
  events_.push_back({common::FileChangeEvent{usbFile, common::FileOp::Write}, {}});
  w->Update();
  ASSERT_EQ(helpers::ReadFile(station_, 1 << 20).value_or(""), stick);

  ASSERT_FALSE(
      w->SetWifiCredentials("\"#" + std::string(30, 's'), "\"#" + std::string(61, 'p'), false));
  ASSERT_FALSE(w->SetWifiCredentials("\"" + std::string(30, 's') + "#",
                                     "\"#" + std::string(61, 'q'), false));
  EXPECT_TRUE(w->CredentialsDefined());

  std::string big = stick;
  while (big.size() + shortBlock.size() <= wpaconf::kMaxStationFileSize) {
    big += shortBlock;
  }
  writeFile(station_, big);
  const helpers::Error err = w->SetWifiCredentials("New", "new-pass1", true);
  EXPECT_TRUE(helpers::Is(err, wpaconf::ErrStationFileTooLarge)) << err.Message();
  EXPECT_EQ(helpers::ReadFile(station_, 1 << 20).value_or(""), big);
  EXPECT_THAT(runner_.CallLines(), ElementsAre("wpa_cli -i wlan0 reconfigure"));
}

// A station file that cannot be read for want of permission holds networks all the same: a
// save is refused and leaves it as it was (run where the permission counts: as an
// unprivileged user).
TEST_F(WifiTest, AStationFileThatCannotBeReadIsNotSavedOver) {
  testsupport::TempDir open("kestle-open");
  ASSERT_EQ(::chmod(open.Path().c_str(), 0777), 0);
  const std::string station = open / "wpa_supplicant.conf";
  const std::string before = std::string(kHeader) + "\nnetwork={\n\tssid=\"Home\"\n}\n";
  writeFile(station, before);
  ASSERT_EQ(::chmod(station.c_str(), 0), 0);
  const std::string problem = testsupport::RunInChild([&]() -> std::string {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      return "could not drop privileges";
    }
    Options o;
    o.StationFile = station;
    o.Runner = &runner_;
    o.Clock = &clock_;
    o.Watcher = std::make_unique<FakeWatcher>(&events_);
    o.StartThreads = false;
    Wifi w(log_, pinger_, std::move(o));
    const helpers::Error err = w.SetWifiCredentials("New", "new-pass1", true);
    const std::string want =
        "reading existing wpa_supplicant file: open " + station + ": permission denied";
    return err.Message() == want ? "" : "got " + helpers::Quote(err.Message());
  });
  EXPECT_EQ(problem, "");
  ASSERT_EQ(::chmod(station.c_str(), 0600), 0);
  EXPECT_EQ(helpers::ReadFile(station, 1 << 20).value_or(""), before);
}

// A file whose size or time stamp changes between the import's two looks, 100 ms apart, is
// still being written: it is left for the event its writer's next change brings.
TEST_F(WifiTest, AStationFileStillBeingWrittenWaitsForItsNextEvent) {
  const std::string usbFile = usbMount() + "/wpa_supplicant.conf";
  const std::string part = "network={\n\tssid=\"a\"\n\tpsk=\"password1\"\n}\n";
  const std::string whole = part + "network={\n\tssid=\"b\"\n\tpsk=\"password2\"\n}\n";
  const struct {
    const char* name;
    std::function<void()> write;
    std::string want;
  } cases[] = {
      {"grows", [&] { writeFile(usbFile, whole); }, whole},
      {"rewritten at the same size",
       [&] {
         writeFile(usbFile, part);
         const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, usbFile.c_str(), times, 0), 0);
       },
       part},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(usbFile, part);
    writeFile(station_, "old");
    runner_.ClearCalls();
    log_.Clear();
    auto w = make();
    clock_.DuringNextSleep(c.write);
    events_.push_back({common::FileChangeEvent{usbFile, common::FileOp::Write}, {}});
    w->Update();
    EXPECT_EQ(helpers::ReadFile(station_, 1 << 20).value_or(""), "old");
    EXPECT_THAT(runner_.Calls(), IsEmpty());
    EXPECT_TRUE(
        log_.Has("info: USB station file still being written, left for its next change: \"" +
                 usbFile + "\""));

    events_.push_back({common::FileChangeEvent{usbFile, common::FileOp::Write}, {}});
    w->Update();
    EXPECT_EQ(helpers::ReadFile(station_, 1 << 20).value_or(""), c.want);
    EXPECT_THAT(runner_.CallLines(), ElementsAre("wpa_cli -i wlan0 reconfigure"));
  }
  for (const std::chrono::nanoseconds d : clock_.Sleeps()) {
    EXPECT_EQ(d, 100ms);
  }
  EXPECT_EQ(clock_.Sleeps().size(), 4u);
}

// Through the real watcher: a station file copied to the stick together with another file
// is taken.
TEST_F(WifiTest, AStationFileCopiedWithAnotherFileIsTaken) {
  const std::string mount = usbMount();
  const std::string text = "network={\n\tssid=\"usb\"\n\tpsk=\"password1\"\n}\n";
  writeFile(station_, "old");
  auto w = make(false, mount);
  writeFile(mount + "/wpa_supplicant.conf", text);
  writeFile(mount + "/notes.txt", "notes");
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (helpers::ReadFile(station_, 1 << 20).value_or("") != text) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "not taken";
    w->Update();
    clock_.Advance(10ms);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(runner_.CallLines().back(), "wpa_cli -i wlan0 reconfigure");
}

TEST(WifiThreads, CloseStopsTheThreadsInTheirWaits) {
  // The real clock: the scan thread waits 60 s and must be woken by Close.
  testsupport::TempDir dir;
  testsupport::FakeCommandRunner runner;
  RecordingLogger log;
  AnsweringPinger pinger;
  std::deque<common::FileWatchResult> events;
  Options o;
  o.StationFile = dir / "wpa_supplicant.conf";
  o.Runner = &runner;
  o.Watcher = std::make_unique<FakeWatcher>(&events);
  o.PollInterval = 1ms;
  answerLinkedAndAuthorized(runner);
  Wifi w(log, pinger, std::move(o));
  // The poll and the internet check run on their own.
  while (pinger.Runs() == 0 || w.CurrentStatus() != Status::Connected) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_FALSE(w.Close());
  const int runs = pinger.Runs();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(pinger.Runs(), runs);  // nothing runs after Close
  EXPECT_FALSE(w.Close());         // a second Close does nothing
}

}  // namespace
}  // namespace wifi
