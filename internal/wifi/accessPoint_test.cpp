/*
 * Tests Wifi's hot-spot start and stop against a FakeCommandRunner, a FakeClock and a
 * RecordingLogger. A temporary directory serves as the support folder and device root. The tests
 * check the written file and its mode, the order of commands, the status, and exact log lines.
 * Values are validated before anything is written or run, and a failing command ends the sequence
 * at that point.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "internal/platform/clock.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/testsupport/recordingLogger.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "internal/wifi/wifi.hpp"
#include "internal/wifi/wpaconf/credentials.hpp"
#include "vorrel/helpers/files.hpp"
#include "vorrel/helpers/text.hpp"

namespace wifi {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using testsupport::RecordingLogger;

// SilentPinger and NoEvents do nothing; they only satisfy Wifi's constructor.
class SilentPinger final : public Pinger {
 public:
  PingRun Run(const PingSettings&, std::stop_token) override { return {}; }
};

class NoEvents final : public USBWatcher {
 public:
  common::FileWatchResult CheckFileWatcherEvent(
      std::shared_ptr<common::FileWatcherState>&) override {
    return {};
  }
  helpers::Error Close() override { return {}; }
};

constexpr std::string_view kIP = "192.168.65.1";
constexpr std::string_view kMask = "255.255.255.0";

class AccessPointTest : public ::testing::Test {
 protected:
  // StartThreads is false, so only the calls a test makes reach the runner. The fake clock's time
  // moves only through the settle waits.
  std::unique_ptr<Wifi> make(std::string supportDir) {
    Options o;
    o.StationFile = dir_ / "wpa_supplicant.conf";
    o.SupportDirectory = std::move(supportDir);
    o.Runner = &runner_;
    o.Clock = &clock_;
    o.Watcher = std::make_unique<NoEvents>();
    o.StartThreads = false;
    return std::make_unique<Wifi>(log_, pinger_, std::move(o));
  }
  std::unique_ptr<Wifi> make() { return make(dir_.Path()); }

  bool logHas(std::string_view line) const {
    for (const std::string& l : log_.Lines()) {
      if (l == line) {
        return true;
      }
    }
    return false;
  }

  testsupport::TempDir dir_;
  testsupport::DeviceRootGuard root_{dir_.Path()};
  // Where the hot-spot file lands when the support folder is dir_.
  std::string apFile_ = dir_ / "wpa_supplicant.ap";
  testsupport::FakeCommandRunner runner_;
  testsupport::FakeClock clock_;
  RecordingLogger log_;
  SilentPinger pinger_;
};

TEST_F(AccessPointTest, StartWritesTheFileAndRunsTheCommandsInOrder) {
  // The output contains a line shaped like a log line, to check that it is logged quoted.
  runner_.On({"wpa_supplicant"},
             platform::CommandResult{"Successfully initialized\nlevel=error msg=FORGED", 0, {}});
  auto w = make();
  const platform::SteadyTime before = clock_.Steady();
  // The shortest values taken.
  ASSERT_FALSE(w->EnableAccessPoint("abc", "12345678", kIP, kMask));

  // The read is capped at 1 << 20 bytes. A failed read gives "", which fails the comparison.
  EXPECT_EQ(helpers::ReadFile(apFile_, 1 << 20).value_or(""),
            "ctrl_interface=/var/run/wpa_supplicant\nctrl_interface_group=0\nupdate_config=1\n"
            "network={\n\twps_disabled=1\n\tmode=2\n\tssid=\"abc\"\n\tpsk=\"12345678\"\n"
            "\tkey_mgmt=WPA-PSK\n\tfrequency=2437\n}\n");
  struct stat st {};
  ASSERT_EQ(::lstat(apFile_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // Only the owner can read or write the file, since it holds the passphrase.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_THAT(runner_.CallLines(),
              ElementsAre("systemctl stop wpa_supplicant",
                          "ifconfig wlan0 192.168.65.1 netmask 255.255.255.0",
                          "wpa_supplicant -B -i wlan0 -c " + apFile_ + " -D nl80211"));
  for (const auto& c : runner_.Calls()) {
    // A call recorded as started would have been left running, not waited for.
    EXPECT_FALSE(c.started) << c.argv[0] << " must be waited for";
  }
  EXPECT_EQ(w->CurrentStatus(), Status::APMode);
  // Exactly one 1s settle wait, between ifconfig and wpa_supplicant, on the object's clock.
  EXPECT_EQ(clock_.Steady() - before, 1s);  // the wait is on the object's clock

  EXPECT_TRUE(
      logHas("info: Setting WiFi wpa supplicant to 192.168.65.1 255.255.255.0, file: " + apFile_));
  EXPECT_TRUE(logHas("info: systemctl: stop wpa_supplicant: <nil>"));
  EXPECT_TRUE(logHas("info: WiFi_cmd: ifconfig wlan0 192.168.65.1 netmask 255.255.255.0 <nil>"));
  // The tool's output is quoted: a line it prints cannot pass for a line of ours.
  EXPECT_TRUE(logHas("info: \"Successfully initialized\\nlevel=error msg=FORGED\""));
  EXPECT_TRUE(logHas("info: wpa_supplicant process start: <nil>"));
}

TEST_F(AccessPointTest, ALinkAtTheFileIsReplacedNotFollowed) {
  const std::string victim = dir_ / "victim";
  { std::ofstream(victim) << "keep"; }
  // A link at the file's path pointing elsewhere. The write must replace the link, leaving
  // victim's "keep" untouched.
  std::filesystem::create_symlink(victim, apFile_);
  auto w = make();
  ASSERT_FALSE(w->EnableAccessPoint("Kestle 1", "password", kIP, kMask));
  EXPECT_EQ(helpers::ReadFile(victim, 1 << 20).value_or(""), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(apFile_));
  EXPECT_THAT(helpers::ReadFile(apFile_, 1 << 20).value_or(""), HasSubstr("ssid=\"Kestle 1\""));
}

// Values refused before anything is written or run.
TEST_F(AccessPointTest, RefusalsWriteAndRunNothing) {
  struct Case {
    std::string ssid, passphrase, ip, mask;
    helpers::Error want;
  };
  const helpers::Error creds = ErrInvalidHotspotCredentials;
  const helpers::Error addr = ErrInvalidHotspotAddress;
  const helpers::Error netmask = ErrInvalidHotspotNetmask;
  const std::vector<Case> cases{
      {"ab", "12345678", "192.168.65.1", "255.255.255.0", creds},
      {"abc", "1234567", "192.168.65.1", "255.255.255.0", creds},
      {"", "", "192.168.65.1", "255.255.255.0", creds},
      // Characters that would break the file's quoted fields.
      {"ab\nc", "12345678", "192.168.65.1", "255.255.255.0", wpaconf::ErrInvalidSSIDCharacter},
      {"abc", "1234567\x01", "192.168.65.1", "255.255.255.0", wpaconf::ErrInvalidPasswordCharacter},
      // Addresses: only four decimal numbers of 0 to 255.
      {"abc", "12345678", "", "255.255.255.0", addr},
      {"abc", "12345678", "192.168.65", "255.255.255.0", addr},
      {"abc", "12345678", "192.168.65.256", "255.255.255.0", addr},
      {"abc", "12345678", "192.168.065.1", "255.255.255.0", addr},
      {"abc", "12345678", " 192.168.65.1", "255.255.255.0", addr},
      {"abc", "12345678", "192.168.65.1 up", "255.255.255.0", addr},
      {"abc", "12345678", "-a", "255.255.255.0", addr},
      {"abc", "12345678", "0x7f.1", "255.255.255.0", addr},
      {"abc", "12345678", "::1", "255.255.255.0", addr},
      {"abc", "12345678", std::string("192.168.65.1\0x", 14), "255.255.255.0", addr},
      // Netmasks: a run of ones from the top, then zeros.
      {"abc", "12345678", "192.168.65.1", "255.0.255.0", netmask},
      {"abc", "12345678", "192.168.65.1", "0.255.255.255", netmask},
      {"abc", "12345678", "192.168.65.1", "0.0.0.0", netmask},
      {"abc", "12345678", "192.168.65.1", "255.255.255", netmask},
      {"abc", "12345678", "192.168.65.1", "24", netmask},
      {"abc", "12345678", "192.168.65.1", "down", netmask},
  };
  auto w = make();
  for (const Case& c : cases) {
    const helpers::Error err = w->EnableAccessPoint(c.ssid, c.passphrase, c.ip, c.mask);
    EXPECT_TRUE(helpers::Is(err, c.want)) << helpers::Quote(c.ssid) << " " << helpers::Quote(c.ip)
                                          << " " << helpers::Quote(c.mask) << ": " << err.Message();
  }
  // Every case fails before the file or any command, so the status is never set to APMode.
  EXPECT_THAT(runner_.Calls(), IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(apFile_));
  EXPECT_EQ(w->CurrentStatus(), Status::Disconnected);

  // The texts: the credentials' as it stands, the others naming the value.
  EXPECT_EQ(w->EnableAccessPoint("ab", "12345678", kIP, kMask).Message(),
            "invalid SSID or password for the Hot-Spot");
  // The trailing newline appears escaped inside the quotes, so the message stays on one line.
  EXPECT_EQ(w->EnableAccessPoint("abc", "12345678", "1.2.3.4\n", kMask).Message(),
            "invalid IP address for the Hot-Spot: \"1.2.3.4\\n\"");
  EXPECT_EQ(w->EnableAccessPoint("abc", "12345678", kIP, "255.0.255.0").Message(),
            "invalid netmask for the Hot-Spot: \"255.0.255.0\"");
}

TEST_F(AccessPointTest, EveryContiguousMaskIsTaken) {
  auto w = make();
  for (const char* mask : {"128.0.0.0", "255.255.0.0", "255.255.255.252", "255.255.255.255"}) {
    EXPECT_FALSE(w->EnableAccessPoint("abc", "12345678", "10.0.0.1", mask)) << mask;
  }
}

TEST_F(AccessPointTest, WithoutASupportFolderNothingStarts) {
  // An empty support folder joins to the bare file name, which is the path the error line shows.
  auto w = make("");
  const helpers::Error err = w->EnableAccessPoint("abc", "12345678", kIP, kMask);
  EXPECT_TRUE(helpers::Is(err, ErrNoSupportDirectory)) << err.Message();
  EXPECT_THAT(runner_.Calls(), IsEmpty());
  EXPECT_EQ(w->CurrentStatus(), Status::Disconnected);
  EXPECT_TRUE(
      logHas("error: Error creating wpa AP file: wpa_supplicant.ap err = "
             "no support folder for the hot-spot file"));
}

TEST_F(AccessPointTest, AFileThatCannotBeWrittenStopsTheStart) {
  // The folder does not exist, so writing fails and the log names the full path.
  auto w = make(dir_ / "missing");
  const helpers::Error err = w->EnableAccessPoint("abc", "12345678", kIP, kMask);
  ASSERT_TRUE(err);
  EXPECT_THAT(runner_.Calls(), IsEmpty());
  EXPECT_EQ(w->CurrentStatus(), Status::Disconnected);
  EXPECT_THAT(log_.Lines(), Contains(StartsWith("error: Error creating wpa AP file: " +
                                                (dir_ / "missing/wpa_supplicant.ap") + " err = ")));
}

// A failing command ends the start there; the status stays "ap-mode".
TEST_F(AccessPointTest, AFailingCommandEndsTheStart) {
  struct Case {
    std::string program;
    std::string prefix;
    std::vector<std::string> lines;
  };
  const std::string wpa = "wpa_supplicant -B -i wlan0 -c " + apFile_ + " -D nl80211";
  const std::vector<Case> cases{
      {"systemctl", "stopping wpa_supplicant service: ", {"systemctl stop wpa_supplicant"}},
      {"ifconfig",
       "ifconfig for AP: ",
       {"systemctl stop wpa_supplicant", "ifconfig wlan0 192.168.65.1 netmask 255.255.255.0"}},
      {"wpa_supplicant",
       "starting wpa as ap: ",
       {"systemctl stop wpa_supplicant", "ifconfig wlan0 192.168.65.1 netmask 255.255.255.0", wpa}},
  };
  // Each case makes one more program fail. The success result re-registered at the end lets the
  // next case get further.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    runner_.ClearCalls();
    runner_.On({c.program}, testsupport::ExitWith(1, "cannot do that"));
    auto w = make();
    const helpers::Error err = w->EnableAccessPoint("abc", "12345678", kIP, kMask);
    EXPECT_EQ(err.Message(), c.prefix + "exit status 1");
    EXPECT_EQ(runner_.CallLines(), c.lines);
    // SetStatus runs before the first command, so a failing command leaves APMode.
    EXPECT_EQ(w->CurrentStatus(), Status::APMode);
    runner_.On({c.program}, platform::CommandResult{"", 0, {}});
  }
  EXPECT_TRUE(logHas("warning: Command to stop wpa failed/: exit status 1"));
  EXPECT_TRUE(
      logHas("warning: Command to set wlan0 IP to 192.168.65.1 255.255.255.0 failed/: "
             "exit status 1"));
  // What wpa_supplicant wrote is logged when it fails too.
  EXPECT_TRUE(logHas("info: \"cannot do that\""));
  EXPECT_TRUE(logHas("info: wpa_supplicant process start: exit status 1"));
}

TEST_F(AccessPointTest, StopGoesBackToTheStationService) {
  auto w = make();
  // Set by hand so the test can see DisableAccessPoint move the status to Disconnected.
  w->SetStatus(Status::APMode);
  const platform::SteadyTime before = clock_.Steady();
  ASSERT_FALSE(w->DisableAccessPoint());
  EXPECT_THAT(runner_.CallLines(),
              ElementsAre("wpa_cli terminate", "systemctl restart wpa_supplicant"));
  EXPECT_EQ(w->CurrentStatus(), Status::Disconnected);
  // The 1s settle wait sits between terminate and restart.
  EXPECT_EQ(clock_.Steady() - before, 1s);
  EXPECT_TRUE(logHas("info: systemctl: restart wpa_supplicant: <nil>"));
}

TEST_F(AccessPointTest, AFailedStopLeavesTheStatus) {
  {
    runner_.On({"wpa_cli"}, testsupport::ExitWith(255));
    auto w = make();
    w->SetStatus(Status::APMode);
    const helpers::Error err = w->DisableAccessPoint();
    EXPECT_EQ(err.Message(), "terminating wpa_process: exit status 255");
    // After wpa_cli fails, the function returns at once: no wait and no restart.
    EXPECT_THAT(runner_.CallLines(), ElementsAre("wpa_cli terminate"));
    EXPECT_EQ(w->CurrentStatus(), Status::APMode);
  }
  runner_.On({"wpa_cli"}, platform::CommandResult{"", 0, {}});
  runner_.On({"systemctl", "restart"}, testsupport::ExitWith(1));
  runner_.ClearCalls();
  auto w = make();
  w->SetStatus(Status::APMode);
  const helpers::Error err = w->DisableAccessPoint();
  EXPECT_EQ(err.Message(), "stopping wpa_supplicant service: exit status 1");
  EXPECT_THAT(runner_.CallLines(),
              ElementsAre("wpa_cli terminate", "systemctl restart wpa_supplicant"));
  // The status changes only after the restart succeeds.
  EXPECT_EQ(w->CurrentStatus(), Status::APMode);
  EXPECT_TRUE(logHas("warning: Command to restart wpa failed/: exit status 1"));
}

}  // namespace
}  // namespace wifi
