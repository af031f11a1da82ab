// The manager's construction, its watcher, its worker and its main-loop step.
#include "internal/upgrade/upgrade.hpp"

#include <utility>

#include "internal/platform/deviceRoot.hpp"
#include "internal/upgrade/swupdate/upgradeProgress.hpp"

namespace upgrade {

namespace {

// The watcher reports a burst of writes to an archive once, this long after the last.
constexpr auto kWatchDebounce = std::chrono::seconds(1);

// The installer's progress client as the manager uses it.
class SwupdateReporter final : public updateReporter {
 public:
  // The client gets the manager's clock, so its silence limits run on the same clock as the
  // watcher's debounce.
  SwupdateReporter(dbg::Logger& logger, std::string socketPath, const platform::Clock& clock)
      : client_(logger, std::move(socketPath), swupdate::Options{.Clock = &clock}) {}
  bool IsRunning() override { return client_.IsRunning(); }
  void Start() override { client_.Start(); }
  void Stop() override { client_.Stop(); }
  std::optional<tpupgrade::UpgradeProgress> Update() override { return client_.Update(); }

 private:
  swupdate::UpgradeProgress client_;
};

}  // namespace

void Upgrade::Mailbox::Post(Event e) {
  std::lock_guard lock(m_);
  events_.push_back(std::move(e));
}

// Swaps the list for an empty one under the lock, so each posted event is returned by exactly one
// call, and posts made while the caller handles them land in the next take.
std::vector<Upgrade::Event> Upgrade::Mailbox::TakeAll() {
  std::lock_guard lock(m_);
  return std::exchange(events_, {});
}

std::unique_ptr<Upgrade> Upgrade::New(dbg::Logger& logger, const configer& config,
                                      tpupgrade::displayer& display, rebooter& app, Options opts) {
  return std::unique_ptr<Upgrade>(new Upgrade(logger, config, display, app, std::move(opts)));
}

// Given services are used as given; a progress client and a file handler are built only when none
// was given, and the configuration is read only for the socket path here.
Upgrade::Upgrade(dbg::Logger& logger, const configer& config, tpupgrade::displayer& display,
                 rebooter& app, Options opts)
    : logger_(logger),
      display_(display),
      app_(app),
      runner_(opts.Runner != nullptr ? *opts.Runner : platform::DefaultRunner()),
      clock_(opts.Clock != nullptr ? *opts.Clock : platform::DefaultClock()),
      watchDir_(opts.WatchDir.empty() ? platform::DevicePath("/mnt/usbmount") : opts.WatchDir),
      commandTimeout_(opts.CommandTimeout),
      progress_(std::move(opts.Progress)),
      files_(std::move(opts.Files)),
      watch_(std::move(opts.Watcher)) {
  if (!progress_) {
    progress_ = std::make_unique<SwupdateReporter>(
        logger_, platform::DevicePath(config.UpgradeSettings().ProgressSocketPath), clock_);
  }
  if (!files_) {
    files_ = std::make_unique<FileHandler>(logger_, runner_, std::move(opts.FileOptions));
  }
}

Upgrade::~Upgrade() {
  Close();
}

void Upgrade::Init() {
  logger_.Info("Initialising Upgrade Package");
  std::lock_guard lock(watchMutex_);
  // A watcher already present, given in Options or made by an earlier Init, is kept, so a repeated
  // call creates nothing.
  if (watch_) {
    return;
  }
  common::NewFileWatcherResult w =
      common::NewHVFileWatcher("Upgrade", logger_, {watchDir_}, /*notificationMode=*/true,
                               /*pollInitOnly=*/false, clock_);
  // On failure watch_ stays empty, so no archive is ever detected; the error is only logged.
  if (w.Err || !w.Watcher) {
    logger_.Error("Upgrade file watcher not created:", w.Err);
    return;
  }
  w.Watcher->MaxWaitInBetween = kWatchDebounce;
  watch_ = common::AsFileWatching(std::move(w.Watcher));
}

helpers::Error Upgrade::Close() {
  {
    // The watcher is dropped first and the worker joined last; a second Close finds neither, so
    // only Stop repeats.
    std::lock_guard lock(watchMutex_);
    if (watch_) {
      watch_->Close();
      watch_.reset();
    }
  }
  progress_->Stop();
  std::lock_guard lock(workerMutex_);
  if (worker_.joinable()) {
    worker_.join();
  }
  return {};
}

void Upgrade::Update() {
  // Posted answers and worker results are handled first, so a state change they cause decides this
  // same step: outside Watching the installer's progress is relayed instead of detecting archives.
  for (Event& e : mailbox_->TakeAll()) {
    std::visit([this](auto& ev) { handle(ev); }, e);
  }
  if (state_.load() != State::Watching) {
    progressStep();
    return;
  }
  detect();
}

void Upgrade::runJob(std::function<Event()> job) {
  std::lock_guard lock(workerMutex_);
  if (worker_.joinable()) {
    worker_.join();  // the previous job has posted its result: it has ended or is ending
  }
  // The thread holds its own share of the mailbox, so a result posted after the manager is gone
  // goes to a mailbox nobody reads.
  worker_ = std::jthread([mailbox = mailbox_, job = std::move(job)] { mailbox->Post(job()); });
}

}  // namespace upgrade
