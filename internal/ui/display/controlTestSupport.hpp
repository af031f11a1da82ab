// Test doubles for the brightness and the button dispatcher: a recording backlight and
// buzzer, user settings as stored and as the settings screen shows them, a power view, and a
// rig that builds the brightness on a fake clock with a logger writing into memory.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/ui/display/brightness.hpp"

namespace display::testing {

// The backlight: every value written, in order; fails every write while `fail` is set.
class FakeLCD final : public halLCDer {
 public:
  std::vector<int> writes;
  bool fail = false;

  helpers::Error SetBrightness(int level) override {
    writes.push_back(level);
    return fail ? helpers::Error::New("backlight gone") : helpers::Error{};
  }
};

// Stored settings and the Lcd section; the settings screen shows `shown` where it has the
// key (a row being edited), else the stored value.
class FakeSettings final : public lcdConfiger, public shownSettinger {
 public:
  std::map<std::string, std::string> stored;
  std::map<std::string, std::string> shown;
  tpconfig::LcdConfig lcd{};

  tpconfig::LcdConfig LcdSettings() const override { return lcd; }
  std::string UserConfigStr(const std::string& key) override { return find(stored, key); }
  std::string ShownSetting(const std::string& key) override {
    return shown.contains(key) ? shown.at(key) : find(stored, key);
  }

 private:
  static std::string find(const std::map<std::string, std::string>& m, const std::string& key) {
    const auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
  }
};

// The buzzer: whether the chirp pattern is enabled, and how often each call came.
class FakeSound final : public chirpSounder {
 public:
  bool chirping = false;
  int enables = 0;
  int disables = 0;

  void Enable(sound::PatternType p) override {
    if (p == sound::PatternType::Chirp) {
      chirping = true;
      ++enables;
    }
  }
  void Disable(sound::PatternType p) override {
    if (p == sound::PatternType::Chirp) {
      chirping = false;
      ++disables;
    }
  }
};

class FakePower final : public powerViewer {
 public:
  helpers::Result<bool> discharging = true;
  helpers::Result<bool> BatteryDischarging() override { return discharging; }
};

// A brightness with its fakes; the logger writes at DEBUG into `sink`.
struct BrightnessRig {
  BrightnessRig() : logger(sink.sink(), clock) {
    logger.SetLevel(logging::LogLevel::DEBUG);
    settings.stored[tpconfig::keys::kLCDBrightness] = "Level 3";
    settings.stored[tpconfig::keys::kLCDAutoDim] = "1 minute";
    settings.stored[tpconfig::keys::kLCDDimChirp] = "5 minutes";
  }

  testsupport::FakeClock clock;
  testsupport::MemorySink sink;
  logging::Logger logger;
  FakeLCD lcd;
  FakeSettings settings;
  FakeSound sound;
  FakePower power;
  lcdBrightness brightness{logger, clock, lcd, settings, settings, sound, power};
};

}  // namespace display::testing
