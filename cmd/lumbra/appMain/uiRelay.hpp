// Calls from other threads carried onto the UI thread: data control's export notices (main
// loop and export threads), user-setting listeners (whatever thread wrote the setting), the
// set-up web server's notices (its request threads) and the upgrade manager's questions and
// progress (main loop and its worker).
//
// A relay posts each call through the UI executor; the call runs on the UI thread, at once
// when it was made there. Open, Close and the destructor run on the UI thread, and a call
// that reaches the UI thread after Close or after the relay is gone does nothing, so a
// closed or destroyed display or menu is never called. A relay lives as long as the
// component that owns it; the configuration keeps its listeners for the whole run, but once
// the application has closed its components nothing writes a setting.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/dataControl/tpdataControl/tpdataControl.hpp"
#include "internal/netcomms/webserver/webserver.hpp"
#include "internal/platform/uiExecutor.hpp"
#include "internal/upgrade/tpupgrade/tpupgrade.hpp"

namespace appMain {

class uiRelay {
 public:
  explicit uiRelay(platform::UiExecutor& executor) : executor_(executor) {}
  uiRelay(const uiRelay&) = delete;
  uiRelay& operator=(const uiRelay&) = delete;
  ~uiRelay() { Close(); }

  // On the UI thread: calls pass from now on, until Close.
  void Open() { *open_ = true; }
  void Close() { *open_ = false; }

 protected:
  // fn may use the relay: it runs only while the relay is open, so while it exists.
  void post(std::function<void()> fn) {
    executor_.Post([open = open_, fn = std::move(fn)] {
      if (*open) {
        fn();
      }
    });
  }

 private:
  platform::UiExecutor& executor_;
  // Shared with the queued calls, which may outlive the relay; UI thread only.
  std::shared_ptr<bool> open_ = std::make_shared<bool>(false);
};

// A user-setting listener whose calls run on the UI thread.
class SettingListenerOnUi final : public uiRelay, public tpconfig::UserSettingChanger {
 public:
  SettingListenerOnUi(platform::UiExecutor& executor, std::function<void(const std::string&)> fn)
      : uiRelay(executor), fn_(std::move(fn)) {}
  void UserSettingChanged(const std::string& key) override {
    post([this, key] { fn_(key); });
  }

 private:
  std::function<void(const std::string&)> fn_;
};

// Data control's export notices, run on the UI thread by the given target.
class ExportActionsOnUi final : public uiRelay, public tpdataControl::ExportActions {
 public:
  ExportActionsOnUi(platform::UiExecutor& executor, tpdataControl::ExportActions& target)
      : uiRelay(executor), t_(target) {}
  void OnStart(const std::string& format, const std::string& interval) override {
    post([this, format, interval] { t_.OnStart(format, interval); });
  }
  void OnSuccess(const std::string& format, const std::string& interval, int logs) override {
    post([this, format, interval, logs] { t_.OnSuccess(format, interval, logs); });
  }
  void OnFailure(const std::string& format, const std::string& interval,
                 const std::string& err) override {
    post([this, format, interval, err] { t_.OnFailure(format, interval, err); });
  }
  void OnAnalogOutChange() override {
    post([this] { t_.OnAnalogOutChange(); });
  }

 private:
  tpdataControl::ExportActions& t_;
};

// The set-up web server's notices, run on the UI thread by the display (any object with
// CloseConfirmDialog and WifiCredentialsChanged).
template <typename D>
class WebNoticesOnUi final : public uiRelay, public webserver::Displayer {
 public:
  WebNoticesOnUi(platform::UiExecutor& executor, D& display) : uiRelay(executor), d_(display) {}
  void CloseConfirmDialog(const std::string& id) override {
    post([this, id] { d_.CloseConfirmDialog(id); });
  }
  void WifiCredentialsChanged() override {
    post([this] { d_.WifiCredentialsChanged(); });
  }

 private:
  D& d_;
};

// The upgrade manager's questions and progress, run on the UI thread by the display (any
// tpupgrade::displayer). The answer and completion functions travel with the call.
class UpgradeNoticesOnUi final : public uiRelay, public tpupgrade::displayer {
 public:
  UpgradeNoticesOnUi(platform::UiExecutor& executor, tpupgrade::displayer& display)
      : uiRelay(executor), d_(display) {}
  void UpgradeFileDetected(const std::string& version, std::function<void(bool)> answer) override {
    post([this, version, answer = std::move(answer)]() mutable {
      d_.UpgradeFileDetected(version, std::move(answer));
    });
  }
  void UpgradeBootloaderDetected(const std::string& version,
                                 std::function<void(bool)> answer) override {
    post([this, version, answer = std::move(answer)]() mutable {
      d_.UpgradeBootloaderDetected(version, std::move(answer));
    });
  }
  void UpdateUpgradeProgress(const tpupgrade::UpgradeProgress& progress,
                             std::function<void()> done) override {
    post([this, progress, done = std::move(done)]() mutable {
      d_.UpdateUpgradeProgress(progress, std::move(done));
    });
  }

 private:
  tpupgrade::displayer& d_;
};

}  // namespace appMain
