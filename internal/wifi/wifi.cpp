/*
 * Builds the Wifi object, its USB watcher and its three threads, and implements the public methods
 * by forwarding to the commander, the internet check, the verifier and the attempt. Service
 * switching runs under fileMutex_, the station record is read under stationMutex_, and Close stops
 * and joins the threads.
 */
#include "internal/wifi/wifi.hpp"

#include <utility>

#include "internal/platform/deviceRoot.hpp"
#include "internal/wifi/scan.hpp"
#include "internal/wifi/services.hpp"
#include "internal/wifi/wpaconf/credentials.hpp"
#include "vorrel/helpers/strings.hpp"

namespace wifi {

// Members are initialised in declaration order. commander_ uses *runner_, and internet_ and
// attempt_ use *clock_, so those pointers must stay declared before them.
Wifi::Wifi(dbg::Logger& logger, Pinger& pinger, Options opts)
    : logger_(logger),
      runner_(opts.Runner != nullptr ? opts.Runner : &platform::DefaultRunner()),
      clock_(opts.Clock != nullptr ? opts.Clock : &platform::DefaultClock()),
      commander_(*runner_, opts.CommandTimeout),
      stationFile_(opts.StationFile.empty() ? platform::DevicePath("/etc/wpa_supplicant.conf")
                                            : std::move(opts.StationFile)),
      supportDirectory_(std::move(opts.SupportDirectory)),
      commandTimeout_(opts.CommandTimeout),
      scanInterval_(opts.ScanInterval),
      pollInterval_(opts.PollInterval),
      watch_(std::move(opts.Watcher)),
      internet_(pinger, logger, *clock_, opts.InternetHost),
      attempt_(*clock_) {
  // The lambda captures opts by reference; Watcher has already been moved out of it, but USBMount
  // is still intact. A failure to create the watcher is logged only at debug level, and the import
  // then never sees events.
  watch_.SetIfNone([&]() -> std::unique_ptr<USBWatcher> {
    const std::string mount =
        opts.USBMount.empty() ? platform::DevicePath("/mnt/usbmount") : opts.USBMount;
    common::NewFileWatcherResult w =
        common::NewHVFileWatcher("wifi", logger_, {mount}, /*notificationMode=*/true,
                                 /*pollInitOnly=*/false, *clock_);
    if (w.Err) {
      logger_.Debug("Failed to watch usb mount:", w.Err);
      return nullptr;
    }
    return common::AsFileWatching(std::move(w.Watcher));
  });
  // The threads are started last, once every member they use has been built. Each loop receives
  // its jthread's stop token.
  if (opts.StartThreads) {
    threads_.emplace_back([this](std::stop_token stop) { scanLoop(stop); });
    threads_.emplace_back([this](std::stop_token stop) { internetLoop(stop); });
    threads_.emplace_back([this](std::stop_token stop) { pollLoop(stop); });
  }
}

Wifi::~Wifi() {
  Close();
}

helpers::Error Wifi::Close() {
  watch_.Close();
  // Swapping under threadsMutex_ leaves an empty vector behind, so a second Close, including the
  // destructor's, joins nothing.
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(threadsMutex_);
    threads.swap(threads_);
  }
  for (std::jthread& t : threads) {
    // Every stop is requested before any join, so the threads wind down together rather than one
    // after another.
    t.request_stop();
  }
  for (std::jthread& t : threads) {
    if (t.joinable()) {
      t.join();
    }
  }
  return {};
}

helpers::Error Wifi::On() {
  std::lock_guard lock(fileMutex_);
  return SetServicesEnabled(commander_, true);
}

helpers::Error Wifi::Off() {
  // The status is set before fileMutex_ is taken, so that lock never nests around the internet
  // check's own.
  internet_.SetStatus(Status::Disconnected);
  std::lock_guard lock(fileMutex_);
  return SetServicesEnabled(commander_, false);
}

helpers::Error CheckPassphrase(std::string_view passphrase) {
  // Trimmed the same way the save trims, so a passphrase with surrounding blanks is judged by what
  // would be stored.
  return wpaconf::ValidatePassword(helpers::TrimSpace(passphrase));
}

helpers::Error Wifi::SetWifiCredentials(std::string_view ssid, std::string_view password,
                                        bool reconfigure) {
  helpers::Error err = storeCredentials(ssid, password, reconfigure);
  // Only a failed save with reconfigure becomes the verdict; without reconfigure the verdict is
  // left as it was.
  if (err && reconfigure) {
    attempt_.SaveFailed(err);
  }
  return err;
}

helpers::Result<std::vector<Network>> Wifi::NetworkList() {
  return wifi::NetworkList(commander_);
}

helpers::Result<std::vector<std::string>> Wifi::SSIDList() {
  return wifi::SSIDList(commander_);
}

Status Wifi::CurrentStatus() const {
  return internet_.CurrentStatus();
}

void Wifi::SetStatus(Status s) {
  internet_.SetStatus(s);
}

bool Wifi::Connected() const {
  std::lock_guard lock(stationMutex_);
  // Both flags come from the same poll, read under one lock.
  return station_.isConnected && station_.isAuthorized;
}

double Wifi::SignalStrength() const {
  std::lock_guard lock(stationMutex_);
  return station_.SignalStrength;
}

Verdict Wifi::ReconfigurationResult() const {
  return attempt_.Result(verifier_);
}

void Wifi::UpdateStatus(const std::function<void()>& onDisconnected,
                        const std::function<void()>& onNoInternet,
                        const std::function<void(double)>& onConnected) const {
  switch (CurrentStatus()) {
    case Status::Disconnected:
      onDisconnected();
      break;
    case Status::ConnectedNoInternet:
      onNoInternet();
      break;
    case Status::Connected:
      // The signal level is read only when reporting Connected.
      onConnected(SignalStrength());
      break;
    case Status::APMode:
      // The hot-spot status triggers none of the callbacks.
      break;
  }
}

}  // namespace wifi
