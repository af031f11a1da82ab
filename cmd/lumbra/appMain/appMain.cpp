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
  explicit App(Options options) : o_(std::move(options)), log_(o_.logger) {
    if (!o_.printLine) {
      o_.printLine = [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
      };
    }
  }

  void Build();
  void Run();

 private:
  void mainLoop(std::stop_source& appStop, watchdog::Participant& checkIn);
  void teardown();

  Options o_;
  dbg::Logger& log_;

  std::unique_ptr<Component> config_, uart_, lcd_, usb_, pwm_, fuelGauge_, powerSupply_, sysInfo_,
      stats_, sensor_, sound_, wifi_, powerView_, dataControl_, tzControl_, netcomms_, menu_, aqi_,
      devices_, upgrade_;
  std::unique_ptr<StorageComponent> storage_;
  std::unique_ptr<SerialNumbersComponent> serialNumbers_;
  std::unique_ptr<DisplayComponent> display_;
  std::unique_ptr<watchdog::Watchdog> watchdog_;
  std::unique_ptr<GpioComponent> gpio_;

  std::vector<Component*> participants_;  // main-loop order
  std::vector<Component*> closers_;       // close order after the participants
};

void App::Build() {
  Factory& f = o_.factory;
  config_ = f.Configuration(o_.version, o_.commit);
  uart_ = f.SerialPort();
  storage_ = f.Storage();
  lcd_ = f.LCD();
  usb_ = f.USBState();
  pwm_ = f.PWMBuzzer();
  fuelGauge_ = f.FuelGauge();
  powerSupply_ = f.PowerSupply();
  sysInfo_ = f.SystemInformation();
  stats_ = f.SensorStatistics();
  sensor_ = f.SensorManager();
  sound_ = f.Sound();
  wifi_ = f.Wifi();
  powerView_ = f.PowerView();
  serialNumbers_ = f.SerialNumbers();
  dataControl_ = f.DataControl();
  tzControl_ = f.TimeZoneControl();
  netcomms_ = f.NetComms();
  menu_ = f.Menu();
  aqi_ = f.AQI();
  devices_ = f.DisplayDevices();
  log_.Info("Running without the clientapp server");
  display_ = f.Display();
  upgrade_ = f.Upgrade();
  auto wd = f.Watchdog();
  if (!wd) {
    log_.Fatal(wd.error());
  }
  watchdog_ = std::move(*wd);
  gpio_ = f.GPIO();

  participants_ = {config_.get(),      sensor_.get(),  netcomms_.get(), usb_.get(),
                   dataControl_.get(), upgrade_.get(), wifi_.get()};
  closers_ = {uart_.get(),    sound_.get(), menu_.get(),        lcd_.get(),
              storage_.get(), pwm_.get(),   powerSupply_.get(), fuelGauge_.get()};

  powerSupply_->Init();
  uart_->Init();
  gpio_->Init();
  if (auto err = storage_->Init()) {
    log_.Error("initialising:", err);
  }
  pwm_->Init();
  sound_->Init();
  netcomms_->Init();
  display_->Init();
  upgrade_->Init();

  for (Component* c :
       {config_.get(), sensor_.get(), powerSupply_.get(), powerView_.get(), netcomms_.get(),
        static_cast<Component*>(display_.get()), menu_.get(), dataControl_.get()}) {
    c->InitsComplete();
  }

  const std::string dashes(69, '-');
  log_.Info(dashes);
  log_.Info("  Zov Application Starting: version " + o_.version + ", commit", o_.commit);
  log_.Info("  Box Serial Number " + serialNumbers_->Box() + ", SOM Serial Number " +
            serialNumbers_->SOM());
  log_.Info(dashes);
  storage_->LogUserActivity(tphalStorage::DBActivityType::PowerUp, "", "");
}

void App::mainLoop(std::stop_source& appStop, watchdog::Participant& checkIn) {
  ExitDisplayOnUiThread exitDisplay(*display_, o_.executor);
  for (bool first = true;; first = false) {
    if (!first) {
      o_.clock.SleepFor(10ms);
    }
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
  watchdog::Participant& gpioCheckIn = watchdog_->Add("hal gpio");
  watchdog::Participant& uiCheckIn = watchdog_->Add("UI-update");
  watchdog::Participant& mainCheckIn = watchdog_->Add("main");
  Merged buttons = Merge({gpio_->Buttons()});
  watchdog_->Run();
  {
    std::jthread gpioThread([&] { gpio_->PollForEvents(appStop.get_token(), gpioCheckIn); });
    std::jthread mainLoopThread([&] { mainLoop(appStop, mainCheckIn); });

    UiThread ui(
        *display_, [&] { uiCheckIn.Feed(); }, o_.clock);
    ui.Run(o_.executor, *buttons.queue, appStop.get_token());

    // The main loop ended the application; every thread is joined before anything closes.
    mainLoopThread.join();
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
  storage_->LogUserActivity(tphalStorage::DBActivityType::Shutdown, "", "");
  log_.Info("Zov Application terminating.");
  std::vector<helpers::Error> errors;
  for (Component* p : participants_) {
    errors.push_back(p->Close());
  }
  for (Component* c : closers_) {
    errors.push_back(c->Close());
  }
  errors.push_back(watchdog_->Close());
  if (const helpers::Error err = helpers::Join(errors)) {
    o_.printLine("Zov Teardown error: " + err.Message());
  }
}

}  // namespace

void AppMain(Options options) {
  App app(std::move(options));
  app.Build();
  app.Run();
}

}  // namespace appMain
