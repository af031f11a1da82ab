/*
 * Runs what the builder built. Start calls Init in a fixed order, then InitsComplete, and logs the
 * banner. Run registers three watchdog participants and starts the GPIO poller and the main loop
 * on their own threads. The calling thread then serves the UI until the main loop's exit check
 * asks the application to stop. Teardown closes the participants, then the closers, then the
 * watchdog, and prints any joined errors as one line. ExitDisplayOnUiThread lets the runtime's
 * exit checks, made on the main-loop thread, reach the display through the UI executor.
 */
#include "cmd/lumbra/appMain/appMain.hpp"

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "cmd/lumbra/appMain/merge.hpp"
#include "cmd/lumbra/appMain/uiThread.hpp"

namespace appMain {

namespace {

using namespace std::chrono_literals;

// How long the exit road waits for the UI thread to take a display call.
constexpr auto kDisplayCallTimeout = 5s;

// The display as the main loop's exit road reaches it: every call runs on the UI thread.
class ExitDisplayOnUiThread final : public ExitAppDisplayer {
 public:
  // Each display call is handed to executor_.RunSync with the 5 s kDisplayCallTimeout, so the
  // main-loop thread never calls display_ itself.
  ExitDisplayOnUiThread(ExitAppDisplayer& display, platform::UiExecutor& executor)
      : display_(display), executor_(executor) {}

  void CloseConfirmDialog(const std::string& text) override {
    executor_.RunSync([&] { display_.CloseConfirmDialog(text); }, kDisplayCallTimeout);
  }
  void RecoverFromFailedShutdown(bool answer) override {
    executor_.RunSync([&] { display_.RecoverFromFailedShutdown(answer); }, kDisplayCallTimeout);
  }
  void ShowConfirmDialog(const std::string& title, const std::string& message,
                         tpdisplay::DialogBtnOpts buttons,
                         std::function<void(bool)> callback) override {
    executor_.RunSync(
        [&] { display_.ShowConfirmDialog(title, message, buttons, std::move(callback)); },
        kDisplayCallTimeout);
  }
  void UpdateFromUserInput() override {
    executor_.RunSync([&] { display_.UpdateFromUserInput(); }, kDisplayCallTimeout);
  }

 private:
  ExitAppDisplayer& display_;
  platform::UiExecutor& executor_;
};

class App {
 public:
  // o_ is initialised before log_ binds to o_.logger, since members follow declaration order. An
  // empty printLine is replaced with one that writes the line, a newline and a flush to standard
  // output.
  App(Options options, Built built)
      : o_(std::move(options)), log_(o_.logger), b_(std::move(built)) {
    if (!o_.printLine) {
      o_.printLine = [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
      };
    }
  }

  void Start();
  void Run();

 private:
  void mainLoop(std::stop_source& appStop, watchdog::Participant& checkIn);
  void teardown();

  // The order of these fields matters: log_ refers into o_, and participants_ and closers_ are
  // built from b_'s pointers, so each must be declared after what it reads.
  Options o_;
  dbg::Logger& log_;
  Built b_;

  // main-loop order
  const std::vector<Component*> participants_{
      b_.config.get(),      b_.sensor.get(),  b_.netComms.get(), b_.usb.get(),
      b_.dataControl.get(), b_.upgrade.get(), b_.wifi.get()};
  // close order after the participants
  const std::vector<Component*> closers_{b_.uart.get(),        b_.sound.get(),    b_.menu.get(),
                                         b_.lcd.get(),         b_.storage.get(),  b_.pwm.get(),
                                         b_.powerSupply.get(), b_.fuelGauge.get()};
};

void App::Start() {
  b_.powerSupply->Init();
  b_.uart->Init();
  b_.gpio->Init();
  // A storage Init error is logged as "initialising: <cause>" and start-up carries on.
  if (auto err = b_.storage->Init()) {
    log_.Error("initialising:", err);
  }
  b_.pwm->Init();
  b_.sound->Init();
  b_.netComms->Init();
  b_.display->Init();
  b_.upgrade->Init();

  // InitsComplete runs only after every Init above. The display is cast so the braced list has a
  // single element type, Component*.
  for (Component* c : {b_.config.get(), b_.sensor.get(), b_.powerSupply.get(), b_.powerView.get(),
                       b_.netComms.get(), static_cast<Component*>(b_.display.get()), b_.menu.get(),
                       b_.dataControl.get()}) {
    c->InitsComplete();
  }

  const std::string dashes(69, '-');
  log_.Info(dashes);
  log_.Info("  Zov Application Starting: version " + o_.version + ", commit", o_.commit);
  log_.Info("  Box Serial Number " + b_.serialNumbers->Box() + ", SOM Serial Number " +
            b_.serialNumbers->SOM());
  log_.Info(dashes);
  // The PowerUp record comes after the banner; teardown writes the matching Shutdown record.
  b_.storage->LogUserActivity(tphalStorage::DBActivityType::PowerUp, "", "");
}

void App::mainLoop(std::stop_source& appStop, watchdog::Participant& checkIn) {
  ExitDisplayOnUiThread exitDisplay(*b_.display, o_.executor);
  // The first pass does not sleep; each later pass waits 10 ms on o_.clock first.
  for (bool first = true;; first = false) {
    if (!first) {
      o_.clock.SleepFor(10ms);
    }
    // The exit check comes before the feed and the updates. With an exit on poll 3, only two full
    // update passes run. The stop request ends both the UI loop and the GPIO poll.
    if (o_.runtime.ExitApplication(log_, exitDisplay)) {
      appStop.request_stop();
      return;
    }
    checkIn.Feed();
    for (Component* p : participants_) {
      p->Update();
    }
  }
}

void App::Run() {
  std::stop_source appStop;
  // All three participants are added before the watchdog's Run.
  watchdog::Participant& gpioCheckIn = b_.watchdog->Add("hal gpio");
  watchdog::Participant& uiCheckIn = b_.watchdog->Add("UI-update");
  watchdog::Participant& mainCheckIn = b_.watchdog->Add("main");
  Merged buttons = Merge({b_.gpio->Buttons()});
  b_.watchdog->Run();
  {
    std::jthread gpioThread([&] { b_.gpio->PollForEvents(appStop.get_token(), gpioCheckIn); });
    std::jthread mainLoopThread([&] { mainLoop(appStop, mainCheckIn); });

    UiThread ui(
        *b_.display, [&] { uiCheckIn.Feed(); }, o_.clock);
    // Blocks on the calling thread until appStop is requested by mainLoop.
    ui.Run(o_.executor, *buttons.queue, appStop.get_token());

    // The main loop ended the application; every thread is joined before anything closes.
    mainLoopThread.join();
    // By now mainLoop has already requested the stop, and a second request has no further effect;
    // the GPIO thread is joined next.
    appStop.request_stop();
    gpioThread.join();
    for (auto& t : buttons.forwarders) {
      t.request_stop();
    }
    buttons.forwarders.clear();
  }
  teardown();
}

void App::teardown() {
  b_.storage->LogUserActivity(tphalStorage::DBActivityType::Shutdown, "", "");
  log_.Info("Zov Application terminating.");
  std::vector<helpers::Error> errors;
  // Participants close in main-loop order, then the closers, then the watchdog. Join links the
  // errors with "; ", for example "database is locked; no notify socket", and nothing is printed
  // when there are none.
  for (Component* p : participants_) {
    errors.push_back(p->Close());
  }
  for (Component* c : closers_) {
    errors.push_back(c->Close());
  }
  errors.push_back(b_.watchdog->Close());
  if (const helpers::Error err = helpers::Join(errors)) {
    o_.printLine("Zov Teardown error: " + err.Message());
  }
}

}  // namespace

// Start must come before Run. The call returns only after teardown.
void Run(Options options, Built built) {
  App app(std::move(options), std::move(built));
  app.Start();
  app.Run();
}

}  // namespace appMain
