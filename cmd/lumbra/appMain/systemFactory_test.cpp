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

#include "cmd/lumbra/appMain/appMain.hpp"
#include "cmd/lumbra/runtimeInterface.hpp"
#include "internal/logging/logging.hpp"
#include "internal/systemState/systemState.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace appMain {
namespace {

namespace fs = std::filesystem;

TEST(SystemFactory, RebootRequestRunsTheWholeRoadToStopping) {
  const testsupport::TempDir dir("lumbra_road");
  const fs::path root = dir.Path();
  fs::create_directories(root / "run");
  fs::create_directories(root / "mnt/user");
  fs::create_directories(root / "tmp/support");
  std::ofstream(root / "mnt/user/boxSerial.txt") << "KB0042\n";
  // No GPIO chips here: the buttons come from the key FIFO.
  ASSERT_EQ(::mkfifo((root / "run/buttons").c_str(), 0600), 0);
  std::ofstream(root / "mnt/user/lumbra_info") << "3";
  std::ofstream(root / "mnt/user/x.json")
      << R"({"Database": {"DBFileLocation": "/mnt/user/lumbra.sl3"}})";

  // The service manager's socket.
  const std::string socketPath = (root / "run/notify").string();
  const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  const testsupport::DeviceRootGuard deviceRoot(root.string());
  const testsupport::EnvGuard notifySocket("NOTIFY_SOCKET", socketPath);
  const testsupport::EnvGuard watchdogUsec("WATCHDOG_USEC", "10000000");

  // Real time: the Wi-Fi station's threads pace themselves by the clock, and a fake one
  // would let them spin. The road takes ten 10 ms main-loop passes.
  platform::SystemClock clock;
  logging::MemorySink out;
  logging::Logger log(out.sink(), clock);
  auto cfg = config::Config::New(
      config::Config::Options{log, (root / "tmp").string(), (root / "mnt/user/x.json").string()});
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
  platform::FakeCommandRunner runner;
  const systemState::SystemState marker;
  lumbra::RuntimeInterface runtime(runner, marker);
  SystemFactory factory(log, **cfg, runner, clock);
  platform::UiExecutor executor;

  runtime.Reboot();  // made during start-up: acted on once the main loop has polled ten times
  AppMain(Options{"v1.0.0", "abc", log, runtime, executor, clock}, factory);

  // The About page reads the board's versions at start-up; the only exit command is the
  // reboot, and it comes last but for the Wi-Fi station's link polls, which go on until the
  // teardown closes the station.
  auto lines = runner.CallLines();
  std::erase_if(lines, [](const std::string& l) { return l.starts_with("iw "); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "reboot");
  EXPECT_EQ(std::ranges::count(lines, std::string("reboot")), 1);
  // The menu's start-up switched the station to the stored setting (off by default).
  EXPECT_EQ(std::ranges::count(lines, std::string("systemctl stop wpa_supplicant")), 1);
  EXPECT_FALSE(fs::exists(root / "mnt/user/lumbra_info"));
  // The settings and readings live in the database file under the device root.
  EXPECT_TRUE(fs::exists(root / "mnt/user/lumbra.sl3"));
  EXPECT_TRUE(out.Contains("msg=  Box Serial Number KB0042, SOM Serial Number "));
  EXPECT_TRUE(out.Contains("msg=Exiting/Rebooting application"));
  EXPECT_TRUE(out.Contains("msg=Zov Application terminating."));
  EXPECT_TRUE(out.Contains("msg=Disable watchdog"));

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

}  // namespace
}  // namespace appMain
