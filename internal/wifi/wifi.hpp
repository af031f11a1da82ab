// The unit's Wi-Fi station on "wlan0": services on and off, the stored credentials, the
// connection check after new credentials, the link poll, the internet check and the status
// the indicators show.
//
// Construction starts three threads, stopped and joined by Close (or the destructor):
//   - scan trigger: every 60 s runs "iw wlan0 scan" (wpa_supplicant keeps the results);
//   - station poll: every 0.5 s reads the link, authorization and signal level, and feeds
//     the connection verifier;
//   - internet check: pings the internet host while the link is up and authorized, and
//     keeps the status.
// Every wait of these threads ends at once when Close is called.
//
// Locks: stationMutex_ guards the station record; the poll runs its commands first and
// takes the lock only to store what they found and feed the verifier (whose own mutex is
// taken inside it). fileMutex_ serialises the station-file writes, the reload request and
// the service commands (On, Off, and the hot-spot's EnableAccessPoint and DisableAccessPoint
// whole, their 1 s waits included), so two writers never interleave; none of these calls
// another of them. The status is guarded by the internet check's own mutex, taken inside
// fileMutex_ and never the other way round. No lock is held while a thread waits.
//
// Callers: the main loop (Update, Close), the UI thread and the menu's worker (menu and
// display, the hot-spot start), net comms' hot-spot reset (DisableAccessPoint, from the menu's
// worker, the UI thread or the set-up web server's turn-off thread), the set-up web server's
// threads (SetWifiCredentials, SSIDList) and the configuration's factory reset
// (ClearWifiCredentials). All public methods are safe from any thread.
//
// Passphrases never reach a log line; SSIDs are quoted before they do.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/common/fileWatcher.hpp"
#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/domain/wifi/wifi.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/wifi/commander.hpp"
#include "internal/wifi/internetCheck.hpp"
#include "internal/wifi/pinger.hpp"
#include "internal/wifi/verifier.hpp"
#include "vorrel/helpers/errors.hpp"

namespace wifi {

// What the USB import needs of a file watcher (common::HVFileWatcher in the product).
using USBWatcher = common::FileWatching;

// The name a station file on the USB stick must have (compared exactly).
inline constexpr std::string_view kUSBStationFileName = "wpa_supplicant.conf";

struct Options {
  // The station file wpa_supplicant reads; empty: "/etc/wpa_supplicant.conf" under the
  // device root.
  std::string StationFile;
  // The USB mount watched for a station file; empty: "/mnt/usbmount" under the device root.
  std::string USBMount;
  // Runs the Wi-Fi tools; none: the process-wide runner.
  platform::CommandRunner* Runner = nullptr;
  // Time-out of each tool run.
  std::chrono::milliseconds CommandTimeout = kCommandTimeout;
  // Times the waits of the threads and the connection verdict; none: the system clock.
  platform::Clock* Clock = nullptr;
  // The watcher of the USB mount; none: one is created on USBMount (a failure is logged and
  // the import never happens).
  std::unique_ptr<USBWatcher> Watcher;
  // False leaves the three threads unstarted (for tests that drive the object alone).
  bool StartThreads = true;
  // Where the internet check sends its echoes.
  std::string InternetHost = kInternetHost;
  // Paces of the threads.
  std::chrono::milliseconds ScanInterval{60'000};
  std::chrono::milliseconds PollInterval{500};
  // The support folder (Support.Directory), where the hot-spot file "wpa_supplicant.ap" is
  // written; empty: no hot-spot can be started (EnableAccessPoint fails with
  // ErrNoSupportDirectory).
  std::string SupportDirectory;
};

// The hot-spot file's name inside the support folder.
inline constexpr std::string_view kHotspotFileName = "wpa_supplicant.ap";

// Refusals of EnableAccessPoint, before anything is written or run: "invalid SSID or password
// for the Hot-Spot", "invalid IP address for the Hot-Spot", "invalid netmask for the Hot-Spot".
extern const helpers::Error ErrInvalidHotspotCredentials;
extern const helpers::Error ErrInvalidHotspotAddress;
extern const helpers::Error ErrInvalidHotspotNetmask;
// EnableAccessPoint without a support folder: "no support folder for the hot-spot file".
extern const helpers::Error ErrNoSupportDirectory;

// The passphrase check of SetWifiCredentials: the text trimmed of blanks as the save trims
// it, then wpaconf::ValidatePassword ("invalid password length", then "invalid password
// character"). The password keyboard's validator: it submits only what a save takes.
helpers::Error CheckPassphrase(std::string_view passphrase);

// The station poll's errors as its log sees them. The poll runs twice a second and some
// failures last (no signal line while the unit is not associated, a link command failing
// while the interface is down): a failure is logged when it starts or its text changes, not
// again while it repeats; a successful poll forgets it.
class RepeatedError {
 public:
  // The outcome of one poll step (none: it worked); true when the failure is new.
  bool Seen(const helpers::Error& err);

 private:
  std::optional<std::string> last_;
};

class Wifi final : public tpconfig::Wificonfiger {
 public:
  // Builds the object with the status "disconnected", creates the USB watcher and starts the
  // threads. pinger (ICMPPinger in the product) must outlive the object. The owner registers
  // the object with the configuration as its credential clearer (RegisterWifiConfig).
  Wifi(dbg::Logger& logger, Pinger& pinger, Options opts = {});
  // Close.
  ~Wifi() override;
  Wifi(const Wifi&) = delete;
  Wifi& operator=(const Wifi&) = delete;

  // Main-loop step: imports a station file written on the USB stick. Never blocks on the
  // watcher. On an event for the file it looks at the file twice, 100 ms apart on the clock,
  // and leaves a file still being written for its next event; it takes the file only when
  // it is a regular file of at most 60 KiB that the station-file check takes
  // (wpaconf::CheckStationFile), writes the station file and starts the reload. Its
  // refusals and failures are logged.
  void Update();
  // Closes the watcher, stops the threads and waits for them. Later calls do nothing.
  helpers::Error Close();

  // Switch the DHCP client and wpa_supplicant on (enable, start) or off (status
  // "disconnected", then disable, stop). Block until the commands end.
  helpers::Error On();
  helpers::Error Off();

  // Stores the credentials (trimmed) first in the station file, the other networks after
  // them (wpaconf::StoreNetwork: every one the station-file check takes, the records with
  // priority 0, the others with their own), with a priority above every other network's
  // (1 when none is above 0); with reconfigure asks wpa_supplicant to reload. Each block
  // the check refuses that is written again ("Station file: rewritten on saving: line 9:
  // left out frequency"), each setting or block left out ("Station file: left out on
  // saving: line 7: <rule>"), and the priorities lowered below the new network's where one
  // stood at the largest ("Station file: priorities lowered on saving: line 4: 2147483647
  // to 2147483646"), are logged as warnings. Refusals, before anything is read or
  // written (wpaconf's shared errors): ErrInvalidSSIDLength, ErrInvalidPasswordLength,
  // ErrInvalidSSIDCharacter, ErrInvalidPasswordCharacter. Other errors, with nothing written:
  //   reading existing wpa_supplicant file: <cause>
  //   station file would be larger than 65536 bytes    (wpaconf::ErrStationFileTooLarge)
  // and after the write: <the write's error> | <the reload's start error>.
  // Only a missing station file counts as empty; one that cannot be read (permission
  // included), anything but a regular file or a link to one, or a file of more than 64 KiB
  // is the reading error, and the file is left as it is.
  // With reconfigure, any of these errors is also the connection's verdict at once
  // (ReconfigurationResult: unsuccessful with that error), so that nobody waits for an
  // attempt that never started.
  helpers::Error SetWifiCredentials(std::string_view ssid, std::string_view password,
                                    bool reconfigure);
  // Writes the station file with no network; with reconfigure, reloads.
  helpers::Error ClearWifiCredentials(bool reconfigure) override;
  // The station file, lower-cased, holds both "network" and "ssid"; false when unreadable.
  bool CredentialsDefined() const;

  helpers::Result<std::vector<Network>> NetworkList();
  helpers::Result<std::vector<std::string>> SSIDList();

  Status CurrentStatus() const;
  // For the hot-spot: "ap-mode" when it starts, "disconnected" when it stops.
  void SetStatus(Status s);

  // Starts the hot-spot: checks the values, writes the hot-spot file (0600, replaced whole,
  // a link at its name replaced and never followed), sets the status "ap-mode", then runs
  //   systemctl stop wpa_supplicant
  //   ifconfig wlan0 <ip> netmask <mask>
  //   (1 s wait on the clock)
  //   wpa_supplicant -B -i wlan0 -c <support folder>/wpa_supplicant.ap -D nl80211
  // and returns at the first failure, the steps done staying done (the status stays
  // "ap-mode"). Refusals, before anything is written or run:
  //   an SSID under 3 bytes or a passphrase under 8       ErrInvalidHotspotCredentials
  //   an address that is not a dotted-quad IPv4 address   ErrInvalidHotspotAddress (+ value)
  //   a netmask that is not one, or not contiguous ones   ErrInvalidHotspotNetmask (+ value)
  // Other errors: ErrNoSupportDirectory, the file's refusals and write errors (wpaconf),
  //   stopping wpa_supplicant service: <cause> | ifconfig for AP: <cause> |
  //   starting wpa as ap: <cause>
  // Blocks until the commands have ended (at least 1 s).
  helpers::Error EnableAccessPoint(std::string_view ssid, std::string_view passphrase,
                                   std::string_view ip, std::string_view mask);
  // Stops the hot-spot: "wpa_cli terminate", a 1 s wait, "systemctl restart wpa_supplicant",
  // then the status "disconnected". At a failure the status is left as it was:
  //   terminating wpa_process: <cause> | stopping wpa_supplicant service: <cause>
  helpers::Error DisableAccessPoint();

  // Associated and authorized at the last poll.
  bool Connected() const;
  double SignalStrength() const;

  // Pending until credentials are stored in this run; then the verifier's result for 25 s
  // after the reload request, and unsuccessful with an error afterwards. Unsuccessful with
  // the save's error after a save with reconfigure failed, until the next save stores.
  Verdict ReconfigurationResult() const;

  // Calls the callback that matches the status; none in "ap-mode".
  void UpdateStatus(const std::function<void()>& onDisconnected,
                    const std::function<void()>& onNoInternet,
                    const std::function<void(double)>& onConnected) const;

  // One pass of each thread's work; the threads call these, tests may too.
  void PollStation();
  void TriggerScan();
  void CheckInternetOnce(std::stop_token stop = {});

 private:
  // The station file's content: a regular file (a link to one is followed) of at most
  // wpaconf::kMaxStationFileSize bytes; a missing one is empty, any other failure an error.
  helpers::Result<std::string> readStationFile() const;
  // SetWifiCredentials but for the verdict on a failed save.
  helpers::Error storeCredentials(std::string_view ssid, std::string_view password,
                                  bool reconfigure);
  // Writes the station file and, with reconfigure, starts the reload. Under fileMutex_.
  helpers::Error updateWifiConfig(std::string_view text, bool reconfigure);
  void importFromUSB();
  void scanLoop(std::stop_token stop);
  void pollLoop(std::stop_token stop);
  void internetLoop(std::stop_token stop);

  dbg::Logger& logger_;
  platform::CommandRunner* runner_;
  platform::Clock* clock_;
  ExecCommander commander_;
  std::string stationFile_;
  std::string supportDirectory_;
  std::chrono::milliseconds commandTimeout_;
  std::chrono::milliseconds scanInterval_;
  std::chrono::milliseconds pollInterval_;

  common::GuardedWatcher watch_;  // the stick's folder (Update, Close)

  mutable std::mutex fileMutex_;  // station-file writes, the reload and service commands

  InternetCheck internet_;
  ConnectionVerifier verifier_;
  Attempt attempt_;

  mutable std::mutex stationMutex_;
  StationInfo station_;
  struct {
    RepeatedError link;
    RepeatedError authorized;
    RepeatedError signal;
  } pollErrors_;  // guarded by stationMutex_

  std::mutex threadsMutex_;
  std::vector<std::jthread> threads_;
};

}  // namespace wifi
