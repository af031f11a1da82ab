// The upgrade manager: finds an update archive on the USB stick, reads its description,
// asks the user whether to install it and has the installer write it.
//
// A main-loop participant. Init watches the USB mount folder; each Update, while no archive
// is being handled (state 0), takes at most one watcher event:
//   - a removal, or a name whose extension is not ".swu" in any case, is ignored;
//   - a name with spaces is renamed without them (never over an existing file) and the
//     archive comes back as a new event under its new name;
//   - an empty file (or anything but a regular file) is ignored;
//   - otherwise the archive is offered (state 1): its description is extracted and read on
//     the manager's worker thread, then the display asks the user (application image or
//     boot loader).
// The user's answer: no deletes the archive (state 0); yes installs it on the worker thread.
// An application image is started on the other boot slot and its progress relayed from
// the installer's socket to the display until Successful (state 2, the success screen whose
// acknowledgement reboots the unit) or Done. A boot loader is written while the worker waits
// and then shown as successful (state 2). A failure to start the installer or to write the
// boot loader leaves state 1 (no further archive is offered until the program restarts)
// and keeps the archive; an unreadable description deletes it (state 0), unless the archive
// itself could not be read in time (a large image on a slow stick): that is shown as a read
// failure and the archive is kept (state 0). File names and versions from the stick are
// quoted in log lines.
//
// Threads: Update, Init and Close run on the main loop; every state change happens there.
// The answer and acknowledgement functions handed to the display are called on the UI
// thread: they only post the user's answer into a mailbox (a mutex-guarded list) that the
// next Update takes, so they never block the UI thread. The description's extraction (cpio
// reads the whole archive) and both installs run on the manager's worker thread, one at a
// time, and post their results into the same mailbox; so neither the UI thread's nor the
// main loop's watchdog check-ins stop while an archive is read or a boot loader written.
// The state is atomic, for CurrentState() from any thread. Close (and the destructor) stops the
// progress client and waits for the worker.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "internal/common/fileWatcher.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/upgrade/fileHandler.hpp"
#include "internal/upgrade/services.hpp"
#include "internal/upgrade/tpupgrade/tpupgrade.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/text.hpp"

namespace upgrade {

// The manager's states.
enum class State : int {
  Watching = 0,   // looking for archives
  Handling = 1,   // an archive is being read, offered or installed
  Installed = 2,  // installed; waiting for the user's acknowledgement and the reboot
};

// The archive being handled.
struct UpdateCandidate {
  UpgradeInfo upgradeInfo;
  std::string filename;

  // {{Bootloader "1.2.0"} "/mnt/usbmount/u.swu"}
  std::string String() const {
    return "{" + upgradeInfo.String() + " " + helpers::Quote(filename) + "}";
  }
};

struct Options {
  // Runs cpio, fw_printenv, swupdate and rm; none: the process-wide runner. Must outlive the
  // manager.
  platform::CommandRunner* Runner = nullptr;
  // The watcher's debounce and the progress client's silence limits; none: the system clock.
  const platform::Clock* Clock = nullptr;
  // The folder watched for archives; empty: "/mnt/usbmount" under the device root.
  std::string WatchDir{};
  // The watcher of WatchDir; none: Init creates one (a failure is logged and nothing is
  // ever detected).
  std::unique_ptr<common::FileWatching> Watcher{};
  // The installer's progress; none: swupdate::UpgradeProgress on the configuration's
  // ProgressSocketPath under the device root.
  std::unique_ptr<updateReporter> Progress{};
  // The archive and installer; none: a FileHandler with FileOptions over Runner.
  std::unique_ptr<upgradeFileHandler> Files{};
  FileHandlerOptions FileOptions{};
  // The time-out of "rm".
  std::chrono::milliseconds CommandTimeout = kCommandTimeout;
};

class Upgrade {
 public:
  // State 0, no watcher yet. The configuration is read once, here; the display and the
  // rebooter must outlive the manager.
  static std::unique_ptr<Upgrade> New(dbg::Logger& logger, const configer& config,
                                      tpupgrade::displayer& display, rebooter& app,
                                      Options opts = {});
  ~Upgrade();
  Upgrade(const Upgrade&) = delete;
  Upgrade& operator=(const Upgrade&) = delete;

  // Logs "Initialising Upgrade Package" and creates the watcher (unless one was given).
  void Init();
  // The main-loop step.
  void Update();
  // Closes the watcher and drops it, stops the progress client, waits for the worker.
  // Always none; later calls do nothing more.
  helpers::Error Close();

  State CurrentState() const { return state_.load(); }

 private:
  // What the UI thread and the worker post to the main loop; `offer` names the archive
  // they concern, so that a late post about an earlier one is ignored.
  struct Answered {
    std::uint64_t offer;
    bool install;
  };
  struct Acknowledged {
    std::uint64_t offer;
  };
  struct Described {
    std::uint64_t offer;
    helpers::Error extractErr;
    helpers::Result<UpgradeInfo> info;
  };
  struct Installed {
    std::uint64_t offer;
    helpers::Error err;
  };
  using Event = std::variant<Answered, Acknowledged, Described, Installed>;

  // Shared with the functions given to the display and with the worker, so that a call
  // after the manager has gone posts into a mailbox nobody reads.
  class Mailbox {
   public:
    void Post(Event e);
    std::vector<Event> TakeAll();

   private:
    std::mutex m_;
    std::vector<Event> events_;
  };

  Upgrade(dbg::Logger& logger, const configer& config, tpupgrade::displayer& display, rebooter& app,
          Options opts);

  // detection.cpp
  void detect();
  void renameWithoutSpaces(const std::string& path);
  void offer(const std::string& path);
  void handle(Described& d);

  // answers.cpp
  void handle(const Answered& a);
  void handle(const Acknowledged& a);
  void handle(const Installed& i);
  void progressStep();
  void show(tpupgrade::UpgradeProgress record, std::function<void()> done = nullptr);
  std::function<void()> completion();
  // Ends the archive's handling: the reboot, or back to watching from state 1; the progress
  // client stopped; the archive deleted unless kept.
  void complete(bool reboot, bool keepArchive = false);

  // Runs job on the worker thread and posts its result.
  void runJob(std::function<Event()> job);

  dbg::Logger& logger_;
  tpupgrade::displayer& display_;
  rebooter& app_;
  platform::CommandRunner& runner_;
  const platform::Clock& clock_;
  const std::string watchDir_;
  const std::chrono::milliseconds commandTimeout_;
  std::unique_ptr<updateReporter> progress_;
  std::unique_ptr<upgradeFileHandler> files_;

  std::mutex watchMutex_;  // the watcher (Init, Update, Close)
  std::unique_ptr<common::FileWatching> watch_;
  std::shared_ptr<common::FileWatcherState> watchData_;

  std::atomic<State> state_{State::Watching};
  UpdateCandidate candidate_;  // main loop only
  std::uint64_t offer_ = 0;    // the archive offered last; main loop only
  bool answered_ = false;      // its answer was taken
  bool acknowledged_ = false;  // its success was acknowledged

  std::shared_ptr<Mailbox> mailbox_ = std::make_shared<Mailbox>();
  std::mutex workerMutex_;
  std::jthread worker_;
};

}  // namespace upgrade
