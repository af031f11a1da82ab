// The charging program from its first control step to the end of its main loop.
//
// Start runs the first control step, clears an old calibration result file, requests the
// button pads and decides whether to start the monitor application at once. Run then waits
// on one queue for the loop's sources (the 10 s control tick, the 1 s held-button tick,
// USB-C power changes, the supply watcher's fatal error, Pwr and power-latch edges) and
// handles each completely before taking the next. Application starts run on a worker
// thread, so charger control goes on while systemctl waits for a unit to come up.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "cmd/ampwell/flags.hpp"
#include "cmd/ampwell/heldButtonCheck/heldButtonCheck.hpp"
#include "cmd/ampwell/powerSupply/powerSupply.hpp"
#include "cmd/ampwell/systemPower.hpp"
#include "internal/debug/dbg/usbLogger.hpp"
#include "internal/hal/halGPIO/inputs/inputs.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/systemState/systemState.hpp"
#include "vorrel/helpers/boundedQueue.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"

namespace ampwell {

inline constexpr helpers::Duration kHeldButtonInterval = std::chrono::seconds(1);
// Up and Right held together this long start the battery calibration.
inline constexpr helpers::Duration kHeldButtonMinimum = std::chrono::seconds(5);
// A shutdown command that has not ended by then counts as failed.
inline constexpr helpers::Duration kShutdownTimeout = std::chrono::seconds(30);

inline constexpr std::string_view kNoChargerReason =
    "No charger available in sleep mode. Applications have not started, shutting down";

// What the main loop uses of one control step.
struct StepResult {
  std::uint16_t MaxChargeCurrent = 0;  // mA last set on the charger; 0: no charging
  float Voltage = 0;                   // battery, V
};

// The charging logic as the main loop drives it.
class chargingLogicer {
 public:
  virtual ~chargingLogicer() = default;
  // Reads the supply and the battery, sets the charger and the indicator.
  virtual helpers::Result<StepResult> ControlAndIndicate() = 0;
  // A reason to shut down (the battery is too low), or "".
  virtual std::string CheckForShutDown() = 0;
  // The USB-C supply watcher's reading and queues.
  virtual helpers::Result<powerSupply::Settings> PowerSettings() = 0;
  virtual helpers::BoundedQueue<powerSupply::Settings>& Events() = 0;
  virtual helpers::BoundedQueue<helpers::Error>& FatalError() = 0;
  virtual helpers::Error Close() = 0;
};

// The main loop's sources, as items of its one queue.
struct ControlTick {};
struct HeldButtonTick {};
struct PowerChange {
  powerSupply::Settings Settings;
};
struct PwrEdge {
  inputs::Event Edge;
};
struct LatchEdge {
  inputs::Event Edge;
};
struct WatcherFailed {
  helpers::Error Err;
};
using LoopEvent =
    std::variant<ControlTick, HeldButtonTick, PowerChange, PwrEdge, LatchEdge, WatcherFailed>;

struct AppDeps {
  dbg::USBLogger& logger;
  chargingLogicer& logic;
  const SystemPower& power;
  platform::CommandRunner& runner;  // for shutdown
  // The board revision (halSysInfo); a failure counts as revision 0.
  std::function<helpers::Result<int>()> boardRevision;
  systemState::SystemState marker;
  inputs::PortOpener openPort = inputs::DefaultPortOpener();
  // The calibration result-file clean-up, given the battery voltage; "" when nothing was
  // deleted.
  std::function<std::string(float volts)> cleanOutOldFiles;
  platform::Clock& clock = platform::DefaultClock();
  // Whether Start starts the two tickers; tests post the ticks themselves.
  bool tickers = true;
};

class App {
 public:
  explicit App(AppDeps deps);
  // Tears down what Run has not.
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Everything up to the main loop. The error of the first control step comes back as it
  // is (the caller ends the process); nothing has been started then.
  helpers::Error Start();

  // The main loop, until the supply watcher fails, a control step fails or a shutdown has
  // been issued; then the teardown: tickers, application starts, the latch and button
  // pads, the charging logic.
  void Run();

  // Puts an item into the main loop's queue, waiting for room. False once the loop ended.
  bool Post(LoopEvent event, std::stop_token stop = {});

  // State of the run, for the tests.
  bool Launched() const { return launched_; }
  bool LatchWatch() const { return latchWatch_; }

 private:
  // The outcome of the start-up decision.
  struct Decision {
    bool launch = false;
    bool upHeld = false;
    std::string reason;
  };

  void requestPads();
  Decision decideLaunch(const StepResult& first);

  // Handlers of the loop's items; true ends the loop.
  bool handle(const ControlTick&);
  bool handle(const HeldButtonTick&);
  bool handle(const PowerChange& change);
  bool handle(const PwrEdge& edge);
  bool handle(const LatchEdge& edge);
  bool handle(const WatcherFailed& failed);

  bool controlStep(int mA);
  // Runs shutdown +0 "<reason>"; true when it was issued.
  bool shutdown(std::string_view reason);
  void launchLumbra();
  void startApplication(Application app);

  void closeButtons();
  void closeLatch();
  std::jthread ticker(helpers::Duration period, std::atomic<bool>& pending, LoopEvent item);
  void teardown();

  AppDeps d_;
  heldButtonCheck::HeldButtonCheck held_;

  helpers::BoundedQueue<LoopEvent> queue_{16};
  // Applications to start, taken by the starter thread in order.
  helpers::BoundedQueue<Application> starts_{8};

  std::vector<inputs::Pad> buttonPads_;  // Pwr, Up, Right
  std::vector<inputs::Pad> latchPads_;   // PwrLatch
  // Ends the wait of an edge handler for room in the queue before its pads are closed.
  std::stop_source buttonsStop_;
  std::stop_source latchStop_;

  // A tick is not queued again while the last one waits in the queue.
  std::atomic<bool> controlPending_{false};
  std::atomic<bool> heldPending_{false};

  // Main-loop state.
  bool started_ = false;
  bool tornDown_ = false;
  bool launched_ = false;
  bool latchWatch_ = false;
  bool heldCheckDone_ = false;

  std::jthread controlTicker_;
  std::jthread heldTicker_;
  std::jthread eventsForwarder_;
  std::jthread fatalForwarder_;
  std::jthread starter_;
};

}  // namespace ampwell
