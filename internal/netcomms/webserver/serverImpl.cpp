/*
 * Runs the set-up HTTP server on one serving thread per Run, with running_, run_ and each run's
 * ended flag guarded by m_ and ended_ signalled when a serving thread finishes. Start builds a Run
 * and its thread; Stop shuts the run's server down and repeats Update until the run has ended;
 * Update joins the finished thread and writes the access-point setting "Off". Turn-off threads
 * sleep on the clock, then call the network reset; later startTurnOff calls join the ones that are
 * done, and the destructor cancels pending sleeps through turnOffStop_ and joins the rest.
 */
#include "internal/netcomms/webserver/serverImpl.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "internal/config/tpconfig/settingKeys.hpp"

namespace webserver {

namespace keys = tpconfig::keys;

const helpers::Error ErrStopCancelled = helpers::Error::New("web server stop cancelled");

namespace {

// Joins a thread that has ended or is about to; a thread never joins itself.
void joinOrLeave(std::thread& t) {
  if (!t.joinable()) {
    return;
  }
  // Joining the calling thread throws std::system_error, so a thread that is the caller is
  // detached instead.
  if (t.get_id() == std::this_thread::get_id()) {
    t.detach();
  } else {
    t.join();
  }
}

}  // namespace

std::unique_ptr<WebServer> New(dbg::Logger& logger, configer& config, wifier& wifi, networker& net,
                               timezone& tz, Options options) {
  return std::make_unique<ServerImpl>(logger, config, wifi, net, tz, std::move(options));
}

ServerImpl::ServerImpl(dbg::Logger& logger, configer& config, wifier& wifi, networker& net,
                       timezone& tz, Options options)
    : logger_(logger),
      config_(config),
      wifi_(wifi),
      net_(net),
      tz_(tz),
      options_(std::move(options)),
      clock_(options_.Clock != nullptr ? *options_.Clock : platform::DefaultClock()),
      webDir_((std::filesystem::path(config.SupportSettings().Directory) / "web").string()) {
}

ServerImpl::~ServerImpl() {
  // The server first: once its requests are done no turn-off can be started.
  std::shared_ptr<Run> run;
  {
    std::lock_guard lock(m_);
    run = run_;
  }
  if (run) {
    run->server.Shutdown();
    std::unique_lock lock(m_);
    // Waits for serve to mark the run ended after Shutdown, so the join below does not block; the
    // thread is moved out under m_ and joined without it, because serve takes m_ on its way out.
    ended_.wait(lock, [&] { return run->ended; });
    std::thread t = std::move(run->thread);
    lock.unlock();
    joinOrLeave(t);
  }
  // Turn-offs still waiting give up; one already resetting is waited for.
  turnOffStop_.request_stop();
  std::vector<TurnOff> turnOffs;
  {
    std::lock_guard lock(m_);
    turnOffs = std::move(turnOffs_);
  }
  for (TurnOff& t : turnOffs) {
    joinOrLeave(t.thread);
  }
}

void ServerImpl::RegisterToWebServer(Displayer* display) {
  std::lock_guard lock(m_);
  display_ = display;
}

Displayer* ServerImpl::display() {
  std::lock_guard lock(m_);
  return display_;
}

void ServerImpl::Start() {
  // A run whose thread has already ended is cleared first, so this Start can begin a new one.
  Update();
  {
    std::lock_guard lock(m_);
    if (running_) {
      return;
    }
  }
  const tpconfig::NetworkConfig net = config_.NetworkSettings();
  auto run = std::make_shared<Run>(options_);
  installRoutes(*run);
  {
    std::lock_guard lock(m_);
    // The Run and its routes were built without m_; this second check lets only one of two
    // concurrent Starts publish its run.
    if (running_) {
      return;  // another Start came first
    }
    running_ = true;
    run_ = run;
  }
  logger_.Info("WiFi WebServer: Start");
  std::string failed;
  {
    std::lock_guard lock(m_);
    try {
      // The thread is created while m_ is held, so serve cannot set ended, and Update cannot move
      // run->thread, before the thread has been stored here.
      run->thread = std::thread(&ServerImpl::serve, this, run.get(), net.WebServerPortNum);
    } catch (const std::system_error& ex) {
      failed = ex.what();
      run->ended = true;  // the next Update ends the run as if the thread had ended
    }
  }
  if (!failed.empty()) {
    logger_.Error("WebServer start error:", failed);
    ended_.notify_all();
  }
}

void ServerImpl::serve(Run* run, int port) {
  const helpers::Error err = run->server.Serve(options_.Host, port, options_.Listening);
  if (err) {
    logger_.Error("WebServer start error:", err);
  }
  {
    std::lock_guard lock(m_);
    run->ended = true;
  }
  ended_.notify_all();
}

void ServerImpl::Update() {
  std::thread finished;
  bool wentDown = false;
  {
    std::lock_guard lock(m_);
    // run_ stays set after its run ends, so AllWifiReset keeps reporting that run's flag until a
    // later Start replaces it.
    if (running_ && run_ && run_->ended) {
      running_ = false;
      wentDown = true;
      finished = std::move(run_->thread);
    }
  }
  // Joined after m_ is released; an empty thread from an unfinished check is not joinable and is
  // skipped.
  joinOrLeave(finished);
  if (wentDown) {
    (void)config_.SetUserConfigStr(keys::kWifiAccessPoint, "Off");
  }
}

helpers::Error ServerImpl::Stop(std::stop_token stop) {
  logger_.Info("WiFi HotSpot: Stop");
  Update();
  std::shared_ptr<Run> run;
  {
    std::lock_guard lock(m_);
    if (!running_) {
      return {};
    }
    run = run_;
  }
  // Called without m_, as the server's handlers may need m_ to finish their requests.
  run->server.Shutdown();
  for (;;) {
    Update();
    std::unique_lock lock(m_);
    // Another Start replaced the run, so the run stopped here has already been taken down.
    if (!running_ || run_ != run) {
      return {};
    }
    if (stop.stop_requested()) {
      return ErrStopCancelled;
    }
    // The 1 ms bound means the stop token is checked again soon even when ended_ is never
    // signalled.
    ended_.wait_for(lock, std::chrono::milliseconds(1), [&] { return run->ended; });
  }
}

bool ServerImpl::AllWifiReset() {
  std::lock_guard lock(m_);
  return run_ && run_->wifiReset;
}

bool ServerImpl::Running() {
  std::lock_guard lock(m_);
  return running_;
}

void ServerImpl::startTurnOff() {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::vector<TurnOff> finished;
  std::string failed;
  {
    std::lock_guard lock(m_);
    for (auto it = turnOffs_.begin(); it != turnOffs_.end();) {
      // Turn-offs whose thread has set done are moved out, to be joined after m_ is released.
      if (it->done->load()) {
        finished.push_back(std::move(*it));
        it = turnOffs_.erase(it);
      } else {
        ++it;
      }
    }
    try {
      // The thread holds its own copy of done, so the flag outlives the vector entry that is
      // erased once it is set.
      turnOffs_.push_back({std::thread([this, done, stop = turnOffStop_.get_token()] {
                             if (clock_.SleepFor(options_.TurnOffDelay, stop)) {
                               // Its result is not looked at: the reset logs what went wrong
                               // itself.
                               (void)net_.ResetAllAccessPtServices();
                             }
                             done->store(true);
                           }),
                           done});
    } catch (const std::system_error& ex) {
      failed = ex.what();
    }
  }
  if (!failed.empty()) {
    logger_.Error("WiFi HotSpot: turn-off not started:", failed);
  }
  // Each has already stored done, so these joins return soon.
  for (TurnOff& t : finished) {
    joinOrLeave(t.thread);
  }
}

}  // namespace webserver
