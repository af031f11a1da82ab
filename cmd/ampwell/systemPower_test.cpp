/*
 * Tests the sensor-head supply and the application launcher against real files in a temporary
 * directory and a fake command runner, then the ampwell flag set, start-up banner and GPIO port
 * helpers. SystemPowerTest creates the backlight file and the two switch files before each test,
 * and power() builds a new SystemPower over those paths on every call. All of those SystemPower
 * objects share the one runner_, so its recorded commands pile up until ClearCalls. The failure
 * test swaps files for a directory or removes them, so the joined error text can be checked part
 * by part.
 */
#include "cmd/ampwell/systemPower.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cmd/ampwell/flags.hpp"
#include "cmd/ampwell/ports.hpp"
#include "internal/logging/logging.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/fakeCommandRunner.hpp"
#include "internal/testsupport/fakePort.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace ampwell {
namespace {

namespace fs = std::filesystem;

class SystemPowerTest : public ::testing::Test {
 protected:
  // Brightness starts at "7" so a test sees it overwritten, and the switch files start empty so an
  // unwritten switch still reads "".
  void SetUp() override {
    std::ofstream(root_ / "brightness") << "7";
    std::ofstream(root_ / "12v") << "";  // the kernel's switch files
    std::ofstream(root_ / "vdd") << "";
  }

  std::string path(const char* name) const { return (root_ / name).string(); }
  // Reads the whole file through rdbuf, so a word written without a newline compares exactly with
  // the expected text.
  std::string text(const char* name) const {
    std::ifstream in(root_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A new SystemPower on each call, all over the same three paths; runner_ is taken by reference,
  // so calls made through earlier objects stay recorded.
  SystemPower power() {
    return SystemPower(runner_, SensorPower(path("12v"), path("vdd")),
                       halLCD::BrightnessController{path("brightness")});
  }

  // dir_ must be declared before root_, because members initialise in declaration order and root_
  // reads dir_.Path().
  testsupport::TempDir dir_{"ampwell_power"};
  const fs::path root_{dir_.Path()};
  testsupport::FakeCommandRunner runner_;
};

TEST_F(SystemPowerTest, StartsEachApplicationWithItsSettings) {
  struct Case {
    Application app;
    std::string word;
    std::string backlight;
    std::string command;
  };
  const Case cases[] = {
      {Application::Lumbra, "enabled", "128", "systemctl start lumbra.service"},
      {Application::Ostlune, "disabled", "0", "systemctl start ostlune.service"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(String(c.app));
    // Cleared per case so CallLines holds only this case's single systemctl command.
    runner_.ClearCalls();
    EXPECT_FALSE(power().StartApplication(c.app));
    // Both switch files hold the same word because SetState writes it to the 12 V switch and then
    // to the supply enable.
    EXPECT_EQ(text("12v"), c.word);
    EXPECT_EQ(text("vdd"), c.word);
    EXPECT_EQ(text("brightness"), c.backlight);
    EXPECT_EQ(runner_.CallLines(), std::vector<std::string>{c.command});
  }
  // Two is outside the enum, so StartApplication reports the raw number: "unknown application: 2".
  const helpers::Error err = power().StartApplication(static_cast<Application>(2));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "unknown application: 2");
}

TEST_F(SystemPowerTest, EveryStepRunsAndTheFailuresComeBackTogether) {
  fs::remove(root_ / "12v");
  // A directory where the 12 V file should be makes its open fail with "is a directory", while the
  // file named vdd still exists.
  fs::create_directory(root_ / "12v");  // cannot be written
  fs::remove(root_ / "brightness");
  // Every systemctl call exits with status 1, which becomes the last part of the joined message.
  runner_.On({"systemctl"}, testsupport::ExitWith(1));
  helpers::Error err = power().StartApplication(Application::Lumbra);
  ASSERT_TRUE(err);
  const std::string brightness = path("brightness");
  // The parts follow the order in which StartApplication runs its steps: supply, then backlight,
  // then the unit, joined by "; ".
  EXPECT_EQ(err.Message(),
            "failed to start lumbra application: sensor head power on error: sensor head 12V "
            "enabled error: error creating \"" +
                path("12v") + "\": open " + path("12v") +
                ": is a directory; set lcd brightness: error creating \"" + brightness +
                "\": open " + brightness + ": no such file or directory; exit status 1");
  EXPECT_EQ(text("vdd"), "");  // not written after the 12 V switch failed
  err = power().StartApplication(Application::Ostlune);
  ASSERT_TRUE(err);
  // rfind with position 0 returns 0 only when the message starts with the given prefix.
  EXPECT_EQ(err.Message().rfind("failed to start battery calibration: sensor head power off "
                                "error: sensor head 12V disabled error: ",
                                0),
            0u);
  // One systemctl call for each start, because the unit is started even after the supply and the
  // backlight failed; the runner was not cleared in between.
  EXPECT_EQ(runner_.CallLines().size(), 2u);
}

TEST_F(SystemPowerTest, SensorPowerWords) {
  const SensorPower sp(path("12v"), path("vdd"));
  EXPECT_FALSE(sp.On());
  EXPECT_EQ(text("12v"), "enabled");
  EXPECT_FALSE(sp.Off());
  EXPECT_EQ(text("vdd"), "disabled");
  // SetState rejects "1" before writing anything, so the 12 V file still reads "disabled" from the
  // Off above.
  const helpers::Error err = sp.SetState("1");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "invalid state: 1");
  EXPECT_EQ(text("12v"), "disabled");

  // The 12 V write succeeds, but the supply-enable path's parent directory does not exist, so only
  // the VddEn part fails.
  const SensorPower noSupply(path("12v"), path("missing/vdd"));
  EXPECT_EQ(noSupply.On().Message(),
            "sensor head power on error: sensor head VddEn enabled "
            "error: error creating \"" +
                path("missing/vdd") + "\": open " + path("missing/vdd") +
                ": no such file or directory");
}

TEST(Flags, DefaultsAndHelp) {
  helpers::FlagSet set("ampwell");
  Flags flags;
  flags.level = "x";
  // DefineFlags overwrites the preset "x" with the default "info", so defaults are applied when
  // flags are defined, not when they are parsed.
  DefineFlags(set, flags);
  EXPECT_EQ(flags.level, "info");
  EXPECT_EQ(flags.shutdownVoltage, 10.2);
  EXPECT_EQ(flags.batteryLogInterval, 300);
  EXPECT_EQ(set.Defaults(),
            "  -batteryLogInterval int\n"
            "    \tbattery log interval (seconds). 0 = disable logging (default 300)\n"
            "  -level string\n"
            "    \tlog level: debug, info, warn, error, fatal (default \"info\")\n"
            "  -shutdownVoltage float\n"
            "    \tset the minimum voltage that we can boot from without a power supply "
            "(default 10.2)\n");
  // Both the "-name=value" and the "-name value" forms are accepted.
  const std::vector<std::string> args = {"-level=debug", "-shutdownVoltage", "11.5",
                                         "-batteryLogInterval", "0"};
  ASSERT_TRUE(set.Parse(args));
  EXPECT_EQ(flags.level, "debug");
  EXPECT_EQ(flags.shutdownVoltage, 11.5);
  EXPECT_EQ(flags.batteryLogInterval, 0);
}

TEST(Flags, Banner) {
  testsupport::FakeClock clock;
  testsupport::MemorySink out;
  logging::Logger log(out.sink(), clock);
  // Default Flags and an empty log-file argument; the USB line therefore ends with nothing after
  // its label.
  LogBanner(log, Flags{}, "v0.1.0", "");
  const std::string rule(51, '-');
  EXPECT_EQ(out.Messages(),
            (std::vector<std::string>{
                "level=info msg=" + rule,
                "level=info msg= Ampwell starting:  v0.1.0",
                "level=info msg=  - Shutdown Voltage:     10.2 V",
                "level=info msg=  - Read-Logic Interval:  10s seconds",
                "level=info msg=  - Diagnostic level:     info",
                "level=info msg=  - USB Log file:         ",  // no file: an empty text
                "level=info msg=" + rule,
            }));
}

TEST(Ports, DiagnosticAndClose) {
  testsupport::FakePorts ports;
  auto made = inputs::InitGPIOPads(
      {buttons::ID::Pwr, buttons::ID::Up}, [](const inputs::Event&) {}, "ampwell", {},
      ports.Opener());
  ASSERT_TRUE(made.Errs.empty());
  EXPECT_EQ(ActiveButtonsDiagnostic(made.Pads), "\"Pwr/sw1 Up/sw2\"");
  EXPECT_EQ(FindPad(made.Pads, buttons::ID::Up).UniqueID, buttons::ID::Up);
  // Right is not among the pads that were opened, yet FindPad still returns a pad, and reading it
  // gives level 2.
  EXPECT_EQ(FindPad(made.Pads, buttons::ID::Right).ReadPin().Level, 2);

  testsupport::FakeClock clock;
  testsupport::MemorySink out;
  logging::Logger log(out.sink(), clock);
  ClosePorts(log, made.Pads);
  // The second ClosePorts logs an empty list, and port 2 is still closed only once in total.
  ClosePorts(log, made.Pads);
  EXPECT_EQ(out.Messages(),
            (std::vector<std::string>{"level=info msg=Closing gpio for buttons: \"Pwr/sw1 Up/sw2\"",
                                      "level=info msg=Closing gpio for buttons: \"\""}));
  EXPECT_EQ(ports.Port(2)->Closes(), 1);
}

}  // namespace
}  // namespace ampwell
