// The LCD backlight: the user's level, the two-stage auto-dim after a period without
// activity, the dimmed level the power button toggles to, and the reminder chirp that sounds
// while the LCD is dimmed on battery.
//
// Levels: 1 to 5 are the user levels ("dLCDBrightness"), 0 is dimmed. Each level is sent to
// the backlight as the value configured for it (Lcd section, Brightness record), at most 255.
// The user's level and the auto-dim time ("dLCDAutoDim") are read as the settings screen
// shows them, so a value being edited applies at once; the reminder interval
// ("dLCDDimChirp") is read from the stored settings.
//
// Owned by the display, which forwards its brightness calls here. Not synchronised: the
// display calls it from the UI thread only (it serialises its other callers onto that
// thread). The providers must outlive the object.
#pragma once

#include <string>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/clock.hpp"
#include "internal/ui/menu/tpmenu/tpmenu.hpp"
#include "internal/ui/sound/patternType.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"

namespace display {

// The LCD's backlight (halLCD::LCD).
class halLCDer {
 public:
  virtual ~halLCDer() = default;
  // level on the panel's 0-255 scale.
  virtual helpers::Error SetBrightness(int level) = 0;
};

// What the brightness reads of the configuration (config::Config).
class lcdConfiger {
 public:
  virtual ~lcdConfiger() = default;
  virtual tpconfig::LcdConfig LcdSettings() const = 0;
  virtual std::string UserConfigStr(const std::string& key) = 0;
};

// The value the settings screen shows for a setting: while the user edits its row the edited
// value, else the stored one. The display answers it from the settings screen.
class shownSettinger {
 public:
  virtual ~shownSettinger() = default;
  virtual std::string ShownSetting(const std::string& key) = 0;
};

// The buzzer's patterns. Enabling a pattern that already plays does not restart it.
class chirpSounder {
 public:
  virtual ~chirpSounder() = default;
  virtual void Enable(sound::PatternType pattern) = 0;
  virtual void Disable(sound::PatternType pattern) = 0;
};

// The power-state view (power::Power).
class powerViewer {
 public:
  virtual ~powerViewer() = default;
  virtual helpers::Result<bool> BatteryDischarging() = 0;
};

// After the first auto-dim step, the second (to dimmed) comes this much later.
inline constexpr helpers::Duration kAutoDimSecondStep = std::chrono::seconds(10);
// Once dimmed by auto-dim, the timer is re-armed first after this time.
inline constexpr helpers::Duration kAutoDimRearm = std::chrono::seconds(3600);

class lcdBrightness {
 public:
  lcdBrightness(dbg::Logger& logger, const platform::Clock& clock, halLCDer& lcd,
                lcdConfiger& config, shownSettinger& shown, chirpSounder& sound,
                powerViewer& power);
  lcdBrightness(const lcdBrightness&) = delete;
  lcdBrightness& operator=(const lcdBrightness&) = delete;

  // A deferred reminder stays silent until one reminder interval from now.
  void Init();

  // Back to the user's level with a fresh auto-dim timer and step count. True when this
  // made the LCD brighter (the level rose).
  bool ResetLCDBrightness();

  // Sets the level: nothing is written or logged when it is the current one (false).
  // Otherwise the level's value goes to the backlight (a write failure is ignored: the level
  // is kept, so the same level is not written again). Dimming with defer set keeps the
  // reminder silent for one interval from now. True when the level rose.
  bool updateLCDBrightness(tpmenu::LCDBrightness level, bool defer);

  // The auto-dim time shown on the settings screen; zero or less: no auto-dim.
  helpers::Duration getLCDAutoDimDuration();

  // The tick's step, after the screen work: auto-dim, then the dimmed reminder.
  void Update();

  tpmenu::LCDBrightness Level() const { return lcdBrightnessLevel_; }
  // When the next auto-dim step is due; the zero time when none is pending.
  platform::SteadyTime NextAutoDimTime() const { return lcdNextAutoDimTime_; }
  int AutoDimCount() const { return lcdAutoDimCount_; }

 private:
  void autoDim(platform::SteadyTime now);
  void dimmedReminder(platform::SteadyTime now);
  helpers::Duration dimChirpInterval();
  // The backlight value of a level, capped at 255.
  int levelValue(tpmenu::LCDBrightness level) const;

  dbg::Logger& logger_;
  const platform::Clock& clock_;
  halLCDer& lcd_;
  lcdConfiger& config_;
  shownSettinger& shown_;
  chirpSounder& sound_;
  powerViewer& power_;

  // Dimmed at start, so the first reset always writes the backlight.
  tpmenu::LCDBrightness lcdBrightnessLevel_ = tpmenu::LCDBrightness::Dimmed;
  platform::SteadyTime lcdNextAutoDimTime_{};
  int lcdAutoDimCount_ = 0;
  platform::SteadyTime lcdNextDimChirpTime_{};
  bool skipFirstDimmedChirp_ = false;
};

// Forwards to the power-state view (power::Power, or the device bundle).
template <typename P>
class PowerViewerFor final : public powerViewer {
 public:
  explicit PowerViewerFor(P& p) : p_(p) {}
  helpers::Result<bool> BatteryDischarging() override { return p_.BatteryDischarging(); }

 private:
  P& p_;
};

}  // namespace display
