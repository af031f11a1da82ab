// The menu's life: construction, the display, the start-up refresh, the worker and Close.
#include "internal/ui/menu/menu.hpp"
#include "internal/config/tpconfig/settingKeys.hpp"

#include <utility>

namespace menu {

namespace keys = tpconfig::keys;

namespace {

// The display before one is registered: every call does nothing and every question gets
// the empty answer.
class noDisplay final : public screens::MenuDisplayer {
 public:
  bool ButtonIsPressed(buttons::ID) override { return false; }
  void CloseConfirmDialog(const std::string&) override {}
  void DismissCurrentPopupScreen(buttons::ID) override {}
  void DoAboutBattery() override {}
  void DoAboutKestle() override {}
  void DoAboutSensorHead() override {}
  void DoCalibrationStart() override {}
  void DoKeyboard(const std::string&, const std::string&, bool,
                  std::function<void(const std::string&)>, std::function<void()>,
                  screens::TextValidator, bool) override {}
  void DoTimezoneSelect(const std::string&) override {}
  bool Navigate(buttons::ID) override { return false; }
  void OnAnalogOutChange() override {}
  screens::MenuQueryAnswer OnQueryScreen(tpmenu::MenuQuery, const screens::MenuQueryArg&) override {
    return {};
  }
  bool OnUpdateScreen(tpmenu::MenuAction, const screens::MenuEditArgs&) override { return false; }
  PopupShowing PopupScreenShowing() override { return {}; }
  std::pair<std::string, helpers::Error> ResetAllAccessPtServices() override { return {}; }
  bool ResetLCDBrightness() override { return false; }
  void SelectItemOnCurrentScreen(const std::string&, int) override {}
  tpsensor::SensorReadData SensorData() override { return {}; }
  void SetScreen(const std::string&, tpdisplay::ScreenMode) override {}
  void ShowConfirmDialog(const std::string&, const std::string&, tpdisplay::DialogBtnOpts,
                         std::function<void(bool)>) override {}
  void UpdateMenuContent() override {}
  void UpdateMenuInfobar(const std::string&, const std::vector<std::string>&,
                         const std::vector<float>&, int, bool) override {}
  void UpdateScreenTextData(tpdisplay::ScreenMode, const std::vector<std::string>&) override {}
  void ShowCurrentSensorCalib() override {}
};

}  // namespace

// display_ is set from noDisplay_.get(), which works only because noDisplay_ is declared before
// display_ in the class and members are initialized in declaration order. The network builder's
// lambda captures this, so each time the builder is asked for rows it calls networkPageRows on
// this menu.
Menu::Menu(dbg::Logger& logger, Services services, Options options)
    : logger_(logger),
      config_(services.config),
      dataControl_(services.dataControl),
      sound_(services.sound),
      sensor_(services.sensor),
      wifi_(services.wifi),
      network_(services.network),
      serialNum_(services.serialNum),
      post_(std::move(options.post)),
      passwordValidator_(std::move(options.passwordValidator)),
      clock_(options.clock),
      noDisplay_(std::make_unique<noDisplay>()),
      display_(noDisplay_.get()),
      spanMenuBuilder_(std::make_shared<spanMenuBuilder>()),
      networkBuilder_(std::make_shared<menuBuilder>(
          [this](const tpmenu::BuilderItem&) { return networkPageRows(); })),
      alive_(std::make_shared<std::atomic<bool>>(true)) {
  // The pages are built last, once every service, builder and the liveness flag are in place.
  buildMenu();
}

Menu::~Menu() {
  // Close clears the liveness flag and stops the worker, so no queued job or posted result touches
  // the menu while its members are destroyed.
  Close();
}

void Menu::RegisterDisplay(screens::MenuDisplayer* display) {
  // A null display falls back to the do-nothing display, so display_ is never null and no caller
  // needs to check it.
  display_ = display != nullptr ? display : noDisplay_.get();
}

void Menu::InitsComplete() {
  // The menu registers as listener and converter before the full refresh below, and the builders
  // are attached first, so the refresh sees the built span and network rows.
  config_.RegisterUserSettingChange(this);
  config_.RegisterSensorValMenuOptions(this);
  spanMenuBuilder_->clear();
  SetMenuItemBuilder(keys::kSpan, spanMenuBuilder_);
  SetMenuItemBuilder(keys::kWifiSelectNetworks, networkBuilder_);
  UserSettingChanged("");
}

helpers::Error Menu::Close() {
  // The flag is cleared before the worker stops, so a result already posted but not yet run on the
  // UI thread is skipped too.
  alive_->store(false);
  worker_.Close();
  return {};
}

// The job runs in two halves: the outer call does the slow work on the worker and returns the
// inner function, which then runs on the UI thread through post.
void Menu::runLong(std::function<std::function<void()>()> job) {
  if (!post_) {
    // Nobody to hand the result to another thread: the job runs here.
    job()();
    return;
  }
  // A weak pointer is used so that if the menu is destroyed and alive_ is freed, lock returns null
  // and the job is skipped.
  std::weak_ptr<std::atomic<bool>> alive = alive_;
  // post is captured by value, so the worker never reads the menu's own post_ member.
  worker_.Post([job = std::move(job), alive, post = post_] {
    // The flag is checked before the job starts, so jobs still queued at Close never run.
    if (auto a = alive.lock(); !a || !a->load()) {
      return;
    }
    std::function<void()> done = job();
    // The flag is checked again on the UI thread, because Close can come between the end of the
    // job and the run of its result.
    post([alive, done = std::move(done)] {
      if (auto a = alive.lock(); a && a->load()) {
        done();
      }
    });
  });
}

}  // namespace menu
