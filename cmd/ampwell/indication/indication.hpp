// The charge state on the unit's RGB LED: a colour per state and an intensity pattern played
// on the LED's PWM channel.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cmd/ampwell/indication/hal/halLED/halLED.hpp"
#include "cmd/ampwell/indication/hal/halPWM/controller.hpp"
#include "cmd/ampwell/indication/hal/halPWM/files.hpp"
#include "cmd/ampwell/indication/hal/halPWM/pwm.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/deviceRoot.hpp"
#include "vorrel/helpers/errors.hpp"

namespace indication {

enum class ChargeState : int {
  Disabled = 0,     // no usable supply
  NotCharging = 1,  // a supply, but the battery is not charging
  Charging = 2,
  Full = 3,
};

// "Disabled", "Not charging", "Charging", "Full"; the number for any other value.
std::string String(ChargeState s);

// The LED's PWM channel and its start values.
inline constexpr int kPWMChip = 2;
inline constexpr int kPWMChannel = 0;
inline constexpr helpers::Duration kStartPeriod = std::chrono::milliseconds{1};
inline constexpr std::string_view kPolarity = "inversed";

// The four patterns, built on one driver.
struct Patterns {
  ampwellPWM::Pattern blinking;   // duty 75 %, period 1 s, held
  ampwellPWM::Pattern breathing;  // 0 → 50 → 0 % in 101 steps of 20 ms at 8333334 ns, repeating
  ampwellPWM::Pattern off;        // duty 0, period 1 s, held
  ampwellPWM::Pattern on;         // duty 50 %, period 10 ms, held
};
Patterns NewPatterns(ampwellPWM::PWMDriver& driver);

// The colour of a state: 0 none, 1 not charging blue, 2 and 3 green; any other none.
halLED::LEDColour ColourOf(ChargeState s);
// The pattern of a state: off, blinking, breathing, on; any other off.
const ampwellPWM::Pattern& PatternOf(const Patterns& p, ChargeState s);

// Where the indicator's devices are and what it runs on.
struct Options {
  std::string pwmInterfaceDir = platform::DevicePath("/sys/class/pwm");
  std::string ledsDir = platform::DevicePath("/sys/class/leds");
  platform::Clock* clock = nullptr;        // the pattern thread's clock; null: the system's
  ampwellPWM::FileLayer* files = nullptr;  // the PWM's file layer; null: the file system
};

class ChargeIndicator {
 public:
  // Initialises and enables the PWM channel, lights the green LED, starts the pattern thread
  // and hands it the off pattern; the state is Disabled. Errors:
  //   error initing pwm: <...>; error enabling pwm: <...>; enabling green led: <...>
  static helpers::Result<std::unique_ptr<ChargeIndicator>> New(const Options& options = {});

  // Stops and joins the pattern thread.
  ~ChargeIndicator() { Close(); }
  ChargeIndicator(const ChargeIndicator&) = delete;
  ChargeIndicator& operator=(const ChargeIndicator&) = delete;

  // Shows the state: false when it is the state shown already. Otherwise sets the LED's
  // colour (a failure is ignored) and hands the state's pattern to the pattern thread,
  // waiting while that thread has not taken the previous one.
  bool Indicate(ChargeState s);
  ChargeState State() const { return state_; }

  // Stops the pattern thread and waits for it; the LED and the PWM output keep their state.
  // Later Indicate calls change the LED but hand no pattern over.
  void Close() { controller_.Close(); }

 private:
  ChargeIndicator(ampwellPWM::PWMConfig config, ampwellPWM::FileLayer& files,
                  platform::Clock& clock, std::string ledsDir);

  // Declared in this order so that the thread ends before the driver and patterns go.
  ampwellPWM::PWM driver_;
  halLED::LED led_;
  Patterns patterns_;
  ChargeState state_ = ChargeState::Disabled;
  ampwellPWM::Controller controller_;
};

}  // namespace indication
