#include "internal/hal/halUSB/halUSB.hpp"

#include <utility>

namespace halUSB {

USB::USB(dbg::Logger& logger, std::string stateFile, std::unique_ptr<filewatcher> watcher)
    : usbState_(logger, std::move(stateFile), std::move(watcher)) {
}

helpers::Error USB::Update() {
  usbState_.update();
  return {};
}

helpers::Error USB::Close() {
  if (!usbState_.watcher) {
    return {};
  }
  helpers::Error err = usbState_.watcher->Close();
  usbState_.watcher.reset();
  return err;
}

void USB::connectionState::update() {
  if (!watcher) {
    return;
  }
  const common::FileWatchResult check = watcher->CheckFileWatcherEvent(data);
  const bool changed = check.Event.has_value() && !check.Err;

  if (!retrieved || changed) {
    // A failed read leaves the state as it was; the next pass (or event) tries again. One
    // that succeeds is the state: from then on only the watcher's events bring a new one.
    if (auto content = fileLocation.ReadStr()) {
      retrieved = true;
      const bool now = *content != kNotAttached;
      if (now != connected.load()) {
        connected = now;
        logger.Info("USB connected:", now, "(" + *content + ")");
      }
    }
  }

  // A watcher that keeps failing the same way is logged once.
  if (check.Err && check.Err != err && check.Err.Message() != err.Message()) {
    logger.Debug("usbState watcher error:", check.Err);
    err = check.Err;
  }
}

std::unique_ptr<USB> New(dbg::Logger& logger, std::string stateFile, const platform::Clock& clock) {
  common::NewFileWatcherResult w = common::NewHVFileWatcher(
      "usbState", logger, {stateFile}, /*notificationMode=*/true, /*pollInitOnly=*/false, clock);
  return std::make_unique<USB>(logger, std::move(stateFile),
                               common::AsFileWatching(std::move(w.Watcher)));
}

}  // namespace halUSB
