// webserver_pagehost: the set-up web server with the real Wi-Fi object, serving the set-up
// pages from the embedded support files, for the browser test.
//
//   webserver_pagehost <device root> <support dir> <port file>
//
// The support files are unpacked into <support dir> as the application does it (the pages
// land in <support dir>/support/web). The Wi-Fi tools are played by a scripted runner that
// sees a few networks; the station file is <device root>/etc/wpa_supplicant.conf. The server
// listens on a free port of the loopback address, written (decimal, with a line break) to
// <port file> once it listens.
//
// Standard output carries one line per event the test checks, written whole:
//   timezone set: <name>        the time-zone control was asked to set <name>
//   setting <key>=<value>       a user setting was written
//   credentials changed         the display was told of new credentials
//   close dialog: <id>          the display was asked to close a dialog
//   reset                       the hot-spot reset ran (it stops the server, as net comms
//   reset done: <error|ok>      does), and how the stop ended
//   ok: <command>               a command from standard input was taken
// Standard input takes commands, one a line: "scan ok" (the networks), "scan none" (no
// network), "scan error" (the scan tool fails), "scan error quoted" (it cannot start, and
// its error text holds double quotes). End of input, SIGTERM or SIGINT stop the
// server and end the program (status 0; 2 for bad arguments, 1 when it cannot start).
//
// Threads: the main thread reads the commands and runs the main-loop step every 100 ms; the
// server's serving thread writes the port file, and its request and turn-off threads call
// the fakes, which guard their state themselves.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmd/lumbra/support/supportFiles.hpp"
#include "internal/home/home.hpp"
#include "internal/logging/logging.hpp"
#include "internal/netcomms/webserver/webserver.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/wifi/wifi.hpp"

namespace {

// One line per event on standard output, whole and flushed.
class Events {
 public:
  void Say(std::string_view line) {
    std::lock_guard lock(m_);
    std::cout << line << '\n' << std::flush;
  }

 private:
  std::mutex m_;
};

Events events;

// What the scanned air holds: the tools' own output, bytes escaped as wpa_cli prints them.
constexpr std::string_view kIwDev =
    "phy#0\n\tInterface wlan0\n\t\tifindex 3\n\t\twdev 0x1\n\t\taddr 02:00:00:4b:00:01\n"
    "\t\ttype AP\n";
constexpr std::string_view kScanHeader = "bssid / frequency / signal level / flags / ssid\n";
constexpr std::string_view kScanNetworks =
    "02:4b:53:00:00:01\t2437\t-48\t[WPA2-PSK-CCMP][ESS]\tKestle Lab\n"
    "02:4b:53:00:00:02\t2412\t-61\t[WPA2-PSK-CCMP][ESS]\tWorkshop 2.4G\n"
    "02:4b:53:00:00:03\t5180\t-70\t[WPA2-PSK-CCMP][ESS]\tCaf\\xc3\\xa9 Guest\n"
    "02:4b:53:00:00:06\t2412\t-74\t[WPA2-PSK-CCMP][ESS]\t<b>Bold</b> & Co\n"
    "02:4b:53:00:00:04\t2462\t-79\t[WPA2-PSK-CCMP][ESS]\tCaf\\xc3\\xa9 Guest\n"
    "02:4b:53:00:00:05\t2462\t-88\t[WPA2-PSK-CCMP][ESS]\tWarehouse\n";

// Failing: the tool ends with status 255. Quoting: it cannot start, with an error text
// that holds double quotes (the server answers that text as it is).
enum class Air { Networks, Empty, Failing, Quoting };

// The Wi-Fi tools: "iw dev" and "wpa_cli scan_results" answer from the chosen air; every
// other call succeeds with no output.
class ScriptedAir {
 public:
  explicit ScriptedAir(testsupport::FakeCommandRunner& runner) {
    runner.On({"iw"}, [](const std::vector<std::string>& argv) {
      if (argv.size() == 2 && argv[1] == "dev") {
        return platform::CommandResult{std::string(kIwDev), 0, {}};
      }
      return testsupport::ExitWith(0);
    });
    runner.On({"wpa_cli"}, [this](const std::vector<std::string>& argv) {
      if (argv.empty() || argv.back() != "scan_results") {
        return testsupport::ExitWith(0, "OK\n");
      }
      switch (air_.load()) {
        case Air::Networks:
          return platform::CommandResult{
              std::string(kScanHeader) + std::string(kScanNetworks), 0, {}};
        case Air::Empty:
          return platform::CommandResult{std::string(kScanHeader), 0, {}};
        case Air::Quoting:
          return platform::CommandResult{
              "", -1, helpers::Errorf("starting wpa_cli: control socket \"wlan0\" busy")};
        case Air::Failing:
          break;
      }
      return testsupport::ExitWith(
          255, "Failed to connect to non-global ctrl_ifname: wlan0  error: No such file\n");
    });
  }
  void Set(Air air) { air_.store(air); }

 private:
  std::atomic<Air> air_{Air::Networks};
};

// The echo client is never used: the Wi-Fi object's threads are not started.
class NoPinger final : public wifi::Pinger {
 public:
  wifi::PingRun Run(const wifi::PingSettings&, std::stop_token) override {
    return {{}, helpers::Errorf("no pings in the page host")};
  }
};

// No USB stick is ever plugged in.
class NoWatcher final : public wifi::USBWatcher {
 public:
  common::FileWatchResult CheckFileWatcherEvent(
      std::shared_ptr<common::FileWatcherState>&) override {
    return {};
  }
  helpers::Error Close() override { return {}; }
};

class WifiAdapter final : public webserver::wifier {
 public:
  explicit WifiAdapter(wifi::Wifi& wifi) : wifi_(wifi) {}
  helpers::Result<std::vector<std::string>> SSIDList() override { return wifi_.SSIDList(); }
  helpers::Error SetWifiCredentials(const std::string& ssid, const std::string& passphrase,
                                    bool reconfigure) override {
    return wifi_.SetWifiCredentials(ssid, passphrase, reconfigure);
  }

 private:
  wifi::Wifi& wifi_;
};

class Config final : public webserver::configer {
 public:
  Config(int port, std::string supportDir) : port_(port), supportDir_(std::move(supportDir)) {}
  tpconfig::NetworkConfig NetworkSettings() override {
    tpconfig::NetworkConfig n;
    n.WebServerPortNum = port_;
    return n;
  }
  helpers::Error SetUserConfigStr(const std::string& key, const std::string& value) override {
    events.Say("setting " + key + "=" + value);
    return {};
  }
  tpconfig::SupportConfig SupportSettings() override { return {supportDir_}; }

 private:
  int port_;
  std::string supportDir_;
};

// Net comms: a reset stops the server, as the real one does among other things.
class Networker final : public webserver::networker {
 public:
  void SetServer(webserver::WebServer* server) { server_.store(server); }
  std::pair<std::string, helpers::Error> ResetAllAccessPtServices() override {
    events.Say("reset");
    helpers::Error err;
    if (webserver::WebServer* s = server_.load()) {
      err = s->Stop();
    }
    events.Say(std::string("reset done: ") + (err ? err.Message() : std::string("ok")));
    return {"", err};
  }

 private:
  std::atomic<webserver::WebServer*> server_{nullptr};
};

class Timezone final : public webserver::timezone {
 public:
  std::vector<std::string> TimezoneNames() override {
    return {"UTC",        "Europe/London",    "Europe/Berlin",    "America/New_York",
            "Asia/Tokyo", "Australia/Sydney", "Pacific/Auckland", "Asia/Kolkata"};
  }
  helpers::Error SetTimezone(const std::string& name) override {
    events.Say("timezone set: " + name);
    return {};
  }
};

class Display final : public webserver::Displayer {
 public:
  void CloseConfirmDialog(const std::string& id) override { events.Say("close dialog: " + id); }
  void WifiCredentialsChanged() override { events.Say("credentials changed"); }
};

// Written beside the target and renamed, so a reader never sees half a number.
bool writePortFile(const std::string& path, int port) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << port << '\n';
    if (!out.flush()) {
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

// Takes one command line; false for an unknown one.
bool command(std::string_view line, ScriptedAir& air) {
  if (line == "scan ok") {
    air.Set(Air::Networks);
  } else if (line == "scan none") {
    air.Set(Air::Empty);
  } else if (line == "scan error") {
    air.Set(Air::Failing);
  } else if (line == "scan error quoted") {
    air.Set(Air::Quoting);
  } else {
    return false;
  }
  return true;
}

int run(const std::string& root, const std::string& supportDir, const std::string& portFile) {
  // Blocked before any thread starts, so every thread inherits the mask and the signals
  // reach only the descriptor below.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGINT);
  if (::pthread_sigmask(SIG_BLOCK, &mask, nullptr) != 0) {
    std::cerr << "pagehost: blocking signals failed\n";
    return 1;
  }
  const int sigFd = ::signalfd(-1, &mask, SFD_CLOEXEC);
  if (sigFd < 0) {
    std::cerr << "pagehost: signalfd: " << std::strerror(errno) << '\n';
    return 1;
  }

  logging::Logger logger;
  logger.SetLevel(logging::LogLevel::DEBUG);

  std::error_code ec;
  std::filesystem::create_directories(root + "/etc", ec);
  if (ec) {
    std::cerr << "pagehost: making " << root << "/etc: " << ec.message() << '\n';
    return 1;
  }
  home::Home support(home::FilesOf(supportfiles::Files()), logger, supportDir);
  if (auto err = support.Setup()) {
    std::cerr << "pagehost: unpacking the support files: " << err.Message() << '\n';
    return 1;
  }

  testsupport::FakeCommandRunner runner;
  ScriptedAir air(runner);
  NoPinger pinger;
  wifi::Options opts;
  opts.StationFile = root + "/etc/wpa_supplicant.conf";
  opts.USBMount = root + "/mnt/usbmount";
  opts.Runner = &runner;
  opts.Watcher = std::make_unique<NoWatcher>();
  opts.StartThreads = false;
  wifi::Wifi wifi(logger, pinger, std::move(opts));
  WifiAdapter wifier(wifi);

  // Port 0: the server takes a free one and tells it once it listens.
  Config config(0, supportDir + "/support");
  Networker net;
  Timezone tz;
  Display display;

  webserver::Options options;
  options.Host = "127.0.0.1";
  options.Listening = [&portFile](int port) {
    if (!writePortFile(portFile, port)) {
      std::cerr << "pagehost: writing " << portFile << " failed\n";
    }
  };
  std::unique_ptr<webserver::WebServer> server =
      webserver::New(logger, config, wifier, net, tz, std::move(options));
  net.SetServer(server.get());
  server->RegisterToWebServer(&display);
  server->Start();

  std::string pending;
  for (;;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sigFd, POLLIN, 0}};
    const int n = ::poll(fds, 2, 100);
    if (n < 0 && errno != EINTR) {
      std::cerr << "pagehost: poll: " << std::strerror(errno) << '\n';
      break;
    }
    server->Update();
    if (n <= 0) {
      continue;
    }
    if (fds[1].revents != 0) {
      break;  // SIGTERM or SIGINT
    }
    if (fds[0].revents == 0) {
      continue;
    }
    char buf[256];
    const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
    if (got <= 0) {
      break;  // end of input (or an error reading it)
    }
    pending.append(buf, static_cast<std::size_t>(got));
    for (std::size_t eol = pending.find('\n'); eol != std::string::npos; eol = pending.find('\n')) {
      const std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      events.Say((command(line, air) ? "ok: " : "unknown command: ") + line);
    }
  }

  if (auto err = server->Stop()) {
    std::cerr << "pagehost: stopping the server: " << err.Message() << '\n';
  }
  server.reset();
  (void)wifi.Close();
  ::close(sigFd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: webserver_pagehost <device root> <support dir> <port file>\n";
    return 2;
  }
  return run(argv[1], argv[2], argv[3]);
}
