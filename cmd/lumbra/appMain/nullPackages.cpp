/*
 * Every NullPowerSupply query fails with the same "power supply not available" error. NullGpio's
 * poll loop yields no button events and only keeps its watchdog participant fed until stop is
 * requested.
 */
#include "cmd/lumbra/appMain/nullPackages.hpp"

namespace appMain {

namespace {
const helpers::Error errNoPowerSupply = helpers::Error::New("power supply not available");
}  // namespace

helpers::Result<bool> NullPowerSupply::BatteryDischarging() {
  return helpers::Fail(errNoPowerSupply);
}
helpers::Result<int> NullPowerSupply::BatteryPercent() {
  return helpers::Fail(errNoPowerSupply);
}
helpers::Result<tphalpower::PowerStatus> NullPowerSupply::CurrentPowerState() {
  return helpers::Fail(errNoPowerSupply);
}
helpers::Result<bool> NullPowerSupply::SensorHeadPowerState() {
  return helpers::Fail(errNoPowerSupply);
}
helpers::Error NullPowerSupply::SetSensorHeadPowerState(bool) {
  return errNoPowerSupply;
}

void NullGpio::PollForEvents(std::stop_token stop, watchdog::Participant& participant) {
  while (!stop.stop_requested()) {
    participant.Feed();
    // The loop sleeps until the participant's next wake, but never less than 1 ms: a wake already
    // 5 ms past gives a 1 ms sleep rather than a busy spin.
    const auto wait = participant.NextWake() - clock_.Steady();
    clock_.SleepFor(std::max(wait, platform::SteadyTime::duration(std::chrono::milliseconds(1))),
                    stop);
  }
}

}  // namespace appMain
