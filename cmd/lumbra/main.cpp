// The monitor application: command line, support files, configuration, and then the
// application builder until the application ends itself. The process main thread is the UI
// thread: it owns the Qt application object (offscreen: the screens are painted into images,
// there is no window system) and runs the display.
#include <QGuiApplication>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/lumbra/appMain/appMain.hpp"
#include "cmd/lumbra/appMain/systemFactory.hpp"
#include "cmd/lumbra/buildInfo.hpp"
#include "cmd/lumbra/runtimeInterface.hpp"
#include "cmd/lumbra/support/supportFiles.hpp"
#include "internal/config/config.hpp"
#include "internal/home/home.hpp"
#include "internal/logging/logging.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "internal/platform/uiExecutor.hpp"
#include "internal/systemState/systemState.hpp"
#include "internal/timedatectl/timedatectl.hpp"
#include "vorrel/helpers/flags.hpp"

namespace {

// Usage text for the -d flag; the letter before each slash is the short form of the level.
constexpr std::string_view kLevelHelp =
    "debug level, overrides configuration file value\n"
    " - f/atal:     Application is exiting due to this error.\n"
    " - e/rror:     An unexpected event that should be addressed in the future.\n"
    " - w/arning:   An unusual but not unexpected action, eg disk 80% full.\n"
    " - i/nfo:      Normal operational messages.\n"
    " - d/ebug:     Program flow/data for developer debugging.\n"
    " - t/race:     Enhanced debug detail not required with typical debugging.";

// Usage text for the -c flag; the letters are case sensitive, so c and C select different comms
// debug.
constexpr std::string_view kConditionalHelp =
    "Case sensitive debug conditionals, overrides configuration file value eg 'lumbra -c cCi' "
    "to enable sensor-comms hex + messageInfo debug except GET_DATA\n"
    " - c/omms:     Show sensor head RS485 comms (raw hex) debug.\n"
    " - C/omms:     Show sensor head RS485 comms (message info) debug.\n"
    " - i/gnore:    With c and C comms options, ignores ProtocolRqst and ReadSensorValue msgs "
    "as they can be annoying as far too many.\n"
    " - h/ide:      Hide ScreenObject when in debug mode (reduce clutter).\n"
    " - f/an:       Show span/fan-frequency debug.\n"
    " - a/nalogue:  Analogue output.\n"
    " - z/ero:      Show zero-calibration debug.";

// The time-zone control as the configuration asks it for the current zone.
class TimezoneFromControl final : public config::timezoneProvider {
 public:
  explicit TimezoneFromControl(platform::CommandRunner& runner) : control_(runner) {}
  // Forwards the control's answer unchanged, error included, so the configuration sees a failed
  // lookup as a failure.
  helpers::Result<std::string> CurrentTimeZoneName() override {
    return control_.CurrentTimeZoneName();
  }

 private:
  timedatectl::TimeDateControl control_;
};

// Returns the process exit status. The steps run in a fixed order: flags, an optional one-shot
// file conversion, the support files, the configuration, and then the application until it ends
// itself.
int run(int argc, char** argv) {
  // The program name falls back to "lumbra" when argc is 0, so usage output always has a name.
  helpers::FlagSet flags(argc > 0 ? argv[0] : "lumbra");
  // Board paths: under the device root when one is set (host runs).
  const std::string* dir = flags.String("dir", platform::DevicePath("/tmp"),
                                        "path where application will unpack the support directory");
  const std::string* overridePath =
      flags.String("o", platform::DevicePath("/mnt/user") + "/zovoverride.json",
                   "path and name of the config override file");
  const std::string* level = flags.String("d", "", std::string(kLevelHelp));
  const std::string* letters = flags.String("c", "", std::string(kConditionalHelp));
  const std::string* convert =
      flags.String("x", "",
                   "'dos2unix'. Parameter is the file to clean (CRLF->LF). USE ONLY ON TEXT "
                   "FILES!!! Use 'sup' to clean all support files.");
  // Drops argv[0]; when argc is 0 both ends are argv, so the list is empty.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // When parsing yields a status, such as after a report on stderr, run returns it before anything
  // else starts.
  if (auto status = flags.ParseOrReport(args, logging::StderrSink())) {
    return *status;
  }

  home::PlainPrinter plain;
  // With -x the process only converts and exits: status 0 when the conversion reached Done,
  // otherwise 1.
  if (!convert->empty()) {
    const home::ConvertResult result = home::RunConversion(*convert, plain);
    return result.Step == home::ConvertStep::Done ? 0 : 1;
  }

  int status = 0;
  {
    logging::Logger logger;
    home::Home support(home::FilesOf(supportfiles::Files()), logger, *dir);
    // A failed support set-up is logged but does not stop the start-up.
    if (auto err = support.Setup()) {
      logger.Error("Failed to set-up the files needed to run properly", err);
    }

    platform::CommandRunner& runner = platform::DefaultRunner();
    // Declared before the configuration, which keeps a pointer to it, so it is destroyed after the
    // configuration.
    TimezoneFromControl timezone(runner);
    // No overlay reset is given: the configuration builds the board's own for the factory
    // reset.
    auto cfg = config::Config::New(config::Config::Options{.logger = logger,
                                                           .supportDir = *dir,
                                                           .overridePath = *overridePath,
                                                           .levelText = *level,
                                                           .conditionalLetters = *letters,
                                                           .timezone = &timezone});
    if (!cfg) {
      logger.Error("Failed to load configuration", cfg.error());
      // A run that never reached the application still leaves with status 1.
      status = 1;  // the service manager must see the failure
    } else {
      const systemState::SystemState marker;
      if (!marker.DidExitCleanly()) {
        // With no stored screen number the warning reports -1.
        const int screen = marker.GetScreenNumber().value_or(-1);
        logger.Warning("previous-running-lumbra-had-an-unclean-exit-on-screen:",
                       static_cast<tpdisplay::ScreenMode>(screen));
      }
      std::string version = lumbra::kBuildVersion;
      std::string commit = lumbra::kBuildCommit;
      // Build stamps left empty become "(local-build)" and "-", so the version and commit passed
      // on are never empty.
      if (version.empty()) {
        version = "(local-build)";
      }
      if (commit.empty()) {
        commit = "-";
      }
      lumbra::RuntimeInterface runtime(runner, marker);
      platform::UiExecutor executor;
      // No clock is given, so the factory falls back to the platform's default clock.
      appMain::SystemFactory factory(logger, **cfg, runner);
      appMain::AppMain(appMain::Options{version, commit, logger, runtime, executor}, factory);
    }
  }
  plain.Print("Zov Application terminated.");
  return status;
}

}  // namespace

// Qt picks its platform when the application object is built, so the variable must be set before
// that; the 1 overwrites any value already in the environment.
int main(int argc, char** argv) {
  // The LCD is not a window: Qt paints off-screen whatever the environment says.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt keeps references to argc and argv for its whole life, hence the static name and locals that
  // outlive app. Qt gets only the name, never the application's own flags.
  static char name[] = "lumbra";
  int qtArgc = 1;
  char* qtArgv[] = {name, nullptr};
  QGuiApplication app(qtArgc, qtArgv);
  // run executes inside the Qt object's lifetime, on the thread that created it.
  return run(argc, argv);
}
