/*
 * Tests NetComms against fakes that all append to one shared, mutex-guarded event list, so each
 * test can check the exact order of Wi-Fi, systemctl, log, web-server and configuration actions
 * across objects and threads. The fixture's factory counts how often the web server is built and
 * checks what it is built with. ready() returns a net comms whose InitsComplete has run, with its
 * events cleared. The tests cover the reset's step order and its first-failure report, behaviour
 * before InitsComplete, the display hand-over, the DHCP commands, two resets at once, and
 * destruction while a turn-off thread resets.
 */
#include "internal/netcomms/netcomms.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace netcomms {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the fakes did, in order, from any thread.
class Events {
 public:
  void Add(std::string e) {
    std::lock_guard lock(m_);
    events_.push_back(std::move(e));
  }
  // Returns a copy taken under the lock, so the caller can compare it while other threads keep
  // adding.
  std::vector<std::string> All() const {
    std::lock_guard lock(m_);
    return events_;
  }
  void Clear() {
    std::lock_guard lock(m_);
    events_.clear();
  }

 private:
  // mutable so that the const All can lock it.
  mutable std::mutex m_;
  std::vector<std::string> events_;
};

class RecordingLogger final : public dbg::Logger {
 public:
  explicit RecordingLogger(Events& events) : events_(events) {}
  // Every severity is enabled, so every message reaches Write and shows up as an event.
  bool Enabled(dbg::Severity) const override { return true; }

 protected:
  char FirstEnabledLetter(std::string_view) const override { return 0; }
  void Write(dbg::Severity s, std::string_view msg) override {
    // Events take the form "<severity>: <message>", for example "info: Initialising netcomms
    // Package", which is the form the expected lists use.
    events_.Add(std::string(dbg::String(s)) + ": " + std::string(msg));
  }
  // Aborts the process instead of returning, as [[noreturn]] requires.
  [[noreturn]] void Terminate(dbg::Severity, std::string_view) override { std::abort(); }

 private:
  Events& events_;
};

class FakeConfig final : public configer {
 public:
  explicit FakeConfig(Events& events) : events_(events) {}
  tpconfig::NetworkConfig NetworkSettings() override { return {}; }
  tpconfig::SupportConfig SupportSettings() override { return {}; }
  // Records "config <key> <value>", for example "config tWifiAccessPoint Off", the last event of
  // every reset.
  helpers::Error SetUserConfigStr(const std::string& key, const std::string& value) override {
    events_.Add("config " + key + " " + value);
    // onSet runs at the reset's last step; TwoResetsAtOnceDoNotInterleave uses it to count a reset
    // as leaving.
    if (onSet) {
      onSet();
    }
    // Fails on purpose: a reset with no other failure must still report an empty label and an
    // empty error, so this result must not reach the report.
    return helpers::Error::New("not examined");
  }
  std::function<void()> onSet;

 private:
  Events& events_;
};

class FakeWifi final : public wifier {
 public:
  explicit FakeWifi(Events& events) : events_(events) {}
  helpers::Result<std::vector<std::string>> SSIDList() override { return {}; }
  helpers::Error SetWifiCredentials(const std::string&, const std::string&, bool) override {
    return {};
  }
  // The first step of every reset. onDisable lets a test hold a reset here, and disableErr chooses
  // that step's result.
  helpers::Error DisableAccessPoint() override {
    events_.Add("wifi DisableAccessPoint");
    if (onDisable) {
      onDisable();
    }
    return disableErr;
  }
  helpers::Error Off() override { return {}; }
  helpers::Error On() override { return {}; }

  helpers::Error disableErr;
  std::function<void()> onDisable;

 private:
  Events& events_;
};

class FakeTimezone final : public timezone {
 public:
  std::vector<std::string> TimezoneNames() override { return {}; }
  helpers::Error SetTimezone(const std::string&) override { return {}; }
};

class FakeDisplay final : public webserver::Displayer {
 public:
  void CloseConfirmDialog(const std::string&) override {}
  void WifiCredentialsChanged() override {}
};

class FakeWebServer final : public webserver::WebServer {
 public:
  explicit FakeWebServer(Events& events) : events_(events) {}
  // Sets destroying before the join: that releases a waiting turn-off thread, and any Stop from
  // then on is recorded under a different name.
  ~FakeWebServer() override {
    destroying = true;
    if (turnOff.joinable()) {
      turnOff.join();
    }
  }
  void RegisterToWebServer(webserver::Displayer* d) override {
    display = d;
    events_.Add("web Register");
  }
  void Start() override { events_.Add("web Start"); }
  helpers::Error Stop(std::stop_token stop) override {
    // A Stop that reaches a server under destruction gets its own event, so the destruction test
    // can tell it apart from a normal Stop.
    events_.Add(destroying ? "web Stop while destroyed" : "web Stop");
    // A default-constructed std::stop_token has stop_possible() false, which is how the tests see
    // that a Stop had no time limit.
    stopCouldEnd = stop.stop_possible();
    return stopErr;
  }
  void Update() override { events_.Add("web Update"); }
  bool AllWifiReset() override { return false; }
  bool Running() override { return running; }

  // As the server's delayed turn-off does: a thread of its own that resets, joined by the
  // destructor. Here it waits for the destructor to begin.
  void TurnOffWhenDestroyed(webserver::networker& net) {
    // Spins until the destructor sets destroying, then resets through the networker while net
    // comms is destroying this very server.
    turnOff = std::thread([this, &net] {
      while (!destroying) {
        std::this_thread::yield();
      }
      net.ResetAllAccessPtServices();
      events_.Add("turn-off done");
    });
  }

  webserver::Displayer* display = nullptr;
  helpers::Error stopErr;
  bool stopCouldEnd = true;
  bool running = false;
  // Atomic because the turn-off thread reads it while the destructor writes it on another thread.
  std::atomic<bool> destroying{false};
  std::thread turnOff;

 private:
  Events& events_;
};

class NetCommsTest : public ::testing::Test {
 protected:
  NetCommsTest() {
    // Every DHCP command goes into the event list too.
    runner_.On({"systemctl"}, [this](const std::vector<std::string>& argv) {
      std::string line = "run";
      for (const std::string& a : argv) {
        line += " " + a;
      }
      events_.Add(line);
      // argv[1] and argv[2] are the verb and the unit, so the key reads like "stop dhcpd". A
      // listed key makes the run end with status 1 and that entry's error.
      auto it = failing_.find(argv[1] + " " + argv[2]);
      if (it != failing_.end()) {
        return platform::CommandResult{"", 1, it->second};
      }
      return platform::CommandResult{"", 0, {}};
    });
  }

  std::unique_ptr<NetComms> make() {
    Options o;
    o.Runner = &runner_;
    // Checks that net comms passes its own logger, configuration, Wi-Fi and time zone on
    // unchanged, and keeps the networker and the built fake for later checks.
    o.NewWebServer = [this](dbg::Logger& logger, webserver::configer& config,
                            webserver::wifier& wifi, webserver::networker& net,
                            webserver::timezone& tz) {
      ++built_;
      EXPECT_EQ(&logger, &log_);
      EXPECT_EQ(&config, &config_);
      EXPECT_EQ(&wifi, &wifi_);
      EXPECT_EQ(&tz, &tz_);
      net_ = &net;
      auto web = std::make_unique<FakeWebServer>(events_);
      // Only a borrowed pointer; net comms owns the server, which is destroyed with it.
      web_ = web.get();
      return web;
    };
    return std::make_unique<NetComms>(log_, config_, wifi_, tz_, std::move(o));
  }
  std::unique_ptr<NetComms> ready() {
    auto n = make();
    n->InitsComplete();
    // Drops what InitsComplete recorded, the "web Register", so a test sees only its own events.
    events_.Clear();
    return n;
  }

  Events events_;
  RecordingLogger log_{events_};
  FakeConfig config_{events_};
  FakeWifi wifi_{events_};
  FakeTimezone tz_;
  testsupport::FakeCommandRunner runner_;
  std::map<std::string, helpers::Error> failing_;  // "stop dhcpd" -> its error
  int built_ = 0;
  FakeWebServer* web_ = nullptr;
  webserver::networker* net_ = nullptr;
};

// One reset with nothing failing, in order. Each DHCP step adds the runner's "run" line and then
// the manager's log line, at indexes 1–2 and 3–4.
const std::vector<std::string> kAllSteps{
    "wifi DisableAccessPoint",
    "run systemctl stop dhcpd",
    "info: WiFi_cmd: systemctl stop dhcpd Ok",
    "run systemctl start busybox-udhcpc",
    "info: WiFi_cmd: systemctl start busybox-udhcpc Ok",
    "web Stop",
    "config tWifiAccessPoint Off",
};

TEST_F(NetCommsTest, ResetInStationModeRunsEveryStep) {
  auto n = ready();
  auto [label, err] = n->ResetAllAccessPtServices();
  EXPECT_EQ(label, "");
  EXPECT_FALSE(err);
  EXPECT_EQ(events_.All(), kAllSteps);
  EXPECT_FALSE(web_->stopCouldEnd);  // the server's Stop is waited for without a limit
}

// Every step runs whatever failed; the first failure is the one reported.
TEST_F(NetCommsTest, ResetReportsTheFirstFailedStep) {
  const helpers::Error wpa = helpers::Error::New("terminating wpa_process: exit status 1");
  const helpers::Error server = helpers::Error::New("exit status 5");
  const helpers::Error client = helpers::Error::New("exit status 6");
  const helpers::Error web = helpers::Error::New("context canceled");
  // Which of the four steps fail, and the label and error expected back: always those of the
  // earliest failing step.
  struct Case {
    bool disable, stopServer, startClient, stopWeb;
    std::string label;
    helpers::Error err;
  };
  const std::vector<Case> cases{
      {true, false, false, false, "Hot-Spot OFF Error", wpa},
      {true, true, false, false, "Hot-Spot OFF Error", wpa},
      {false, true, false, false, "DHCP_S Off Error", server},
      {false, true, true, true, "DHCP_S Off Error", server},
      {false, false, true, false, "DHCP_C On Error", client},
      {false, false, true, true, "DHCP_C On Error", client},
      {false, false, false, true, "WebServer OFF Error", web},
      {true, true, true, true, "Hot-Spot OFF Error", wpa},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.disable << c.stopServer << c.startClient << c.stopWeb);
    auto n = ready();
    wifi_.disableErr = c.disable ? wpa : helpers::Error{};
    // failing_ lives on the fixture, so entries from the previous case must be removed.
    failing_.clear();
    if (c.stopServer) {
      failing_["stop dhcpd"] = server;
    }
    if (c.startClient) {
      failing_["start busybox-udhcpc"] = client;
    }
    web_->stopErr = c.stopWeb ? web : helpers::Error{};

    auto [label, err] = n->ResetAllAccessPtServices();
    EXPECT_EQ(label, c.label);
    EXPECT_EQ(err, c.err) << err.Message();
    // The steps all ran, in order; the DHCP switch logged each of its results.
    std::vector<std::string> want = kAllSteps;
    if (c.stopServer) {
      // Only the manager's log lines, at indexes 2 and 4, change to ERROR; the runner lines stay,
      // because the command still ran.
      want[2] = "info: WiFi_cmd: systemctl stop dhcpd ERROR";
    }
    if (c.startClient) {
      want[4] = "info: WiFi_cmd: systemctl start busybox-udhcpc ERROR";
    }
    EXPECT_EQ(events_.All(), want);
  }
}

TEST_F(NetCommsTest, BeforeInitsCompleteThereIsNothingToRun) {
  auto n = make();
  n->Init();
  n->Update();
  n->StartWebServer();
  EXPECT_FALSE(n->RunningWebServer());
  EXPECT_FALSE(n->Close());
  EXPECT_FALSE(n->StopWebServer());
  EXPECT_EQ(n->StopDHCPClient(), ErrNotReady);
  EXPECT_EQ(n->StartDHCPServer(), ErrNotReady);
  EXPECT_EQ(built_, 0);
  EXPECT_THAT(runner_.Calls(), IsEmpty());
  EXPECT_THAT(events_.All(), ElementsAre("info: Initialising netcomms Package"));

  // The reset still runs what there is and sets the setting; the DHCP step is reported.
  auto [label, err] = n->ResetAllAccessPtServices();
  // The DHCP server stop comes before the client start, so its ErrNotReady is the one reported.
  // The client start fails the same way but second, and with no web server the web step returns no
  // error.
  EXPECT_EQ(label, "DHCP_S Off Error");
  EXPECT_EQ(err, ErrNotReady);
  // No "run" lines, since the DHCP steps never reach the runner, and no "web Stop", since no
  // server exists.
  EXPECT_THAT(events_.All(), ElementsAre("info: Initialising netcomms Package",
                                         "wifi DisableAccessPoint", "config tWifiAccessPoint Off"));
}

TEST_F(NetCommsTest, TheWebServerIsBuiltOnceAndDrivenThroughNetComms) {
  auto n = make();
  FakeDisplay early, late;
  n->RegisterToWebServer(&early);
  n->InitsComplete();
  ASSERT_EQ(built_, 1);
  EXPECT_EQ(net_, n.get());  // net comms is the server's networker
  // A display registered before InitsComplete reaches the server when it is built.
  EXPECT_EQ(web_->display, &early);
  n->RegisterToWebServer(&late);
  EXPECT_EQ(web_->display, &late);
  // A second InitsComplete returns early, so the factory is not called again.
  n->InitsComplete();
  EXPECT_EQ(built_, 1);

  events_.Clear();
  n->StartWebServer();
  n->Update();
  web_->running = true;
  EXPECT_TRUE(n->RunningWebServer());
  std::stop_source src;
  EXPECT_FALSE(n->StopWebServer(src.get_token()));
  // A token from a std::stop_source can be stopped, so this shows StopWebServer passed the
  // caller's token through.
  EXPECT_TRUE(web_->stopCouldEnd);
  EXPECT_THAT(events_.All(), ElementsAre("web Start", "web Update", "web Stop"));

  // Close stops the server without a time limit and returns its error.
  web_->stopErr = helpers::Error::New("shutdown failed");
  EXPECT_EQ(n->Close(), web_->stopErr);
  // Close passes a default token, so its Stop has no time limit.
  EXPECT_FALSE(web_->stopCouldEnd);
}

TEST_F(NetCommsTest, TheDHCPOperationsRunTheirCommands) {
  auto n = ready();
  failing_["start dhcpd"] = helpers::Error::New("exit status 1");
  EXPECT_FALSE(n->StopDHCPClient());
  EXPECT_EQ(n->StartDHCPServer(), failing_["start dhcpd"]);
  EXPECT_FALSE(n->StopDHCPServer());
  EXPECT_FALSE(n->StartDHCPClient());
  EXPECT_THAT(runner_.CallLines(),
              ElementsAre("systemctl stop busybox-udhcpc", "systemctl start dhcpd",
                          "systemctl stop dhcpd", "systemctl start busybox-udhcpc"));
}

// The UI's reset and the turn-off thread's at once: the second waits for the first.
TEST_F(NetCommsTest, TwoResetsAtOnceDoNotInterleave) {
  auto n = ready();
  std::mutex m;
  std::condition_variable cv;
  int inside = 0;
  int most = 0;
  bool secondCalling = false;
  bool firstEntered = false;
  wifi_.onDisable = [&] {
    std::unique_lock lock(m);
    // inside counts the resets between DisableAccessPoint and SetUserConfigStr; most keeps the
    // highest count seen.
    most = std::max(most, ++inside);
    cv.notify_all();
    // A later entry returns at once, so a second reset is never held here itself.
    if (firstEntered) {
      return;
    }
    firstEntered = true;
    // Hold the first reset here until the second one has been called and, had it not been
    // made to wait, entered too.
    cv.wait(lock, [&] { return secondCalling; });
    // Gives a second reset up to 200 ms to show up inside. Under the reset lock it cannot, so the
    // wait times out with inside still 1.
    cv.wait_for(lock, 200ms, [&] { return inside > 1; });
  };
  config_.onSet = [&] {
    std::lock_guard lock(m);
    --inside;
  };

  // The first reset is held inside onDisable, and the second thread starts only once it is there.
  std::thread first([&] { n->ResetAllAccessPtServices(); });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return firstEntered; });
  }
  std::thread second([&] {
    {
      std::lock_guard lock(m);
      secondCalling = true;
      cv.notify_all();
    }
    n->ResetAllAccessPtServices();
  });
  first.join();
  second.join();
  // A peak of 1 means the two resets were never both between their first and last steps.
  EXPECT_EQ(most, 1);
  std::vector<std::string> want = kAllSteps;
  want.insert(want.end(), kAllSteps.begin(), kAllSteps.end());
  // Two complete resets back to back, with no event of one between those of the other.
  EXPECT_EQ(events_.All(), want);
}

// The server's turn-off thread may still reset while net comms goes: the server is taken out
// first and destroyed with no lock held, so that reset ends and never reaches the server.
TEST_F(NetCommsTest, DestroyingWhileTheTurnOffResetsNeitherHangsNorStopsAGoneServer) {
  auto n = ready();
  web_->TurnOffWhenDestroyed(*n);
  // Net comms' destructor takes the server out, then destroys it. The fake's destructor releases
  // the turn-off thread, whose reset finds no server to stop, and joins that thread before
  // returning.
  n.reset();
  const std::vector<std::string> events = events_.All();
  EXPECT_THAT(events, ::testing::Not(::testing::Contains("web Stop while destroyed")));
  // The turn-off reset reached its last step, so it ran to its end rather than hanging on a lock.
  EXPECT_THAT(events, ::testing::Contains("config tWifiAccessPoint Off"));
  // The join in the fake's destructor guarantees this event is recorded before n.reset() returns.
  EXPECT_EQ(events.back(), "turn-off done");
}

}  // namespace
}  // namespace netcomms
