/*
 * Maps a charge state to an LED colour and to one of four PWM patterns, built once on the
 * indicator's own driver, and hands the patterns to a Controller thread. New sets up and enables
 * the channel, lights the LED, starts the thread and queues the off pattern. Indicate then changes
 * the colour and the pattern only when the state differs from the one last shown.
 */
#include "cmd/ampwell/indication/indication.hpp"

#include <utility>

namespace indication {

namespace {

using namespace std::chrono_literals;

// The breathing pattern: one step per 20 ms at about 120 Hz, duty up from 0 to 50 % and
// back down, about 2.02 s per cycle.
constexpr helpers::Duration kBreathingPeriod = 8333334ns;
constexpr helpers::Duration kBreathingStep = 20ms;
constexpr int kBreathingPeak = 50;

// A single step with duration 0: the player writes it and sets no further tick, so it stays in
// force.
ampwellPWM::Pattern held(ampwellPWM::PWMDriver& d, int duty, helpers::Duration period) {
  ampwellPWM::Pattern p;
  p.instructions.push_back(
      std::make_shared<ampwellPWM::PWMInstruction>(d, duty, period, helpers::Duration::zero()));
  return p;
}

}  // namespace

std::string String(ChargeState s) {
  switch (s) {
    case ChargeState::Disabled:
      return "Disabled";
    case ChargeState::NotCharging:
      return "Not charging";
    case ChargeState::Charging:
      return "Charging";
    case ChargeState::Full:
      return "Full";
  }
  // Values outside the four cases, such as a cast 9, print as their number.
  return std::to_string(static_cast<int>(s));
}

Patterns NewPatterns(ampwellPWM::PWMDriver& driver) {
  Patterns p;
  p.off = held(driver, 0, 1s);
  p.on = held(driver, 50, 10ms);
  p.blinking = held(driver, 75, 1s);
  auto breath = [&](int duty) {
    p.breathing.instructions.push_back(std::make_shared<ampwellPWM::PWMInstruction>(
        driver, duty, kBreathingPeriod, kBreathingStep));
  };
  // Up through 0..49, the peak of 50 once, then down through 49..0: 50 + 1 + 50 = 101 steps of 20
  // ms, which is 2.02 s per cycle.
  for (int duty = 0; duty < kBreathingPeak; ++duty) {
    breath(duty);
  }
  breath(kBreathingPeak);
  for (int duty = kBreathingPeak - 1; duty >= 0; --duty) {
    breath(duty);
  }
  p.breathing.repeating = true;
  return p;
}

halLED::LEDColour ColourOf(ChargeState s) {
  switch (s) {
    case ChargeState::NotCharging:
      return halLED::LEDColour::Blue;
    case ChargeState::Charging:
    case ChargeState::Full:
      return halLED::LEDColour::Green;
    default:
      return halLED::LEDColour::None;
  }
}

const ampwellPWM::Pattern& PatternOf(const Patterns& p, ChargeState s) {
  switch (s) {
    case ChargeState::NotCharging:
      return p.blinking;
    case ChargeState::Charging:
      return p.breathing;
    case ChargeState::Full:
      return p.on;
    default:
      return p.off;
  }
}

ChargeIndicator::ChargeIndicator(ampwellPWM::PWMConfig config, ampwellPWM::FileLayer& files,
                                 platform::Clock& clock, std::string ledsDir)
    : driver_(std::move(config), kStartPeriod, "0", std::string(kPolarity), files),
      led_(halLED::LEDColour::Green, "0", std::move(ledsDir)),
      patterns_(NewPatterns(driver_)),
      controller_(clock) {
}

helpers::Result<std::unique_ptr<ChargeIndicator>> ChargeIndicator::New(const Options& options) {
  ampwellPWM::FileLayer& files = options.files ? *options.files : ampwellPWM::SystemFiles();
  platform::Clock& clock = options.clock ? *options.clock : platform::DefaultClock();
  // Plain new because the constructor is private. If any step below fails, ci still owns the
  // indicator and deletes it.
  std::unique_ptr<ChargeIndicator> ci(
      new ChargeIndicator(ampwellPWM::NewPWMConfig(kPWMChip, kPWMChannel, options.pwmInterfaceDir),
                          files, clock, options.ledsDir));
  if (auto err = ci->driver_.Init()) {
    return helpers::Fail(helpers::Wrap(err, "error initing pwm"));
  }
  if (auto err = ci->driver_.SetEnable("1")) {
    return helpers::Fail(helpers::Wrap(err, "error enabling pwm"));
  }
  if (auto err = ci->led_.SetStatus(halLED::kOn)) {
    return helpers::Fail(helpers::Wrap(err, "enabling green led"));
  }
  ci->controller_.Run();
  // The state starts as Disabled, whose pattern is off, so the thread shows what State reports.
  ci->controller_.Put(ci->patterns_.off);
  return ci;
}

bool ChargeIndicator::Indicate(ChargeState s) {
  if (s == state_) {
    return false;
  }
  // state_ changes before the hardware calls, so even if the colour write fails the state counts
  // as shown and a repeated call returns false.
  state_ = s;
  (void)led_.SetColour(ColourOf(s));
  (void)controller_.Put(PatternOf(patterns_, s));
  return true;
}

}  // namespace indication
