/*
 * Drives AppMain end to end over fakes that write every event into one shared Journal, then tests
 * UiThread's timing and button rules and Merge. RecordingFactory builds a journalling fake for
 * each builder step and notes which earlier objects each step was handed. run() passes a
 * FakeRuntime that ends the main loop on a chosen poll. The tests then read the journal by prefix
 * to check the orders of building, Init, InitsComplete, update passes and closing. The watchdog is
 * the real one over FakeNotifier, so readiness and stopping show up in the journal too.
 */
#include "cmd/lumbra/appMain/appMain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "cmd/lumbra/appMain/merge.hpp"
#include "cmd/lumbra/appMain/uiThread.hpp"
#include "internal/logging/logging.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"

namespace appMain {
namespace {

using namespace std::chrono_literals;

// Everything the fakes see, in order.
class Journal {
 public:
  // The main loop, GPIO and UI threads all add entries, so every access holds the mutex.
  void Add(std::string entry) {
    std::lock_guard lock(m_);
    entries_.push_back(std::move(entry));
  }
  // Returns a copy taken under the lock, so callers can read it while other threads keep adding.
  std::vector<std::string> Entries() const {
    std::lock_guard lock(m_);
    return entries_;
  }
  // The entries that start with prefix, without it.
  std::vector<std::string> With(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const std::string& e : Entries()) {
      // Entries without the prefix are skipped. For example, "update wifi" with prefix "update "
      // yields "wifi".
      if (e.starts_with(prefix)) {
        out.push_back(e.substr(prefix.size()));
      }
    }
    return out;
  }

 private:
  // mutable so the const Entries can still lock it.
  mutable std::mutex m_;
  std::vector<std::string> entries_;
};

// Journals its construction and each Init, InitsComplete, Update and Close as "<verb> <name>". It
// returns the preset initError or closeError, so a test can inject failures.
class FakeComponent : public Component {
 public:
  FakeComponent(Journal& j, std::string name) : j_(j), name_(std::move(name)) {
    j_.Add("new " + name_);
  }
  std::string_view Name() const override { return name_; }
  helpers::Error Init() override {
    j_.Add("init " + name_);
    return initError;
  }
  void InitsComplete() override { j_.Add("complete " + name_); }
  void Update() override {
    if (recordUpdates) {
      j_.Add("update " + name_);
    }
  }
  helpers::Error Close() override {
    j_.Add("close " + name_);
    return closeError;
  }
  helpers::Error initError;
  helpers::Error closeError;
  bool recordUpdates = true;

 protected:
  Journal& j_;
  std::string name_;
};

// The same journalling for the role interfaces (storage, serial numbers, display, GPIO), each of
// which the fakes below complete.
template <typename Base>
class FakeRole : public Base {
 public:
  FakeRole(Journal& j, std::string name) : j_(j), name_(std::move(name)) { j_.Add("new " + name_); }
  std::string_view Name() const override { return name_; }
  helpers::Error Init() override {
    j_.Add("init " + name_);
    return initError;
  }
  void InitsComplete() override { j_.Add("complete " + name_); }
  helpers::Error Close() override {
    j_.Add("close " + name_);
    return closeError;
  }
  helpers::Error initError;
  helpers::Error closeError;

 protected:
  Journal& j_;
  std::string name_;
};

// Notes the activity by its type name, giving "activity PowerUp" and "activity Shutdown".
class FakeStorage final : public FakeRole<StorageComponent> {
 public:
  using FakeRole::FakeRole;
  void LogUserActivity(tphalStorage::DBActivityType type, const std::string&,
                       const std::string&) override {
    j_.Add("activity " + std::string(tphalStorage::String(type)));
  }
};

// Fixed serial numbers that the banner check expects to read.
class FakeSerialNumbers final : public FakeRole<SerialNumbersComponent> {
 public:
  using FakeRole::FakeRole;
  std::string Box() const override { return "KB1234"; }
  std::string SOM() const override { return "SOM99"; }
};

// Display calls are journalled with a "ui " prefix. ShowConfirmDialog also stores the calling
// thread's id when dialogThread is set.
class FakeDisplay final : public FakeRole<DisplayComponent> {
 public:
  using FakeRole::FakeRole;
  void Update() override { j_.Add("ui update"); }
  void ButtonPressed(buttons::ID id, int ms) override {
    j_.Add("ui pressed " + helpers::TextOf(id) + " " + std::to_string(ms));
  }
  void ButtonReleased(buttons::ID id) override { j_.Add("ui released " + helpers::TextOf(id)); }
  void UpdateFromUserInput() override { j_.Add("ui redraw"); }
  void CloseConfirmDialog(const std::string& text) override { j_.Add("ui close dialog " + text); }
  void RecoverFromFailedShutdown(bool) override {}
  void ShowConfirmDialog(const std::string&, const std::string& message, tpdisplay::DialogBtnOpts,
                         std::function<void(bool)>) override {
    j_.Add("ui dialog " + message);
    if (dialogThread != nullptr) {
      *dialogThread = std::this_thread::get_id();
    }
  }
  std::thread::id* dialogThread = nullptr;  // where the calling thread is noted
};

class FakeGpio final : public FakeRole<GpioComponent> {
 public:
  using FakeRole::FakeRole;
  std::shared_ptr<ButtonQueue> Buttons() override { return queue; }
  // Feeds the "hal gpio" participant every 1 ms until stop is requested, then notes "gpio poll
  // ended", which the test orders against the Shutdown record.
  void PollForEvents(std::stop_token stop, watchdog::Participant& p) override {
    while (!stop.stop_requested()) {
      p.Feed();
      std::this_thread::sleep_for(1ms);
    }
    j_.Add("gpio poll ended");
  }
  std::shared_ptr<ButtonQueue> queue = std::make_shared<ButtonQueue>(6);
};

// StartWatch reports a 10 s watch when enabled and a zero duration otherwise. Ready and StopWatch
// journal the notify words, and StopWatch returns stopError.
class FakeNotifier final : public watchdog::Notifier {
 public:
  explicit FakeNotifier(Journal& j) : j_(j) {}
  helpers::Error Feed() override { return {}; }
  helpers::Error Ready() override {
    j_.Add("notify READY=1");
    return {};
  }
  helpers::Result<helpers::Duration> StartWatch() override {
    if (!enabled) {
      return helpers::Duration{0};
    }
    return helpers::Duration{10s};
  }
  helpers::Error StopWatch() override {
    j_.Add("notify STOPPING=1");
    return stopError;
  }
  bool enabled = true;
  helpers::Error stopError;

 private:
  Journal& j_;
};

// The steps of Build over fakes. A step wired to earlier objects notes which ones it got
// ("inputs sensor: uart stats"); the builder's executor and runtime are noted by identity.
class RecordingFactory final {
 public:
  // notifier_ shares the journal, so the watchdog's READY=1 and STOPPING=1 fall into the same
  // ordered record.
  explicit RecordingFactory(Journal& j, dbg::Logger& log) : j_(j), log_(log), notifier_(j) {}

  using Inputs = std::initializer_list<const Component*>;
  // When inputs are given, notes "inputs <name>: <input names>" in argument order before
  // constructing T, whose constructor notes "new <name>".
  template <typename T = FakeComponent>
  std::unique_ptr<T> make(std::string name, Inputs inputs = {}) {
    if (inputs.size() > 0) {
      std::string names;
      for (const Component* in : inputs) {
        names += " " + std::string(in->Name());
      }
      j_.Add("inputs " + name + ":" + names);
    }
    return std::make_unique<T>(j_, std::move(name));
  }
  // Notes the version and commit the builder passes, expected as "v1.3.0 abc1234".
  std::unique_ptr<Component> Configuration(const std::string& v, const std::string& c) {
    j_.Add("version " + v + " " + c);
    return make("config");
  }
  std::unique_ptr<Component> SerialPort() { return make("uart"); }
  // Copies the failures the test preset into the new storage fake.
  std::unique_ptr<FakeStorage> Storage() {
    auto s = make<FakeStorage>("storage");
    s->initError = storageInitError;
    s->closeError = storageCloseError;
    return s;
  }
  std::unique_ptr<Component> LCD() { return make("lcd"); }
  std::unique_ptr<Component> USBState() { return make("usb"); }
  std::unique_ptr<Component> PWMBuzzer() { return make("pwm"); }
  std::unique_ptr<Component> FuelGauge() { return make("fuelgauge"); }
  std::unique_ptr<Component> PowerSupply(Component& fuelGauge) {
    return make("powersupply", {&fuelGauge});
  }
  std::unique_ptr<Component> SystemInformation() { return make("sysinfo"); }
  std::unique_ptr<Component> SensorStatistics() { return make("stats"); }
  std::unique_ptr<Component> SensorManager(Component& port, Component& stats) {
    return make("sensor", {&port, &stats});
  }
  std::unique_ptr<Component> Sound(Component& pwm) { return make("sound", {&pwm}); }
  std::unique_ptr<Component> Wifi() { return make("wifi"); }
  std::unique_ptr<Component> PowerView(Component& supply) { return make("powerview", {&supply}); }
  std::unique_ptr<FakeSerialNumbers> SerialNumbers() {
    return make<FakeSerialNumbers>("serialnum");
  }
  std::unique_ptr<Component> DataControl(Component& sensor, Component& storage, Component& stats,
                                         Component& serialNumbers) {
    return make("datacontrol", {&sensor, &storage, &stats, &serialNumbers});
  }
  std::unique_ptr<Component> TimeZoneControl() { return make("timezone"); }
  std::unique_ptr<Component> NetComms(Component& wifi, Component& timezone) {
    return make("netcomms", {&wifi, &timezone});
  }
  std::unique_ptr<Component> Menu(Component& dataControl, Component& sound, Component& sensor,
                                  Component& serialNumbers, Component& wifi, Component& netComms,
                                  platform::UiExecutor& executor) {
    // Stores the executor's address so the test can check it is the one from Options.
    menuExecutor = &executor;
    return make("menu", {&dataControl, &sound, &sensor, &serialNumbers, &wifi, &netComms});
  }
  std::unique_ptr<Component> AQI() { return make("aqi"); }
  std::unique_ptr<Component> DisplayDevices(Component& sensor, Component& sound, Component& usb,
                                            Component& aqi, Component& power, Component& sysInfo,
                                            Component& netComms, Component& wifi,
                                            Component& serialNumbers, Component& stats) {
    return make("devices", {&sensor, &sound, &usb, &aqi, &power, &sysInfo, &netComms, &wifi,
                            &serialNumbers, &stats});
  }
  std::unique_ptr<FakeDisplay> Display(Component& lcd, Component& menu, Component& storage,
                                       RuntimeInterfacer& runtime, Component& devices,
                                       Component& timezone, Component& dataControl,
                                       platform::UiExecutor& executor) {
    // Stores the addresses of the runtime and executor the builder passed, and points the
    // display's dialogThread at this factory's field.
    displayRuntime = &runtime;
    displayExecutor = &executor;
    auto d =
        make<FakeDisplay>("display", {&lcd, &menu, &storage, &devices, &timezone, &dataControl});
    d->dialogThread = &dialogThread;
    return d;
  }
  std::unique_ptr<Component> Upgrade(DisplayComponent& display, RuntimeInterfacer& runtime) {
    upgradeRuntime = &runtime;
    return make("upgrade", {&display});
  }
  // The real watchdog over the recording notifier; when StartWatch reports zero, creation fails
  // and Build ends the process.
  helpers::Result<std::unique_ptr<watchdog::Watchdog>> Watchdog() {
    return watchdog::Watchdog::New(&log_, &notifier_);
  }
  // Keeps a plain pointer for tests, while ownership moves into Built.
  std::unique_ptr<FakeGpio> GPIO() {
    auto g = make<FakeGpio>("gpio");
    gpio = g.get();
    return g;
  }

  helpers::Error storageInitError;
  helpers::Error storageCloseError;
  std::thread::id dialogThread;
  FakeGpio* gpio = nullptr;
  const platform::UiExecutor* menuExecutor = nullptr;
  const platform::UiExecutor* displayExecutor = nullptr;
  const RuntimeInterfacer* displayRuntime = nullptr;
  const RuntimeInterfacer* upgradeRuntime = nullptr;

 private:
  Journal& j_;
  dbg::Logger& log_;

 public:
  // Public so tests can disable the watch or preset stopError before running.
  FakeNotifier notifier_;
};

// Ends the application after a number of polls; may act on the display on its way.
class FakeRuntime final : public RuntimeInterfacer {
 public:
  // passes is the poll number that ends the application.
  explicit FakeRuntime(int passes) : passes_(passes) {}
  void Close() override {}
  // On the chosen poll it shows a "bye" dialog through the displayer it was given, which in
  // AppMain is the UI-thread wrapper. polls is atomic because the main-loop thread writes it and
  // the test reads it afterwards.
  bool ExitApplication(dbg::Logger&, ExitAppDisplayer& display) override {
    ++polls;
    if (polls == passes_) {
      display.ShowConfirmDialog("", "bye", tpdisplay::DialogBtnOpts{}, nullptr);
      return true;
    }
    return false;
  }
  void Reboot() override {}
  void Shutdown() override {}
  std::atomic<int> polls{0};

 private:
  int passes_;
};

class AppMainTest : public ::testing::Test {
 protected:
  void run(int passes) {
    // The runtime is local to run, so the poll count and the wiring check are read here, before it
    // goes out of scope.
    FakeRuntime runtime(passes);
    AppMain(Options{"v1.3.0", "abc1234", log_, runtime, executor_, clock_,
                    [this](std::string_view line) { printed_.emplace_back(line); }},
            factory_);
    polls_ = runtime.polls;
    runtimeWired_ = factory_.displayRuntime == &runtime && factory_.upgradeRuntime == &runtime;
  }

  Journal j_;
  testsupport::FakeClock clock_;
  testsupport::MemorySink out_;
  logging::Logger log_{out_.sink(), clock_};
  RecordingFactory factory_{j_, log_};
  platform::UiExecutor executor_;
  std::vector<std::string> printed_;
  int polls_ = 0;
  bool runtimeWired_ = false;  // the display and the upgrade got the builder's runtime
};

TEST_F(AppMainTest, BuildsInitialisesRunsAndTearsDownInTheFixedOrders) {
  // Polls 1 and 2 return false and each is followed by an update pass; poll 3 ends the loop before
  // any update.
  run(3);
  EXPECT_EQ(j_.With("new "),
            (std::vector<std::string>{
                "config",    "uart",        "storage",   "lcd",         "usb",      "pwm",
                "fuelgauge", "powersupply", "sysinfo",   "stats",       "sensor",   "sound",
                "wifi",      "powerview",   "serialnum", "datacontrol", "timezone", "netcomms",
                "menu",      "aqi",         "devices",   "display",     "upgrade",  "gpio"}));
  EXPECT_EQ(j_.With("version "), std::vector<std::string>{"v1.3.0 abc1234"});
  // Each step is wired to the objects it needs, built by the steps before it.
  EXPECT_EQ(j_.With("inputs "),
            (std::vector<std::string>{
                "powersupply: fuelgauge", "sensor: uart stats", "sound: pwm",
                "powerview: powersupply", "datacontrol: sensor storage stats serialnum",
                "netcomms: wifi timezone", "menu: datacontrol sound sensor serialnum wifi netcomms",
                "devices: sensor sound usb aqi powerview sysinfo netcomms wifi serialnum stats",
                "display: lcd menu storage devices timezone datacontrol", "upgrade: display"}));
  EXPECT_EQ(factory_.menuExecutor, &executor_);
  EXPECT_EQ(factory_.displayExecutor, &executor_);
  EXPECT_TRUE(runtimeWired_);
  // The Init order follows Start exactly.
  EXPECT_EQ(j_.With("init "),
            (std::vector<std::string>{"powersupply", "uart", "gpio", "storage", "pwm", "sound",
                                      "netcomms", "display", "upgrade"}));
  EXPECT_EQ(j_.With("complete "),
            (std::vector<std::string>{"config", "sensor", "powersupply", "powerview", "netcomms",
                                      "display", "menu", "datacontrol"}));
  // Two full passes before the third poll ends the loop, each in the participants' order.
  const std::vector<std::string> pass{"config",      "sensor",  "netcomms", "usb",
                                      "datacontrol", "upgrade", "wifi"};
  std::vector<std::string> twoPasses = pass;
  twoPasses.insert(twoPasses.end(), pass.begin(), pass.end());
  EXPECT_EQ(j_.With("update "), twoPasses);
  EXPECT_EQ(polls_, 3);
  EXPECT_EQ(j_.With("close "),
            (std::vector<std::string>{"config", "sensor", "netcomms", "usb", "datacontrol",
                                      "upgrade", "wifi", "uart", "sound", "menu", "lcd", "storage",
                                      "pwm", "powersupply", "fuelgauge"}));
  EXPECT_EQ(j_.With("activity "), (std::vector<std::string>{"PowerUp", "Shutdown"}));

  // Readiness comes before any Init; the watchdog is closed last, after the threads ended.
  const auto all = j_.Entries();
  // Gives an entry's index, or the journal size when it is missing, so the EXPECT_LT checks below
  // also fail on a missing entry.
  auto at = [&](const std::string& e) {
    return std::find(all.begin(), all.end(), e) - all.begin();
  };
  // READY=1 precedes the first Init, so readiness is sent while Build creates the watchdog, before
  // Start.
  EXPECT_LT(at("notify READY=1"), at("init powersupply"));
  // The watchdog closes last, so its STOPPING=1 is the final entry.
  EXPECT_EQ(all.back(), "notify STOPPING=1");
  // The GPIO thread is joined inside Run before teardown writes the Shutdown record.
  EXPECT_LT(at("gpio poll ended"), at("activity Shutdown"));
  EXPECT_TRUE(printed_.empty());

  const auto msgs = out_.Messages();
  const std::string dashes(69, '-');
  const std::vector<std::string> banner{
      "level=info msg=" + dashes,
      "level=info msg=  Zov Application Starting: version v1.3.0, commit abc1234",
      "level=info msg=  Box Serial Number KB1234, SOM Serial Number SOM99",
      "level=info msg=" + dashes};
  // std::search requires the four banner lines to appear back to back in the log.
  EXPECT_NE(std::search(msgs.begin(), msgs.end(), banner.begin(), banner.end()), msgs.end());
  EXPECT_TRUE(out_.Contains("msg=Running without the clientapp server"));
  EXPECT_TRUE(out_.Contains("msg=Zov Application terminating."));
}

TEST_F(AppMainTest, TheExitRoadReachesTheDisplayOnTheUiThread) {
  run(2);
  EXPECT_EQ(j_.With("ui dialog "), std::vector<std::string>{"bye"});
  // The dialog ran on the test's own thread, because AppMain's Run makes its caller the UI thread.
  EXPECT_EQ(factory_.dialogThread, std::this_thread::get_id());
}

TEST_F(AppMainTest, AFailedStorageInitIsLoggedAndStartUpGoesOn) {
  factory_.storageInitError = helpers::Error::New("unable to open database file");
  // Exits on the first poll, so no update pass runs, but Start has already logged the error and
  // the banner.
  run(1);
  EXPECT_TRUE(out_.Contains("level=error msg=initialising: unable to open database file"));
  EXPECT_TRUE(out_.Contains("Zov Application Starting"));
}

TEST_F(AppMainTest, TeardownErrorsAreCollectedInOrderWithTheWatchdogLast) {
  factory_.storageCloseError = helpers::Error::New("database is locked");
  factory_.notifier_.stopError = helpers::Error::New("no notify socket");
  run(1);
  // The storage close error, a closer, comes before the notifier's stop error, because the
  // watchdog closes last.
  EXPECT_EQ(printed_,
            std::vector<std::string>{"Zov Teardown error: database is locked; no notify socket"});
}

TEST(AppMainFatal, WithoutAWatchdogReadinessIsSentAndNothingIsInitialised) {
  // Threadsafe style re-runs the test binary for the child, which gtest advises when threads are
  // in use.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Journal j;
        testsupport::FakeClock clock;
        logging::Logger log(logging::StderrSink(), clock);
        RecordingFactory factory(j, log);
        factory.notifier_.enabled = false;
        platform::UiExecutor executor;
        FakeRuntime runtime(1);
        AppMain(Options{"v", "c", log, runtime, executor, clock, nullptr}, factory);
      },
      ::testing::ExitedWithCode(1), "level=fatal msg=watchdog not enabled on OS");
}

// --- The UI thread ---------------------------------------------------------------------

class RecordingUi final : public UiDisplayer {
 public:
  void Update() override { record("update"); }
  void ButtonPressed(buttons::ID id, int ms) override {
    record("pressed " + helpers::TextOf(id) + " " + std::to_string(ms));
  }
  void ButtonReleased(buttons::ID id) override { record("released " + helpers::TextOf(id)); }
  void UpdateFromUserInput() override { record("redraw"); }
  // Each call is appended and then counted, so a waiter that sees recorded reach n knows n calls
  // were made.
  void record(std::string call) {
    calls.push_back(std::move(call));
    ++recorded;
  }
  // Written on the UI thread; read by the test once that thread has ended.
  std::vector<std::string> calls;
  // How many calls were recorded so far, for another thread to wait on.
  std::atomic<int> recorded{0};
};

TEST(UiThread, TickPressAndReleaseRules) {
  testsupport::FakeClock clock;
  RecordingUi ui;
  int checkIns = 0;
  UiThread t(
      ui, [&] { ++checkIns; }, clock);
  const auto start = clock.Steady();
  // The first refresh is due 1 ms after construction; after it, refreshes come every 1 s.
  EXPECT_EQ(t.NextTick(), start + 1ms);  // the first refresh comes after 1 ms

  clock.Advance(1ms);
  t.OnTick();
  EXPECT_EQ(t.NextTick(), clock.Steady() + 1s);

  clock.Advance(300ms);
  const auto beforeRelease = t.NextTick();
  // A release is passed to the display but neither redraws nor moves the next tick.
  t.OnButton({buttons::ID::Up, buttons::Action::Release, 0});
  EXPECT_EQ(t.NextTick(), beforeRelease);  // a release neither redraws nor postpones

  // A press passes its milliseconds on, then redraws and resets the next tick to now plus 1 s.
  t.OnButton({buttons::ID::Ok, buttons::Action::Press, 1250});
  EXPECT_EQ(t.NextTick(), clock.Steady() + 1s);  // a press redraws and postpones

  clock.Advance(100ms);
  // An action that is neither Press nor Release only redraws and postpones; no pressed or released
  // call is made.
  t.OnButton({buttons::ID::Down, static_cast<buttons::Action>(7), 0});
  EXPECT_EQ(t.NextTick(), clock.Steady() + 1s);

  EXPECT_EQ(ui.calls, (std::vector<std::string>{"update", "released Up/sw2", "pressed Ok/sw6 1250",
                                                "redraw", "redraw"}));
}

TEST(UiThread, RunRefreshesHandsOverButtonsAndEndsOnStop) {
  RecordingUi ui;
  std::atomic<int> checkIns{0};
  // No clock is passed here, so the real timing is used.
  UiThread t(ui, [&] { ++checkIns; });
  platform::UiExecutor executor;
  ButtonQueue buttons(6);
  std::stop_source stop;
  std::atomic<bool> posted{false};
  std::jthread stopper([&] {
    // Waits (a while at most, however slow the machine) until the UI thread got that far.
    const auto waitFor = [](const auto& reached) {
      // Waits at most 10 s per condition, so stop is always requested and t.Run returns even when
      // a step never happens.
      const auto until = std::chrono::steady_clock::now() + 10s;
      while (!reached() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
      }
    };
    waitFor([&] { return ui.recorded >= 1; });  // the first refresh is due after 1 ms
    buttons.TryPush({buttons::ID::Left, buttons::Action::Press, 0});
    // Work posted from another thread runs on the UI thread too.
    executor.Post([&] {
      ui.record("posted");
      posted = true;
    });
    // Four records: the update, the press, its redraw and the posted work.
    waitFor([&] { return posted && ui.recorded >= 4; });  // update, press, redraw, posted
    stop.request_stop();
  });
  t.Run(executor, buttons, stop.get_token());
  stopper.join();
  // Run reported to the check-in callback at least twice.
  EXPECT_GE(checkIns, 2);
  auto has = [&](const std::string& c) {
    return std::find(ui.calls.begin(), ui.calls.end(), c) != ui.calls.end();
  };
  EXPECT_TRUE(has("update"));
  EXPECT_TRUE(has("pressed Left/sw5 0"));
  EXPECT_TRUE(has("posted"));
}

// --- Merging button queues -------------------------------------------------------------

TEST(Merge, OneQueueIsItselfSeveralAreFannedInNoneIsClosed) {
  auto only = std::make_shared<ButtonQueue>(6);
  // A single queue is returned as it is, and no queues give a queue that is already closed.
  EXPECT_EQ(Merge({only}).queue, only);
  EXPECT_TRUE(Merge({}).queue->Closed());

  auto a = std::make_shared<ButtonQueue>(2);
  auto b = std::make_shared<ButtonQueue>(2);
  Merged m = Merge({a, b});
  a->TryPush({buttons::ID::Up, buttons::Action::Press, 0});
  b->TryPush({buttons::ID::Down, buttons::Action::Press, 0});
  int got = 0;
  while (got < 2) {
    // Each pushed event comes out of the merged queue within 2 s, whichever input it came from.
    ASSERT_TRUE(m.queue->PopFor(2s).has_value());
    ++got;
  }
  a->Close();
  b->Close();
  // The merged queue reports closed only after both inputs are closed and it is empty.
  EXPECT_EQ(m.queue->PopFor(2s), std::nullopt);  // closed once both inputs are
  EXPECT_TRUE(m.queue->Closed());
}

}  // namespace
}  // namespace appMain
