/*
 * Tests App against test doubles. FakeLogic scripts control steps and supplies the watcher queues.
 * PresetPort lays fixed pin levels over fake GPIO ports. Rig builds one App per test in a
 * temporary tree, with a FakeClock, a fake command runner and an in-memory log sink. Tickers are
 * off, so each test posts its own ticks and edges. finish then queues a WatcherFailed behind them
 * and runs the loop through teardown, so every posted item is handled before the test reads the
 * log, the runner's command lines and the switch files.
 */
#include "cmd/ampwell/app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "internal/logging/logging.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/testsupport/fakePort.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace ampwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using buttons::ID;
using inputs::Direction;

class FakeLogic final : public chargingLogicer {
 public:
  helpers::Result<StepResult> ControlAndIndicate() override {
    // steps counts every call, including the one Start makes, so a single control tick leaves it
    // at 2.
    ++steps;
    // Scripted answers are used up first. Every later step gets standing.
    if (!results.empty()) {
      helpers::Result<StepResult> r = std::move(results.front());
      results.pop_front();
      return r;
    }
    return standing;
  }
  std::string CheckForShutDown() override {
    ++shutdownChecks;
    return shutdownReason;
  }
  helpers::Result<powerSupply::Settings> PowerSettings() override { return settings; }
  helpers::BoundedQueue<powerSupply::Settings>& Events() override { return events; }
  helpers::BoundedQueue<helpers::Error>& FatalError() override { return fatal; }
  helpers::Error Close() override {
    ++closes;
    return {};
  }

  std::deque<helpers::Result<StepResult>> results;  // answered first, in order
  helpers::Result<StepResult> standing = StepResult{500, 12.0f};
  std::string shutdownReason;
  helpers::Result<powerSupply::Settings> settings = powerSupply::Settings{3000, 5000};
  int steps = 0;
  int shutdownChecks = 0;
  int closes = 0;
  helpers::BoundedQueue<powerSupply::Settings> events{0};
  helpers::BoundedQueue<helpers::Error> fatal{0};
};

// A fake port whose levels can be fixed before the lines are requested.
class PresetPort final : public inputs::GPIOPort {
 public:
  // levels_ refers to the rig's map, so the map must outlive the port. Levels set before Start are
  // seen by the reads Start makes.
  PresetPort(std::shared_ptr<inputs::GPIOPort> inner, const std::map<int, inputs::PinLevel>& levels)
      : inner_(std::move(inner)), levels_(levels) {}
  helpers::Error AddPin(int line, ID id, inputs::Handler handler) override {
    return inner_->AddPin(line, id, std::move(handler));
  }
  inputs::PinLevel ReadPin(int line) override {
    const inputs::PinLevel level = inner_->ReadPin(line);
    // A preset replaces only a successful inner read, and it may itself carry an error, as in the
    // unreadable-latch cases. A pad whose inner read fails keeps that error.
    if (auto it = levels_.find(line); it != levels_.end() && !level.Err) {
      return it->second;
    }
    return level;
  }
  void Close() override { inner_->Close(); }

 private:
  std::shared_ptr<inputs::GPIOPort> inner_;
  const std::map<int, inputs::PinLevel>& levels_;
};

// One run of the program against fakes, in its own temporary tree.
class Rig {
 public:
  Rig() {
    // SystemPower's switch files and the backlight start off, so tests can see what an application
    // start changed.
    std::ofstream(root / "brightness") << "0";
    std::ofstream(root / "12v") << "disabled";  // the kernel's switch files
    std::ofstream(root / "vdd") << "disabled";
    log.SetLevel(logging::LogLevel::INFO);
  }
  // The program goes before its folder.
  ~Rig() { appPtr.reset(); }

  std::string path(const char* name) const { return (root / name).string(); }

  App& app() {
    // The App is built on first use, after the test has set up the fakes. power is emplaced here
    // because it needs the runner and the rig's paths.
    if (!appPtr) {
      power.emplace(runner, SensorPower(path("12v"), path("vdd")),
                    halLCD::BrightnessController{path("brightness")});
      appPtr = std::make_unique<App>(AppDeps{
          .logger = usb,
          .logic = logic,
          .power = *power,
          .runner = runner,
          .boardRevision =
              [this] {
                // The read counter lets tests check that a held Up skips the revision read.
                ++revisionReads;
                return revision;
              },
          .marker = systemState::SystemState(path("lumbra_info")),
          .openPort = [this](int chip, std::string_view consumer)
              -> helpers::Result<std::shared_ptr<inputs::GPIOPort>> {
            auto port = ports.Opener()(chip, consumer);
            if (!port) {
              return port;
            }
            // Each opened port is wrapped so that the rig's preset levels apply to it.
            return std::shared_ptr<inputs::GPIOPort>(std::make_shared<PresetPort>(*port, levels));
          },
          .cleanOutOldFiles =
              [this](float volts) {
                cleanVolts = volts;
                return cleanText;
              },
          .clock = clock,
          .tickers = false,
      });
    }
    return *appPtr;
  }

  // Starts the app; the first control step must succeed.
  void start() { EXPECT_FALSE(app().Start()); }

  // Ends the main loop after what was posted so far, and tears down.
  void finish() {
    // The WatcherFailed goes behind everything already posted. The loop handles those items first,
    // then logs "test over" and ends.
    EXPECT_TRUE(app().Post(WatcherFailed{helpers::Error::New("test over")}));
    app().Run();
  }

  void setLevel(ID id, int level, helpers::Error err = {}) {
    // Levels are keyed by the pad's pin number, the line PresetPort is asked for.
    levels[inputs::LookupPad(id)->PinNum] = inputs::PinLevel{level, err};
  }
  // A marker file makes the run count as after an unclean exit, and markerPresent reports whether
  // the file is still there.
  void markUnclean() { std::ofstream(path("lumbra_info")) << "3"; }
  bool markerPresent() const { return fs::exists(root / "lumbra_info"); }

  bool logged(std::string_view text) const {
    for (const std::string& m : out.Messages()) {
      if (m.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  // The messages in order, each "level=... msg=...".
  std::string messages() const {
    std::ostringstream s;
    for (const std::string& m : out.Messages()) {
      s << m << "\n";
    }
    return s.str();
  }
  int count(std::string_view line) const {
    const auto lines = runner.CallLines();
    // Only runner calls whose whole command line equals line exactly are counted.
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
  std::string fileText(const char* name) const {
    std::ifstream in(root / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  testsupport::TempDir dir{"ampwell"};
  const fs::path root{dir.Path()};
  testsupport::FakeClock clock;
  testsupport::MemorySink out;
  logging::Logger log{out.sink(), clock};
  dbg::USBLogger usb{log};
  FakeLogic logic;
  testsupport::FakeCommandRunner runner;
  testsupport::FakePorts ports;
  std::map<int, inputs::PinLevel> levels;
  // Revision 3 is at or above kLatchRevision, so by default the latch is not watched.
  helpers::Result<int> revision = 3;
  int revisionReads = 0;
  std::string cleanText;
  float cleanVolts = -1;
  std::optional<SystemPower> power;
  std::unique_ptr<App> appPtr;
};

constexpr const char* kStartLumbra = "systemctl start lumbra.service";
constexpr const char* kStartOstlune = "systemctl start ostlune.service";

TEST(App, LaunchDecision) {
  struct Case {
    std::string name{};
    int up = 1;   // Up level
    int pwr = 1;  // Pwr level; 2: its pad cannot be requested
    helpers::Result<int> revision = 3;
    int latch = 0;  // 2: read error
    bool unclean = false;
    std::uint16_t firstCurrent = 500;
    // Expected:
    std::string reason{};  // empty: nothing started
    bool markerAfter = false;
    bool latchWatch = false;
    std::string alsoLogged{};
  };
  // Case "Pwr unreadable on an old board" still reports the Pwr reason: the latch is never read,
  // though it is watched. In "unclean exit, Pwr held", Pwr 0 gives no launch after an unclean
  // exit, so the marker is reset. In "clean exit, no charge current, Pwr not held", Pwr 1 supplies
  // the reason "Previous shutdown error", and current 0 supplies the launch.
  const std::vector<Case> cases = {
      {.name = "Up held: charging only, marker removed",
       .up = 0,
       .revision = 1,
       .latch = 1,
       .unclean = true,
       .firstCurrent = 0,
       .alsoLogged = "level=warning msg=UP button pressed at app launch. Forcing charging state"},
      {.name = "Pwr unreadable",
       .pwr = 2,
       .reason = "Error opening power button GPIO input",
       .alsoLogged = "level=error msg=power button gpio error: error adding Pwr/sw1 to GPIO "
                     "Input: group: 2, pin: 0 err: error initializing line: busy"},
      {.name = "Pwr unreadable on an old board: latch not read",
       .pwr = 2,
       .revision = 1,
       .latch = 2,
       .reason = "Error opening power button GPIO input",
       .latchWatch = true},
      {.name = "old board, latch high",
       .revision = 1,
       .latch = 1,
       .reason = "BoardRev 1: USB/Power-Button latch output is high",
       .latchWatch = true,
       .alsoLogged = "level=info msg=Board Revision: 1"},
      {.name = "old board, latch unreadable",
       .revision = 0,
       .latch = 2,
       .reason = "BoardRev 1: Error opening power button latch GPIO input: error reading pin: gone",
       .latchWatch = true},
      {.name = "old board, latch low",
       .revision = 1,
       .latch = 0,
       .latchWatch = true,
       .alsoLogged = "BoardRev 1: USB/Power-Button latch output is LOW. Operating normally"},
      {.name = "revision unreadable counts as 0",
       .revision = helpers::Fail(helpers::Error::New("x")),
       .latch = 1,
       .reason = "BoardRev 1: USB/Power-Button latch output is high",
       .latchWatch = true,
       .alsoLogged = "level=info msg=Board Revision: <Error>"},
      {.name = "unclean exit, Pwr not held",
       .unclean = true,
       .reason = "Previous shutdown error",
       .markerAfter = true},
      {.name = "unclean exit, Pwr held", .pwr = 0, .unclean = true},
      {.name = "clean exit, charging possible", .firstCurrent = 500},
      {.name = "clean exit, no charge current, Pwr held",
       .pwr = 0,
       .firstCurrent = 0,
       .reason = "Normal"},
      {.name = "clean exit, no charge current, Pwr not held",
       .firstCurrent = 0,
       .reason = "Previous shutdown error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.setLevel(ID::Up, c.up);
    if (c.pwr == 2) {
      // Requesting Pwr on chip 2 fails, so the pad cannot be requested and the launch falls to the
      // default branch of decideLaunch.
      r.ports.FailAddPin(2, inputs::LookupPad(ID::Pwr)->PinNum, helpers::Error::New("busy"));
    } else {
      r.setLevel(ID::Pwr, c.pwr);
    }
    r.setLevel(ID::PwrLatch, c.latch,
               c.latch == 2 ? helpers::Error::New("error reading pin: gone") : helpers::Error{});
    r.revision = c.revision;
    if (c.unclean) {
      r.markUnclean();
    }
    // Only the first step is scripted. Any later step gets FakeLogic's standing result.
    r.logic.results = {StepResult{c.firstCurrent, 11.5f}};

    r.start();
    EXPECT_EQ(r.app().Launched(), !c.reason.empty());
    EXPECT_EQ(r.app().LatchWatch(), c.latchWatch);
    // The revision is read once, unless Up is held.
    EXPECT_EQ(r.revisionReads, c.up == 0 ? 0 : 1);
    r.finish();

    const std::string msgs = r.messages();
    if (c.reason.empty()) {
      EXPECT_FALSE(r.logged("Auto-Launching")) << msgs;
      EXPECT_EQ(r.count(kStartLumbra), 0);
    } else {
      // The logger joins its arguments with one blank, the text ends with one.
      EXPECT_TRUE(r.logged("level=info msg=Auto-Launching Lumbra applications:  " + c.reason))
          << msgs;
      EXPECT_EQ(r.count(kStartLumbra), 1);
    }
    // The marker survives only when the monitor started after an unclean exit. In every other case
    // it was either never written or reset by Start.
    EXPECT_EQ(r.markerPresent(), c.markerAfter);
    if (!c.alsoLogged.empty()) {
      EXPECT_TRUE(r.logged(c.alsoLogged)) << msgs;
    }
  }
}

TEST(App, StartUpOrderAndTeardown) {
  Rig r;
  r.cleanText = "Deleting old Battery Calibration results file: /x_KB.csv";
  r.logic.results = {StepResult{500, 11.25f}};
  r.start();
  EXPECT_FLOAT_EQ(r.cleanVolts, 11.25f);
  // Start turns on both logger settings before the main loop begins.
  EXPECT_TRUE(r.usb.InfoInResultsFile());
  EXPECT_TRUE(r.usb.TimeStamped());
  r.finish();
  EXPECT_EQ(r.logic.closes, 1);
  // The latch is closed at start because revision 3 does not watch it. teardown closes it again
  // with an empty pad list, then closes the three buttons. No command runs, because a clean exit
  // with 500 mA launches nothing.
  EXPECT_EQ(r.messages(),
            "level=info msg=Deleting old Battery Calibration results file: /x_KB.csv\n"
            "level=info msg=Board Revision: 3\n"
            // Revision 3 does not watch the latch: its line is given back at once.
            "level=info msg=Closing gpio for buttons: \"PwrLatch/u309\"\n"
            "level=info msg=Starting main loop, active buttons = \"Pwr/sw1 Up/sw2 Right/sw3\"\n"
            "level=error msg=Fatal error (exiting app): test over\n"
            "level=info msg=Closing gpio for buttons: \"\"\n"
            "level=info msg=Closing gpio for buttons: \"Pwr/sw1 Up/sw2 Right/sw3\"\n");
  ASSERT_NE(r.ports.Port(2), nullptr);
  ASSERT_NE(r.ports.Port(3), nullptr);
  EXPECT_EQ(r.ports.Port(2)->Consumer(), "ampwell");
  EXPECT_EQ(r.ports.Port(3)->Consumer(), "power-latch");
  EXPECT_TRUE(r.ports.Port(2)->Lines().empty());
  EXPECT_TRUE(r.runner.CallLines().empty());
}

TEST(App, FirstStepFailureStartsNothing) {
  Rig r;
  r.logic.results = {helpers::Fail(helpers::Error::New("no gauge"))};
  // The first step fails, so no pads are requested and started_ stays false.
  const helpers::Error err = r.app().Start();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "no gauge");
  EXPECT_TRUE(r.ports.Ports().empty());
  r.app().Run();  // returns at once
  // teardown is skipped, so the logic is never closed.
  EXPECT_EQ(r.logic.closes, 0);
  EXPECT_TRUE(r.runner.CallLines().empty());
}

TEST(App, PwrPressAlwaysStartsLumbra) {
  Rig r;
  // With revision 1 and Up held the latch is not watched, so the posted rising edge is dropped
  // without a log line.
  r.setLevel(ID::Up, 0);  // Up held: no automatic start, latch ignored
  r.revision = 1;
  r.start();
  ASSERT_FALSE(r.app().Launched());
  // The edge is posted straight to the queue, so it is handled even though the latch pads were
  // already closed.
  r.app().Post(LatchEdge{{Direction::Rising, ID::PwrLatch, {}}});
  ASSERT_TRUE(r.ports.Edge(ID::Pwr, Direction::Rising));  // a release does nothing
  ASSERT_TRUE(r.ports.Edge(ID::Pwr, Direction::Falling));
  r.finish();
  EXPECT_FALSE(r.logged("latch output changed"));
  EXPECT_EQ(r.count(kStartLumbra), 1);
  EXPECT_TRUE(r.logged("level=info msg=Launching Lumbra applications"));
  EXPECT_TRUE(r.app().Launched());
  // The start switched the head supply on, set the backlight and gave the buttons back.
  EXPECT_EQ(r.fileText("12v"), "enabled");
  EXPECT_EQ(r.fileText("vdd"), "enabled");
  EXPECT_EQ(r.fileText("brightness"), "128");
  // launchLumbra closed the buttons, so chip 2 holds no lines afterwards.
  EXPECT_TRUE(r.ports.Port(2)->Lines().empty());
}

TEST(App, PwrPressWhileLaunchedStartsAgain) {
  Rig r;
  // The unclean exit with Pwr not held launches at Start, which also closes the buttons.
  r.markUnclean();  // starts at once
  r.start();
  ASSERT_TRUE(r.app().Launched());
  // The edge is posted straight to the queue. launched_ does not stop PwrEdge, so the monitor is
  // started a second time.
  r.app().Post(PwrEdge{{Direction::Falling, ID::Pwr, {}}});  // taken before the close
  r.finish();
  EXPECT_EQ(r.count(kStartLumbra), 2);
}

TEST(App, LatchEdgesOnOldBoards) {
  Rig r;
  r.revision = 1;
  // Clean exit and a first step of 500 mA give no launch, but revision 1 keeps watching the latch.
  r.setLevel(ID::PwrLatch, 0);  // low at start, clean exit, charging: nothing started
  r.start();
  ASSERT_TRUE(r.app().LatchWatch());
  ASSERT_FALSE(r.app().Launched());
  ASSERT_TRUE(r.ports.Edge(ID::PwrLatch, Direction::Falling));
  ASSERT_TRUE(r.ports.Edge(ID::PwrLatch, Direction::Rising));
  // launched_ is already set, so this edge is only logged.
  ASSERT_TRUE(r.ports.Edge(ID::PwrLatch, Direction::Rising));  // already started
  r.finish();
  EXPECT_EQ(r.count(kStartLumbra), 1);
  const std::string msgs = r.messages();
  const std::size_t low = msgs.find("msg=USB/Power-Button latch output changed to 0");
  const std::size_t high = msgs.find("msg=USB/Power-Button latch output changed to 1");
  ASSERT_NE(low, std::string::npos) << msgs;
  // The falling edge was handled before the rising one, so its log line comes first.
  EXPECT_LT(low, high);
  EXPECT_TRUE(
      r.logged("level=info msg=Launching Lumbra applications: USB/Power-Button latch output went "
               "high (USB plugged in?)"));
}

TEST(App, LatchIgnoredOnNewBoardsAndAfterUpHeld) {
  for (const bool upHeld : {false, true}) {
    SCOPED_TRACE(upHeld);
    Rig r;
    // A new board closes the latch at start. On an old board a held Up turns latch watching off.
    // Either way the posted edge returns early in the handler.
    r.revision = upHeld ? 1 : 3;
    r.setLevel(ID::Up, upHeld ? 0 : 1);
    r.start();
    r.app().Post(LatchEdge{{Direction::Rising, ID::PwrLatch, {}}});
    r.finish();
    EXPECT_FALSE(r.logged("latch output changed")) << r.messages();
    EXPECT_EQ(r.count(kStartLumbra), 0);
  }
}

TEST(App, UpAndRightHeldFiveSecondsStartCalibrationOnce) {
  struct Case {
    helpers::Duration heldFor;  // after the later press
    int starts;
  };
  // Up is pressed at 0 s and Right at 2 s. Right has then been held for heldFor, so 4 s falls
  // short of kHeldButtonMinimum and 5 s meets it.
  for (const Case& c : {Case{4s, 0}, Case{5s, 1}}) {
    SCOPED_TRACE(c.heldFor.count());
    Rig r;
    r.start();
    ASSERT_TRUE(r.ports.Edge(ID::Up, Direction::Falling));
    r.clock.Advance(2s);
    ASSERT_TRUE(r.ports.Edge(ID::Right, Direction::Falling));
    r.clock.Advance(c.heldFor);
    r.app().Post(HeldButtonTick{});
    // The second tick proves the calibration starts at most once.
    r.app().Post(HeldButtonTick{});
    r.finish();
    EXPECT_EQ(r.count(kStartOstlune), c.starts);
    EXPECT_EQ(r.logged("level=info msg=up and right held for 5 seconds, starting battery "
                       "calibration"),
              c.starts == 1);
    // Calibration does not set launched_.
    EXPECT_FALSE(r.app().Launched());
    if (c.starts == 1) {
      // The calibration start leaves the head supply and backlight as they were.
      EXPECT_EQ(r.fileText("12v"), "disabled");
      EXPECT_EQ(r.fileText("vdd"), "disabled");
      EXPECT_EQ(r.fileText("brightness"), "0");
    }
  }
}

TEST(App, ShutdownRules) {
  struct Case {
    std::string name;
    bool launched;
    std::uint16_t current;   // of the later control step
    std::string lowBattery;  // CheckForShutDown's answer
    int mA;
    std::string shutdown;  // the expected command, empty: none
  };
  const std::vector<Case> cases = {
      {"no charger, nothing started", false, 0, "", 0,
       "shutdown +0 \"No charger available in sleep mode. Applications have not started, "
       "shutting down\""},
      {"battery too low", true, 0, "Voltage too low, shutting down", 3000,
       "shutdown +0 \"Voltage too low, shutting down\""},
      {"battery too low before the monitor started", false, 0, "Voltage too low, shutting down",
       3000, "shutdown +0 \"Voltage too low, shutting down\""},
      {"low battery is not asked while charging", false, 500, "Voltage too low, shutting down",
       3000, ""},
      {"no charger while the monitor runs", true, 0, "", 0, ""},
      {"charger present", false, 0, "", 1500, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    if (c.launched) {
      r.markUnclean();
    }
    // The first result answers Start and the second answers the control step for the posted
    // PowerChange.
    r.logic.results = {StepResult{500, 12.0f}, StepResult{c.current, 10.0f}};
    r.logic.shutdownReason = c.lowBattery;
    r.start();
    ASSERT_EQ(r.app().Launched(), c.launched);
    r.app().Post(PowerChange{{c.mA, 5000}});
    if (c.shutdown.empty()) {
      r.finish();
      // The check is asked exactly once, and only when the later step set 0 current.
      EXPECT_EQ(r.logic.shutdownChecks, c.current == 0 ? 1 : 0);
      EXPECT_TRUE(r.logged("test over"));
    } else {
      // A shutdown that is issued ends the loop by itself, so no WatcherFailed is posted.
      r.app().Run();  // the shutdown ends the loop
      EXPECT_EQ(r.count(c.shutdown), 1) << ::testing::PrintToString(r.runner.CallLines());
      EXPECT_EQ(r.logic.closes, 1);
    }
    // The reason is one argument.
    for (const auto& call : r.runner.Calls()) {
      if (call.argv[0] == "shutdown") {
        // The reason travels as a single argument, giving shutdown, +0 and the quoted reason.
        EXPECT_EQ(call.argv.size(), 3u);
      }
    }
    // The settings log shows that the first field of powerSupply::Settings is mA and the second is
    // mV.
    EXPECT_TRUE(
        r.logged("level=info msg=Power settings event mV: 5000 mA: " + std::to_string(c.mA)));
  }
}

TEST(App, FailedShutdownIsRetriedAtTheNextControlStep) {
  Rig r;
  int attempts = 0;
  // The first shutdown exits with status 1 and the second succeeds.
  r.runner.On({"shutdown"}, [&](const std::vector<std::string>&) {
    return ++attempts == 1 ? testsupport::ExitWith(1, "busy") : testsupport::ExitWith(0);
  });
  // Every step sets 0 current and the check returns a reason, so each tick tries to shut down.
  r.logic.standing = StepResult{0, 9.0f};
  r.logic.shutdownReason = "Voltage too low, shutting down";
  r.start();
  r.app().Post(ControlTick{});
  r.app().Post(ControlTick{});
  // The failed first shutdown keeps the loop running. The second tick's shutdown succeeds and ends
  // it.
  r.app().Run();
  EXPECT_EQ(attempts, 2);
  EXPECT_TRUE(r.logged(
      "level=error msg=shutdown failed, trying again at the next control step: exit status 1"));
  EXPECT_EQ(r.logic.closes, 1);
}

TEST(App, ControlTicks) {
  {
    // A tick whose supply read fails does nothing.
    Rig r;
    r.logic.settings = helpers::Fail(helpers::Error::New("unreadable"));
    r.start();
    r.app().Post(ControlTick{});
    r.finish();
    // The supply read fails, so the tick returns before stepping, and only Start's step is
    // counted.
    EXPECT_EQ(r.logic.steps, 1);
  }
  {
    // A failed step ends the loop.
    Rig r;
    r.logic.results = {StepResult{500, 12.0f}, helpers::Fail(helpers::Error::New("i2c gone"))};
    r.start();
    r.app().Post(ControlTick{});
    // The failed second step ends the loop before any WatcherFailed, so "test over" is never
    // logged.
    r.app().Run();
    EXPECT_TRUE(r.logged("level=error msg=Fatal logic error (exiting app): i2c gone"));
    EXPECT_FALSE(r.logged("test over"));
    EXPECT_EQ(r.logic.closes, 1);
  }
}

TEST(App, SupplyWatcherQueuesReachTheLoop) {
  Rig r;
  r.start();
  // Run blocks, so it runs on its own thread while the test feeds the logic's queues.
  std::thread loop([&] { r.app().Run(); });
  ASSERT_TRUE(r.logic.events.PushFor(powerSupply::Settings{1500, 9000}, 5s));
  // The test waits up to 5 s for the forwarded event before sending the fatal error, so the event
  // is handled first.
  for (int i = 0; i < 500 && !r.logged("Power settings event"); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(r.logic.fatal.PushFor(helpers::Error::New("watch lost"), 5s));
  loop.join();
  EXPECT_TRUE(r.logged("level=info msg=Power settings event mV: 9000 mA: 1500"));
  EXPECT_TRUE(r.logged("level=error msg=Fatal error (exiting app): watch lost"));
  // The two steps are Start's and the one for the forwarded power change.
  EXPECT_EQ(r.logic.steps, 2);
}

TEST(App, FailedLumbraStartIsLoggedAndCountsAsStarted) {
  Rig r;
  // Starting the monitor service exits with status 1.
  r.runner.On({"systemctl", "start", "lumbra.service"}, testsupport::ExitWith(1));
  fs::remove(r.root / "brightness");  // the backlight write fails too
  r.markUnclean();
  r.start();
  r.finish();
  // The failed start still counts as launched, because launched_ is set whatever the starter
  // thread reports.
  EXPECT_TRUE(r.app().Launched());
  EXPECT_TRUE(
      r.logged("level=error msg=Failed to start lumbra service: failed to start lumbra "
               "application: set lcd brightness: "))
      << r.messages();
  // The log line carries both failures, the backlight write and the service exit status.
  EXPECT_TRUE(r.logged("; exit status 1")) << r.messages();
  // The head supply was still switched on, although the later steps failed.
  EXPECT_EQ(r.fileText("12v"), "enabled");
}

}  // namespace
}  // namespace ampwell
