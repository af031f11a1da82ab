// The settings menu's state texts as the display registers them with the configuration:
// registered while the display lives, each text from its source, and the display state of
// the status flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/ui/display/display.hpp"
#include "internal/ui/display/displayTestSupport.hpp"

namespace display {

namespace keys = tpconfig::keys;

namespace {

using disptest::DisplayRig;
using Flag = tpdisplay::SensorDisplayStateFlag;

// The four menu text lambdas capture the display, so they must be gone once it is destroyed. The
// sensor display state is a free function and is only checked for registration.
TEST(StateTexts, RegisteredWhileTheDisplayLives) {
  DisplayRig rig;
  // The reference is taken before make() so that it sees both the registration and the clearing.
  const auto& r = rig.config.registered;
  rig.make();
  EXPECT_TRUE(r.sensorHealth && r.alarms && r.units && r.analogue && r.sensorDisplay);
  rig.display.reset();
  EXPECT_FALSE(r.sensorHealth || r.alarms || r.units || r.analogue)
      << "no function may reach a display that is gone";
}

TEST(StateTexts, TextsFromTheirSources) {
  DisplayRig rig;
  rig.config.settings[keys::kAQIOn] = "Off";
  rig.make();
  const auto& r = rig.config.registered;
  // With no channel yet, the sensor summary screen's health text is "(None)".
  EXPECT_EQ(r.sensorHealth(), "(None)") << "the summary screen's text before any channel";
  EXPECT_EQ(r.alarms(), "0 Enabled");
  EXPECT_EQ(r.units(), "AQI: Off");
}

// Only the exact text "Disabled" disables the output, so an empty enabled setting still shows the
// channel and its mark. The channels "None" and empty are never marked, even while the output
// reports an error.
TEST(StateTexts, TheAnalogueOutputsChannelMarkedWhileInError) {
  const std::string marked = "CO \u207d\u1d31\u1d3f\u1d3f\u1d3c\u1d3f\u207e";
  struct Case {
    std::string enabled, channel;
    bool error;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"Disabled", "CO", true, "Disabled"}, {"Enabled", "CO", false, "CO"},
      {"Enabled", "CO", true, marked},      {"", "CO", true, marked},
      {"Enabled", "None", true, "None"},    {"Enabled", "", true, ""},
  };
  DisplayRig rig;
  rig.make();
  for (const Case& c : cases) {
    rig.config.settings[keys::kAnalogEnabled] = c.enabled;
    rig.config.settings[keys::kAnalogChannel] = c.channel;
    // The error is set or cleared in every case, so an earlier case's error cannot carry into the
    // next one.
    rig.analogOutput.result.Err = c.error ? helpers::Error::New("out of range") : helpers::Error{};
    EXPECT_EQ(rig.config.registered.analogue(), c.text)
        << c.enabled << " " << c.channel << " " << c.error;
  }
}

// The priority runs failed, calibrating, warming up, standby, which differs from the argument
// order (failed, warmingUp, calibrating, standby). For example, warmingUp and calibrating both
// true give Calibrating.
TEST(StateTexts, TheFirstFlagSetOfFailedCalibratingWarmingUpStandby) {
  struct Case {
    bool failed, warmingUp, calibrating, standby;
    Flag flag;
  };
  const std::vector<Case> cases = {
      {true, true, true, true, Flag::Failed},         {false, true, true, true, Flag::Calibrating},
      {false, false, true, false, Flag::Calibrating}, {false, true, false, true, Flag::WarmingUp},
      {false, false, false, true, Flag::Standby},     {false, false, false, false, Flag::Healthy},
  };
  DisplayRig rig;
  rig.make();
  for (const Case& c : cases) {
    // Calls through the registered function, so this checks the registration as well as
    // SensorDisplayState.
    EXPECT_EQ(rig.config.registered.sensorDisplay(c.failed, c.warmingUp, c.calibrating, c.standby),
              c.flag)
        << c.failed << c.warmingUp << c.calibrating << c.standby;
  }
}

}  // namespace
}  // namespace display
