// The charging program: command line, logger and banner, the charging logic on the board's
// devices, then the start-up decision and the main loop until the program ends itself.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/ampwell/app.hpp"
#include "cmd/ampwell/buildInfo.hpp"
#include "cmd/ampwell/chargingLogic/kestle.hpp"
#include "cmd/ampwell/flags.hpp"
#include "cmd/ampwell/powerSupply/powerSupply.hpp"
#include "cmd/ampwell/systemPower.hpp"
#include "cmd/ostlune/ostluneResultFile/ostluneResultFile.hpp"
#include "internal/debug/dbg/usbLogger.hpp"
#include "internal/hal/halLCD/halLCD.hpp"
#include "internal/hal/halSysInfo/halSysInfo.hpp"
#include "internal/hal/halTempRH/halTempRH.hpp"
#include "internal/logging/logging.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/systemState/systemState.hpp"
#include "vorrel/helpers/flags.hpp"

namespace {

// Uses the build version, or "(local-build)" when it is empty, then appends the commit in
// parentheses when one is set: version "v" with commit "c" gives "v (c)", and an empty version
// with no commit gives "(local-build)".
std::string versionText() {
  std::string v = ampwell::kBuildVersion;
  if (v.empty()) {
    v = "(local-build)";
  }
  if (const std::string commit = ampwell::kBuildCommit; !commit.empty()) {
    v += " (" + commit + ")";
  }
  return v;
}

// The supply watcher as the charging logic reads it and starts it.
class SupplyForLogic final : public chargingLogic::powerInterface {
 public:
  explicit SupplyForLogic(powerSupply::PowerSupply& supply) : supply_(supply) {}
  // Converts the supply's reading into the logic's settings type, current first and voltage
  // second, and passes a failed read through with its error unchanged.
  helpers::Result<charger::SupplySettings> Settings() override {
    auto s = supply_.Settings();
    if (!s) {
      return helpers::Fail(s.error());
    }
    return charger::SupplySettings{s->MaxChgCurrent, s->MaxChgVoltage};
  }
  // Calls Monitor with its default stop token, so the watcher ends only through the supply's Close
  // or destructor, or through its own failure.
  helpers::Error Monitor() override { return supply_.Monitor(); }

 private:
  powerSupply::PowerSupply& supply_;
};

// The charging logic and the supply watcher as the main loop drives them.
class LogicForLoop final : public ampwell::chargingLogicer {
 public:
  LogicForLoop(chargingLogic::ChargingLogic& logic, powerSupply::PowerSupply& supply)
      : logic_(logic), supply_(supply) {}
  // Keeps only the maximum charge current and the voltage from the logic's decision, because those
  // are all the main loop uses.
  helpers::Result<ampwell::StepResult> ControlAndIndicate() override {
    auto d = logic_.ControlAndIndicate();
    if (!d) {
      return helpers::Fail(d.error());
    }
    return ampwell::StepResult{d->MaxChargeCurrent(), d->voltage};
  }
  std::string CheckForShutDown() override { return logic_.CheckForShutDown(); }
  // These three go straight to the supply, so the loop reads the same hand-over queues that the
  // watcher thread fills.
  helpers::Result<powerSupply::Settings> PowerSettings() override { return supply_.Settings(); }
  helpers::BoundedQueue<powerSupply::Settings>& Events() override { return supply_.Events(); }
  helpers::BoundedQueue<helpers::Error>& FatalError() override { return supply_.FatalError(); }
  helpers::Error Close() override { return logic_.Close(); }

 private:
  chargingLogic::ChargingLogic& logic_;
  powerSupply::PowerSupply& supply_;
};

// Copies both CPU temperatures and their error fields from the hardware layer's type into the
// logic's type; the logic receives this function as its temperature reader.
chargingLogic::CPUTemp readCPUTemp() {
  const tphaltemprh::CPUTemp t = halTempRH::ReadCPUTemp();
  return chargingLogic::CPUTemp{t.CPUErr0, t.CPUTemp0, t.CPUErr1, t.CPUTemp1};
}

int run(int argc, char** argv) {
  ampwell::Flags flags;
  // The program name comes from argv[0] when there is one; otherwise "ampwell" is used.
  helpers::FlagSet set(argc > 0 ? argv[0] : "ampwell");
  ampwell::DefineFlags(set, flags);
  // Leaves out the program name; when argc is 0 the argument list is empty.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // A returned status means the flags did not lead to a run, and it becomes the exit code before
  // any logger or device is touched.
  if (auto status = set.ParseOrReport(args, logging::StderrSink())) {
    return *status;
  }

  logging::Logger logger;
  dbg::USBLogger usb(logger);
  logger.SetLevel(logging::FromString(flags.level));
  ampwell::LogBanner(usb, flags, versionText(), usb.Filename());

  platform::CommandRunner& runner = platform::DefaultRunner();
  const ampwell::SystemPower power(runner, ampwell::SensorPower(),
                                   halLCD::BrightnessController{halLCD::DefaultBrightnessPath()});
  // The backlight is switched off at start; a failure here is only logged and start-up goes on.
  if (auto err = power.SetBacklight(0)) {
    usb.Error("setting LCD brightness to 0:", err);
  }

  // The watcher outlives the logic that reads it.
  powerSupply::PowerSupply supply;
  // The logic owns its SupplyForLogic adapter, which only refers to supply; the null argument is
  // passed as it stands.
  auto logic = chargingLogic::NewKestle(
      &usb, std::chrono::seconds(flags.batteryLogInterval),
      static_cast<float>(flags.shutdownVoltage), [&usb](bool on) { usb.SetConsoleWrite(on); },
      nullptr, std::make_unique<SupplyForLogic>(supply), readCPUTemp);
  if (!logic) {
    usb.Fatal(logic.error());
  }
  // Holds references to both the logic and the supply, so both must outlive app, which is declared
  // after them.
  LogicForLoop loopLogic(**logic, supply);

  const halSysInfo::SysInfo sysInfo(usb, runner);
  // boardRevision captures sysInfo by reference and queries it only when called, which needs
  // sysInfo to outlive app.
  ampwell::App app(ampwell::AppDeps{
      .logger = usb,
      .logic = loopLogic,
      .power = power,
      .runner = runner,
      .boardRevision = [&sysInfo] { return sysInfo.HardwareBoardRevision(); },
      .marker = systemState::SystemState(),
      .cleanOutOldFiles = [](float volts) { return ostluneResultFile::CleanOutOldFiles(volts); },
  });
  // Start must succeed before Run; its error goes to Fatal.
  if (auto err = app.Start()) {
    usb.Fatal("control and indicate err:", err);
  }
  app.Run();
  // Reached only when Run returns; the line is flushed so it is written before the locals are torn
  // down.
  std::fputs("Ampwell Application Terminated\n", stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace

// With the work inside run, its locals are destroyed in reverse order when it returns: app first
// and the supply last, whose destructor joins the watcher thread.
int main(int argc, char** argv) {
  return run(argc, argv);
}
