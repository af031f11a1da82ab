// The whole road with the application's own factory: start-up with readiness, the main loop,
// a reboot request acted on at the tenth poll, and the teardown ending with "STOPPING=1".
#include "cmd/lumbra/appMain/systemFactory.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <utility>

#include "cmd/lumbra/appMain/appMain.hpp"
#include "cmd/lumbra/runtimeInterface.hpp"
#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/logging/logging.hpp"
#include "internal/systemState/systemState.hpp"
#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace appMain {

namespace keys = tpconfig::keys;

namespace {

namespace fs = std::filesystem;

// A start-up under a device root: the serial number, the key FIFO, the clean-exit marker and
// a configuration that keeps the database under the root. Real time: the Wi-Fi station's
// threads pace themselves by the clock, and a fake one would let them spin.
class SystemFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "run");
    fs::create_directories(root_ / "mnt/user");
    fs::create_directories(root_ / "tmp/support");
    std::ofstream(root_ / "mnt/user/boxSerial.txt") << "KB0042\n";
    // No GPIO chips here: the buttons come from the key FIFO.
    ASSERT_EQ(::mkfifo((root_ / "run/buttons").c_str(), 0600), 0);
    std::ofstream(root_ / "mnt/user/lumbra_info") << "3";
    std::ofstream(root_ / "mnt/user/x.json")
        << R"({"Database": {"DBFileLocation": "/mnt/user/lumbra.sl3"}})";
    auto cfg = config::Config::New(config::Config::Options{log_, (root_ / "tmp").string(),
                                                           (root_ / "mnt/user/x.json").string()});
    ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
    cfg_ = std::move(*cfg);
  }

  const testsupport::TempDir dir_{"lumbra_road"};
  const fs::path root_ = dir_.Path();
  const testsupport::DeviceRootGuard deviceRoot_{root_.string()};
  platform::SystemClock clock_;
  testsupport::MemorySink out_;
  logging::Logger log_{out_.sink(), clock_};
  std::unique_ptr<config::Config> cfg_;
  testsupport::FakeCommandRunner runner_;
};

TEST_F(SystemFactoryTest, RebootRequestRunsTheWholeRoadToStopping) {
  // The service manager's socket.
  const std::string socketPath = (root_ / "run/notify").string();
  const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const testsupport::EnvGuard notifySocket("NOTIFY_SOCKET", socketPath);
  const testsupport::EnvGuard watchdogUsec("WATCHDOG_USEC", "10000000");

  const systemState::SystemState marker;
  lumbra::RuntimeInterface runtime(runner_, marker);
  SystemFactory factory(log_, *cfg_, runner_, clock_);
  platform::UiExecutor executor;

  // The road takes ten 10 ms main-loop passes.
  runtime.Reboot();  // made during start-up: acted on once the main loop has polled ten times
  AppMain(Options{"v1.0.0", "abc", log_, runtime, executor, clock_}, factory);

  // The About page reads the board's versions at start-up; the only exit command is the
  // reboot, and it comes last but for the Wi-Fi station's link polls, which go on until the
  // teardown closes the station.
  auto lines = runner_.CallLines();
  std::erase_if(lines, [](const std::string& l) { return l.starts_with("iw "); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "reboot");
  EXPECT_EQ(std::ranges::count(lines, std::string("reboot")), 1);
  // The menu's start-up switched the station to the stored setting (off by default).
  EXPECT_EQ(std::ranges::count(lines, std::string("systemctl stop wpa_supplicant")), 1);
  EXPECT_FALSE(fs::exists(root_ / "mnt/user/lumbra_info"));
  // The settings and readings live in the database file under the device root.
  EXPECT_TRUE(fs::exists(root_ / "mnt/user/lumbra.sl3"));
  EXPECT_TRUE(out_.Contains("msg=  Box Serial Number KB0042, SOM Serial Number "));
  EXPECT_TRUE(out_.Contains("msg=Exiting/Rebooting application"));
  EXPECT_TRUE(out_.Contains("msg=Zov Application terminating."));
  EXPECT_TRUE(out_.Contains("msg=Disable watchdog"));

  std::vector<std::string> notices;
  char buf[256];
  ssize_t n;
  while ((n = ::recv(sock, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
    notices.emplace_back(buf, static_cast<std::size_t>(n));
  }
  ::close(sock);
  ASSERT_GE(notices.size(), 2u);
  EXPECT_EQ(notices.front(), "READY=1");
  EXPECT_EQ(notices.back(), "STOPPING=1");
}

// A setting written while the other components start, before the display's InitsComplete,
// still reaches the display: it listens from the moment it is built, once.
TEST_F(SystemFactoryTest, TheDisplayHearsSettingChangesFromTheStart) {
  const systemState::SystemState marker;
  lumbra::RuntimeInterface runtime(runner_, marker);
  SystemFactory factory(log_, *cfg_, runner_, clock_);
  platform::UiExecutor executor;  // no UI thread yet: every call waits in the queue
  const testsupport::EnvGuard watchdogUsec("WATCHDOG_USEC", "10000000");  // else FATAL

  // Built in the application's order; destroyed in the reverse one.
  Built built = Build(factory, Options{"v1.0.0", "abc", log_, runtime, executor, clock_});
  ASSERT_FALSE(built.storage->Init());
  ASSERT_FALSE(built.display->Init());

  const auto writeElsewhere = [&](const std::string& value) {
    std::thread([&] { EXPECT_FALSE(cfg_->SetUserConfigStr(keys::kUnitsGas, value)); }).join();
  };
  writeElsewhere("ppb");
  built.display->InitsComplete();
  executor.BindToCurrentThread();
  EXPECT_EQ(executor.Drain(), 1U) << "the change made before InitsComplete";
  writeElsewhere("ppm");
  EXPECT_EQ(executor.Drain(), 1U) << "one notice per change";

  for (Component* c : {built.config.get(), built.sensor.get(), built.netComms.get(),
                       built.usb.get(), built.dataControl.get(), built.upgrade.get(),
                       built.wifi.get(), built.uart.get(), built.sound.get(), built.menu.get(),
                       built.lcd.get(), static_cast<Component*>(built.storage.get()),
                       built.pwm.get(), built.powerSupply.get(), built.fuelGauge.get()}) {
    (void)c->Close();
  }
}

}  // namespace
}  // namespace appMain
