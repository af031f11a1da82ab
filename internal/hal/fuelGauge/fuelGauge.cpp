/*
 * Reads the fuel-gauge chip's attribute files and feeds its voltage and current to a
 * CapacityAverager. The constructor builds one DeviceFile per attribute, takes a first sample
 * synchronously and then starts the sampling thread; Close stops it. Integer attributes go through
 * readInt, which adds an int range check, or through readScaled, which converts the units.
 */
#include "internal/hal/fuelGauge/fuelGauge.hpp"

#include <cstdint>
#include <limits>
#include <utility>

#include "vorrel/helpers/numbers.hpp"

namespace fuelGauge {

namespace {

using halDevicefile::DeviceFile;

// An integer attribute that must fit an int.
helpers::Result<int> readInt(const DeviceFile& f) {
  const auto v = f.ReadInt();
  if (!v) {
    return helpers::Fail(v.error());
  }
  // ReadInt yields a wider value; anything outside int fails with ErrRange naming the file.
  if (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) {
    return helpers::Fail(
        helpers::Wrapf(helpers::ErrRange, "error parsing int from \"{}\"", f.Filename()));
  }
  return static_cast<int>(*v);
}

// An integer attribute in units of 1/divisor.
helpers::Result<float> readScaled(const DeviceFile& f, float divisor) {
  const auto v = f.ReadInt();
  if (!v) {
    return helpers::Fail(v.error());
  }
  // Unlike readInt there is no int range check; the value is divided as a float, e.g. -1250000 /
  // 1e6 gives -1.25.
  return static_cast<float>(*v) / divisor;
}

helpers::Result<helpers::Duration> readSeconds(const DeviceFile& f) {
  const auto v = readInt(f);
  if (!v) {
    return helpers::Fail(v.error());
  }
  return std::chrono::duration_cast<helpers::Duration>(std::chrono::seconds{*v});
}

}  // namespace

FuelGauge::FuelGauge(std::string chipDir, helpers::Duration interval, platform::Clock& clock,
                     Printer print)
    : chipDir_(std::move(chipDir)),
      capAverager_(*this, clock, std::move(print)),
      present_(file("present")),
      supply_(file("type")),
      state_(file("status")),
      health_(file("health")),
      capacityfg_(file("capacity")),
      capacityLevel_(file("capacity_level")),
      currentNow_(file("current_now")),
      voltageNow_(file("voltage_now")),
      powerAverage_(file("power_avg")),
      timeTillEmpty_(file("time_to_empty_now")),
      timeTillFull_(file("time_to_full_now")),
      temperature_(file("temp")),
      q_(file("charge_now")),
      qmax_(file("charge_full")),
      qdesign_(file("charge_full_design")),
      chargeCycles_(file("cycle_count")) {
  // Sampling starts only here, once every DeviceFile member declared after capAverager_ exists.
  // The first sample is synchronous, so Capacity has a value before the thread's first tick.
  capAverager_.Sample();
  capAverager_.Start(interval);
}

DeviceFile FuelGauge::file(const char* name) const {
  return DeviceFile(chipDir_ + "/" + name);
}

helpers::Reading<int> FuelGauge::Capacity(int supplyMv) {
  // The averaged value is filled first; a failed read of the chip's capacity only adds its error
  // and leaves the value in place.
  helpers::Reading<int> out{capAverager_.Capacity(supplyMv), {}};
  if (const auto fg = CapacityFG(); !fg) {
    out.Err = fg.error();
  }
  return out;
}

helpers::Result<float> FuelGauge::CapacityRaw() const {
  return capAverager_.CapacityRaw();
}

helpers::Result<helpers::Duration> FuelGauge::TimeTill() const {
  const auto amps = Current();
  // A failed current read counts as not charging, as does zero current, so time to empty is read.
  const auto left = readSeconds(amps && *amps > 0 ? timeTillFull_ : timeTillEmpty_);
  // Any read failure becomes zero rather than an error.
  return left ? *left : helpers::Duration::zero();
}

helpers::Result<bool> FuelGauge::Present() const {
  const auto v = present_.ReadInt();
  if (!v) {
    return helpers::Fail(v.error());
  }
  // Only exactly 1 is true; 0 and 2 are false.
  return *v == 1;
}

helpers::Result<std::string> FuelGauge::Supply() const {
  return supply_.ReadStr();
}

helpers::Result<std::string> FuelGauge::Status() const {
  return state_.ReadStr();
}

helpers::Result<std::string> FuelGauge::Health() const {
  return health_.ReadStr();
}

helpers::Result<int> FuelGauge::CapacityFG() const {
  return readInt(capacityfg_);
}

helpers::Result<std::string> FuelGauge::CapacityLevel() const {
  return capacityLevel_.ReadStr();
}

helpers::Result<float> FuelGauge::Current() const {
  return readScaled(currentNow_, 1e6f);  // µA
}

helpers::Result<float> FuelGauge::Voltage() const {
  return readScaled(voltageNow_, 1e6f);  // µV
}

helpers::Result<float> FuelGauge::PowerAverage() const {
  return readScaled(powerAverage_, 1e6f);  // µW
}

helpers::Result<float> FuelGauge::Temperature() const {
  return readScaled(temperature_, 10.0f);  // tenths of °C
}

helpers::Result<int> FuelGauge::Q() const {
  return readInt(q_);
}

helpers::Result<int> FuelGauge::Qmax() const {
  return readInt(qmax_);
}

helpers::Result<int> FuelGauge::Qdesign() const {
  return readInt(qdesign_);
}

helpers::Result<int> FuelGauge::ChargeCycles() const {
  return readInt(chargeCycles_);
}

helpers::Error FuelGauge::Close() {
  capAverager_.Stop();
  // Stop moves the thread out, so a later Close or the destructor finds nothing to join.
  return {};
}

}  // namespace fuelGauge
