// Binds the real objects to the interfaces of this package: the buzzer driver as driver,
// the configuration as configer, and any object with Disable/Enable/SetVolume (sound::Sound
// itself, or a bundle forwarding to it) as patternDriver.
//
// Each adapter holds a reference to its object, which must outlive it, and forwards every
// call unchanged on the caller's thread; the object's own thread rules apply. Templates, so
// that this package does not depend on the objects' packages: the builder instantiates them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/ui/sound/alertSound.hpp"
#include "internal/ui/sound/patternType.hpp"
#include "internal/ui/sound/sound.hpp"
#include "internal/ui/sound/steps.hpp"

namespace sound {

namespace detail {

// The element type of the step list a driver's SetOnce takes (by value or const reference).
template <typename M>
struct stepListOf;
template <typename C, typename S>
struct stepListOf<void (C::*)(std::vector<S>)> {
  using type = S;
};
template <typename C, typename S>
struct stepListOf<void (C::*)(const std::vector<S>&)> {
  using type = S;
};

}  // namespace detail

// Any buzzer driver with ClearPattern(), SetOnce(list), SetPattern(list) and
// SetPatternLevel(unsigned) (halPWM::PWM) as driver. Its step type (taken from SetOnce)
// needs the members IsOn, FreqHz, Level and Duration; the steps are copied over field by
// field.
template <typename T>
class DriverFor final : public driver {
 public:
  explicit DriverFor(T& d) : d_(d) {}
  void ClearPattern() override { d_.ClearPattern(); }
  void SetPattern(Steps steps) override { d_.SetPattern(convert(steps)); }
  void SetOnce(Steps steps) override { d_.SetOnce(convert(steps)); }
  void SetPatternLevel(unsigned level) override { d_.SetPatternLevel(level); }

 private:
  using driverStep = typename detail::stepListOf<decltype(&T::SetOnce)>::type;

  static std::vector<driverStep> convert(const Steps& steps) {
    std::vector<driverStep> out(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
      out[i].IsOn = steps[i].IsOn;
      out[i].FreqHz = steps[i].FreqHz;
      out[i].Level = steps[i].Level;
      out[i].Duration = steps[i].Duration;
    }
    return out;
  }

  T& d_;
};

// Any provider with SoundSettings() and UserConfigStr(key) (config::Config) as configer.
template <typename C>
class ConfigerFor final : public configer {
 public:
  explicit ConfigerFor(C& c) : c_(c) {}
  tpconfig::SoundConfig SoundSettings() const override { return c_.SoundSettings(); }
  std::string UserConfigStr(const std::string& key) override { return c_.UserConfigStr(key); }

 private:
  C& c_;
};

// Any object with Disable, Enable and SetVolume (sound::Sound) as patternDriver.
template <typename T>
class PatternDriverFor final : public patternDriver {
 public:
  explicit PatternDriverFor(T& t) : t_(t) {}
  void Disable(PatternType type) override { t_.Disable(type); }
  void Enable(PatternType type) override { t_.Enable(type); }
  void SetVolume(unsigned level) override { t_.SetVolume(level); }

 private:
  T& t_;
};

}  // namespace sound
