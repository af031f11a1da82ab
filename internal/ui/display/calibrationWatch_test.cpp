// The zero calibration over the display's fakes on a fake clock: the start, the phases the
// sensor manager's state moves the screens through, and the two deadlines.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "internal/ui/display/display.hpp"
#include "internal/ui/display/displayTestSupport.hpp"

namespace display {
namespace {

using namespace std::chrono_literals;
using disptest::DisplayRig;
using disptest::M;
using Z = ZeroCalibState;

// One tick after `advance` with new concentrations and the sensor manager in `state`, and
// the mode expected after it.
struct Step {
  std::chrono::seconds advance;
  Z state;
  M mode;
};

struct Case {
  std::string name;
  bool starts;
  M startMode;
  std::vector<Step> steps;
  std::string errorLine;  // the ERROR line expected (empty: none)
};

TEST(CalibrationWatch, ThePhasesAndTheirDeadlines) {
  // Preparation 60 s, calibration 120 s (the Display section's defaults).
  const std::vector<Case> cases = {
      {"refused", false, M::CalibrationFailed, {{1s, Z::InProgress, M::CalibrationFailed}}, ""},
      {"requested past the preparation time",
       true,
       M::CalibrationConfirmed,
       {{30s, Z::RequestPending, M::CalibrationConfirmed},
        {29s, Z::Requested, M::CalibrationConfirmed},
        {2s, Z::Requested, M::CalibrationFailed}},
       "Calibration prep timeout"},
      {"back to idle while preparing",
       true,
       M::CalibrationConfirmed,
       {{1s, Z::Idle, M::CalibrationFailed}},
       "Calibration prep timeout"},
      {"completes",
       true,
       M::CalibrationConfirmed,
       {{50s, Z::InProgress, M::CalibrationInProgress},
        // The calibration time counts from the switch, not from the start.
        {119s, Z::InProgress, M::CalibrationInProgress},
        {1s, Z::Complete, M::CalibrationFinished}},
       ""},
      {"runs out while calibrating",
       true,
       M::CalibrationConfirmed,
       {{10s, Z::InProgress, M::CalibrationInProgress},
        {119s, Z::InProgress, M::CalibrationInProgress},
        {2s, Z::InProgress, M::CalibrationPrepFailed}},
       "Calibration timeout"},
      {"stops while calibrating",
       true,
       M::CalibrationConfirmed,
       {{10s, Z::InProgress, M::CalibrationInProgress}, {1s, Z::Idle, M::CalibrationPrepFailed}},
       "Calibration timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayRig rig;
    rig.sensor.calibrationStarts = c.starts;
    Display& d = rig.make();
    d.SetScreen("test", M::Settings);
    rig.sink.Clear();

    d.DoCalibrationStart();
    EXPECT_EQ(rig.sensor.calibrationStartRequests, 1);
    EXPECT_EQ(d.CurrentMode(), c.startMode);
    EXPECT_EQ(rig.messagesWith("Calibration timeout set to:").size(), c.starts ? 1U : 0U);
    for (const Step& s : c.steps) {
      rig.clock.Advance(s.advance);
      rig.sensor.calibration = s.state;
      rig.sensor.snapshot.ConcUpdateTime = rig.clock.Now();
      d.Update();
      EXPECT_EQ(d.CurrentMode(), s.mode) << "after " << s.advance.count() << " s";
    }
    if (c.errorLine.empty()) {
      EXPECT_TRUE(rig.messagesWith("level=error").empty());
    } else {
      EXPECT_EQ(rig.messagesWith("level=error msg=" + c.errorLine).size(), 1U);
    }
  }
}

}  // namespace
}  // namespace display
