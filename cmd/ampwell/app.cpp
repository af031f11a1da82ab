/*
 * Runs the charging program. Start takes a first control step, requests the Pwr, latch and
 * Up/Right pads, and decides whether to start the monitor application at once. It then starts
 * threads that feed one bounded queue. Run pops that queue and hands each item to a handle
 * overload, which returns true to end the loop. teardown then stops the producers before the
 * resources they touch. Application starts go through a second queue to a starter thread, so a
 * slow start never blocks charger control.
 */
#include "cmd/ampwell/app.hpp"

#include <map>
#include <utility>

#include "cmd/ampwell/ports.hpp"

namespace ampwell {
namespace {

constexpr std::string_view kConsumer = "ampwell";
constexpr std::string_view kLatchConsumer = "power-latch";

// Boards before this revision report USB power and the power button on the latch line.
constexpr int kLatchRevision = 2;

// Logs a list of pad errors as one.
void logPadErrors(dbg::Logger& logger, std::string_view what,
                  const std::vector<helpers::Error>& errs) {
  // An empty list means every pad of the group was requested, so nothing is logged.
  if (!errs.empty()) {
    logger.Error(what, helpers::Join(errs));
  }
}

}  // namespace

// d_ is declared before held_, so it is moved in first and held_ can use its clock. held_ follows
// only Up and Right against the injected clock, so tests can move time forward.
App::App(AppDeps deps)
    : d_(std::move(deps)),
      held_({{buttons::ID::Up, false}, {buttons::ID::Right, false}}, kHeldButtonMinimum, d_.clock) {
}

App::~App() {
  // Does nothing when Start failed or Run already tore down, because teardown checks started_ and
  // tornDown_.
  teardown();
}

bool App::Post(LoopEvent event, std::stop_token stop) {
  return queue_.Push(std::move(event), stop);
}

helpers::Error App::Start() {
  auto first = d_.logic.ControlAndIndicate();
  // On failure nothing has been started and started_ stays false, so Run returns at once and
  // teardown is skipped.
  if (!first) {
    return first.error();
  }
  started_ = true;
  // Applications start on their own thread, in the order asked for.
  starter_ = std::jthread([this] {
    // Pop blocks until an application is queued. Once starts_ is closed, the starts already queued
    // still run before the thread ends.
    while (auto app = starts_.Pop()) {
      // A failure is only logged. launchLumbra sets launched_ whatever happens here, so a failed
      // monitor start still counts as launched.
      if (auto err = d_.power.StartApplication(*app)) {
        if (*app == Application::Lumbra) {
          d_.logger.Error("Failed to start lumbra service:", err);
        } else {
          d_.logger.Error("Failed to start battery calibration:", err);
        }
      }
    }
  });

  if (d_.cleanOutOldFiles) {
    const std::string deleted = d_.cleanOutOldFiles(first->Voltage);
    if (!deleted.empty()) {
      d_.logger.Info(deleted);
    }
  }

  // The pads must exist before decideLaunch, which reads their levels.
  requestPads();

  const Decision decision = decideLaunch(*first);
  // A held Up overrides any launch reason. When nothing starts, an unclean-exit marker is reset.
  // When the monitor starts, the marker is left untouched.
  if (decision.upHeld || !decision.launch) {
    if (!d_.marker.DidExitCleanly()) {
      if (auto err = d_.marker.SetCleanExit()) {
        d_.logger.Error(err);
      }
    }
  } else {
    d_.logger.Info("Auto-Launching Lumbra applications: ", decision.reason);
    launchLumbra();
  }
  // decideLaunch sets latchWatch_ only when Up was not held and the board revision is below
  // kLatchRevision.
  if (!latchWatch_) {
    // Nothing reads the latch: its line is given back at once.
    closeLatch();
  }

  d_.logger.Info("Starting main loop, active buttons =", ActiveButtonsDiagnostic(buttonPads_));
  d_.logger.ShowInfoInResultsFile(true);
  d_.logger.AddTimeStamp(true);

  // Each forwarder stops when its stop token fires or when the closed loop queue refuses the push.
  eventsForwarder_ = std::jthread([this](std::stop_token stop) {
    while (auto settings = d_.logic.Events().Pop(stop)) {
      if (!queue_.Push(PowerChange{*settings}, stop)) {
        return;
      }
    }
  });
  fatalForwarder_ = std::jthread([this](std::stop_token stop) {
    while (auto err = d_.logic.FatalError().Pop(stop)) {
      if (!queue_.Push(WatcherFailed{*err}, stop)) {
        return;
      }
    }
  });
  if (d_.tickers) {
    // Each ticker has its own pending flag, and the matching handler clears it.
    heldTicker_ = ticker(kHeldButtonInterval, heldPending_, HeldButtonTick{});
    controlTicker_ = ticker(kControlInterval, controlPending_, ControlTick{});
  }
  return {};
}

void App::requestPads() {
  // Each edge handler pushes with the stop token of its own group. That way closeButtons or
  // closeLatch can end a push that is still waiting for room.
  const auto pwrHandler = [this, stop = buttonsStop_.get_token()](const inputs::Event& e) {
    queue_.Push(PwrEdge{e}, stop);
  };
  const auto latchHandler = [this, stop = latchStop_.get_token()](const inputs::Event& e) {
    queue_.Push(LatchEdge{e}, stop);
  };
  // Up and Right edges go straight to held_, not through the queue, so their press times are taken
  // at the edge.
  const auto heldHandler = [this](const inputs::Event& e) { held_.PressEvent(e); };

  inputs::PadsResult pwr =
      inputs::InitGPIOPads({buttons::ID::Pwr}, pwrHandler, kConsumer, {}, d_.openPort);
  logPadErrors(d_.logger, "power button gpio error:", pwr.Errs);
  inputs::PadsResult latch =
      inputs::InitGPIOPads({buttons::ID::PwrLatch}, latchHandler, kLatchConsumer, {}, d_.openPort);
  logPadErrors(d_.logger, "power button latch gpio error:", latch.Errs);
  // The Pwr pads are passed into this request, so buttonPads_ ends up with Pwr, Up and Right
  // together and closeButtons releases all three.
  inputs::PadsResult upRight =
      inputs::InitGPIOPads({buttons::ID::Up, buttons::ID::Right}, heldHandler, kConsumer,
                           std::move(pwr.Pads), d_.openPort);
  logPadErrors(d_.logger, "init up/right button init fail:", upRight.Errs);
  buttonPads_ = std::move(upRight.Pads);
  latchPads_ = std::move(latch.Pads);
}

App::Decision App::decideLaunch(const StepResult& first) {
  Decision d;
  const inputs::PinLevel pwr = FindPad(buttonPads_, buttons::ID::Pwr).ReadPin();
  // Level 0 gives reason "Normal" and 1 gives "Previous shutdown error", neither of which launches
  // yet. Any other level, as from a pad that could not be requested, launches at once.
  switch (pwr.Level) {
    case 0:
      d.reason = "Normal";
      break;
    case 1:
      d.reason = "Previous shutdown error";
      break;
    default:
      d.launch = true;
      d.reason = "Error opening power button GPIO input";
      break;
  }

  const inputs::PinLevel up = FindPad(buttonPads_, buttons::ID::Up).ReadPin();
  // Up at 0 means pressed. The run then only charges, the latch is not watched and the board
  // revision is never read.
  if (up.Level == 0) {
    d_.logger.Warning("UP button pressed at app launch. Forcing charging state");
    d.upHeld = true;
    latchWatch_ = false;
  } else {
    int revision = 0;
    auto rev = d_.boardRevision ? d_.boardRevision() : helpers::Result<int>(0);
    if (rev) {
      revision = *rev;
      d_.logger.Info("Board Revision:", revision);
    } else {
      d_.logger.Info("Board Revision:", "<Error>");
    }
    // An old board keeps watching the latch for the whole run, even when the latch read low at
    // start.
    latchWatch_ = revision < kLatchRevision;
    // When Pwr already forced a launch, the latch is not read.
    if (pwr.Level != 2 && revision < kLatchRevision) {
      // A latch pad that could not be requested reads as an error, which starts the
      // monitor: better a running monitor than a unit that stays dark.
      const inputs::PinLevel latch = FindPad(latchPads_, buttons::ID::PwrLatch).ReadPin();
      if (latch.Err || latch.Level == 2) {
        d.launch = true;
        d.reason = "BoardRev 1: Error opening power button latch GPIO input: " +
                   helpers::TextOf(latch.Err);
      } else if (latch.Level == 1) {
        d.launch = true;
        d.reason = "BoardRev 1: USB/Power-Button latch output is high";
      } else {
        d_.logger.Info("BoardRev 1: USB/Power-Button latch output is LOW. Operating normally");
      }
    }
  }

  // This applies when nothing has forced a launch yet. After an unclean exit the monitor starts
  // unless Pwr reads 0. After a clean exit it starts only when the first step set no charge
  // current. Example: clean exit, Pwr 0 and current 0 give a launch with reason "Normal"; clean
  // exit and current 500 give no launch.
  if (!d.launch) {
    if (!d_.marker.DidExitCleanly()) {
      d.launch = pwr.Level != 0;
    } else {
      d.launch = first.MaxChargeCurrent == 0;
    }
  }
  return d;
}

void App::Run() {
  if (!started_) {
    return;
  }
  while (auto item = queue_.Pop()) {
    // A handler returning true stops the loop even if items are still queued. teardown then closes
    // the queue.
    const bool end = std::visit([this](const auto& ev) { return handle(ev); }, *item);
    if (end) {
      break;
    }
  }
  teardown();
}

bool App::handle(const ControlTick&) {
  // The flag is cleared first, so the ticker may queue the next tick while this one is being
  // handled.
  controlPending_ = false;
  auto settings = d_.logic.PowerSettings();
  if (!settings) {
    return false;  // tried again at the next tick
  }
  return controlStep(settings->MaxChgCurrent);
}

bool App::handle(const HeldButtonTick&) {
  heldPending_ = false;
  // Only one run of this check can succeed. After it, every later tick returns here and the held
  // ticker is stopped.
  if (heldCheckDone_ || !held_.HeldForMinimumTime()) {
    return false;
  }
  heldCheckDone_ = true;
  heldTicker_.request_stop();
  d_.logger.Info("up and right held for 5 seconds, starting battery calibration");
  // The calibration does not set launched_, so the no-charger shutdown still applies to it.
  startApplication(Application::Ostlune);
  return false;
}

bool App::handle(const PowerChange& change) {
  const powerSupply::Settings& s = change.Settings;
  d_.logger.Info("Power settings event mV:", s.MaxChgVoltage, "mA:", s.MaxChgCurrent);
  return controlStep(s.MaxChgCurrent);
}

bool App::handle(const PwrEdge& edge) {
  // Only a falling edge launches. launched_ is not checked here, so each press starts the monitor
  // again.
  if (edge.Edge.SignalDirection != inputs::Direction::Falling) {
    return false;
  }
  d_.logger.Info("Launching Lumbra applications");
  launchLumbra();
  return false;
}

bool App::handle(const LatchEdge& edge) {
  if (!latchWatch_) {
    return false;
  }
  const bool rising = edge.Edge.SignalDirection == inputs::Direction::Rising;
  d_.logger.Info("USB/Power-Button latch output changed to", rising ? "1" : "0");
  // Once the monitor has been launched, further rising edges are only logged.
  if (!launched_ && rising) {
    d_.logger.Info(
        "Launching Lumbra applications: USB/Power-Button latch output went high (USB plugged "
        "in?)");
    launchLumbra();
  }
  return false;
}

bool App::handle(const WatcherFailed& failed) {
  d_.logger.Error("Fatal error (exiting app):", failed.Err);
  return true;
}

bool App::controlStep(int mA) {
  // A fresh step is taken for every tick and power change. mA comes from the supply settings, not
  // from the step.
  auto step = d_.logic.ControlAndIndicate();
  if (!step) {
    d_.logger.Error("Fatal logic error (exiting app):", step.error());
    return true;
  }
  // The low-battery check is asked only when the step set no charge current. Its reason wins over
  // the no-charger rule. Example: not launched, step current 0, mA 3000 and a low-battery reason
  // shut down with that reason. An empty reason with mA 0 shuts down with kNoChargerReason.
  if (step->MaxChargeCurrent == 0) {
    const std::string reason = d_.logic.CheckForShutDown();
    if (!reason.empty()) {
      return shutdown(reason);
    }
  }
  if (mA <= 0 && !launched_) {
    return shutdown(kNoChargerReason);
  }
  return false;
}

bool App::shutdown(std::string_view reason) {
  // The reason is one argument, in double quotes.
  std::string quoted = "\"";
  quoted.append(reason).append("\"");
  const platform::CommandResult result = d_.runner.Run(
      platform::Command{{"shutdown", "+0", quoted},
                        std::chrono::duration_cast<std::chrono::milliseconds>(kShutdownTimeout)});
  if (result.err) {
    // The unit is not going down: keep charging and try again at the next step.
    d_.logger.Error("shutdown failed, trying again at the next control step:", result.err);
    return false;
  }
  return true;
}

void App::launchLumbra() {
  closeButtons();
  startApplication(Application::Lumbra);
  launched_ = true;
}

void App::startApplication(Application app) {
  // TryPush never blocks the loop. When 8 starts are already waiting, this start is dropped and
  // only logged.
  if (!starts_.TryPush(app)) {
    d_.logger.Error("cannot start", app, "now: too many starts pending");
  }
}

void App::closeButtons() {
  // Stop is requested before the ports close, so an edge handler still waiting for queue room
  // returns.
  buttonsStop_.request_stop();
  ClosePorts(d_.logger, buttonPads_);
}

void App::closeLatch() {
  latchStop_.request_stop();
  ClosePorts(d_.logger, latchPads_);
}

std::jthread App::ticker(helpers::Duration period, std::atomic<bool>& pending, LoopEvent item) {
  return std::jthread([this, period, &pending, item](std::stop_token stop) {
    while (d_.clock.SleepFor(period, stop)) {
      // Like a ticker's one-slot channel: a tick the loop has not taken yet is not repeated.
      if (!pending.exchange(true) && !queue_.Push(item, stop)) {
        return;
      }
    }
  });
}

void App::teardown() {
  if (!started_ || tornDown_) {
    return;
  }
  tornDown_ = true;
  // Closing the loop queue first makes every waiting Push fail. Tickers, forwarders and edge
  // handlers then cannot block the joins that follow.
  queue_.Close();  // wakes whoever waits to post
  // Assigning an empty jthread requests stop on the old thread and joins it.
  controlTicker_ = {};
  heldTicker_ = {};
  starts_.Close();  // starts asked for still run
  if (starter_.joinable()) {
    // The pads and the logic are closed only after every queued start has finished.
    starter_.join();
  }
  closeLatch();
  closeButtons();
  eventsForwarder_ = {};
  fatalForwarder_ = {};
  // tornDown_ ensures the charging logic is closed at most once per run.
  if (auto err = d_.logic.Close()) {
    d_.logger.Error("closing the charging logic:", err);
  }
}

}  // namespace ampwell
