/*
 * Runs one step of the charging control loop per ControlAndIndicate call. Each step reads the
 * power settings and the fuel gauge, then sets the charger's input limit and charge current. The
 * current is derated near the temperature limit and smoothed across calls through
 * maxChargeIFactor_. Each step also writes a battery log line, marked for the console only once
 * per interval, and updates the charge indicator. New wires in the devices and starts power
 * monitoring; CheckForShutDown compares the battery voltage with the shutdown threshold.
 */
#include "cmd/ampwell/chargingLogic/chargingLogic.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "internal/logging/logging.hpp"
#include "vorrel/helpers/text.hpp"

namespace chargingLogic {

namespace {

// Charging stops below this battery temperature (°C).
constexpr float kMinChargeTemperature = 5;
// The derating works on the margin to this temperature (°C); up to a margin of
// kDeratingMargin the full current is allowed, and the margin is held at kMinMargin.
constexpr float kDeratingLimit = 46;
// At or below 41 °C the margin exceeds 5, so derating starts only above 41 °C.
constexpr float kDeratingMargin = 5;
// The margin floor keeps the division in DeratingTarget finite at and above 46 °C.
constexpr float kMinMargin = 0.1f;
// Smoothing of the derating percentage from step to step.
constexpr double kKeep = 0.95;
// The two weights sum to 1, giving an exponential average over steps.
constexpr double kTake = 0.05;
// The smallest percentage sent while derating.
constexpr double kMinPercentage = 1;
// A CPU temperature whose read failed, in the battery line.
constexpr float kNoCPUTemp = -1000;

constexpr std::string_view kStatusDischarging = "Discharging";
constexpr std::string_view kStatusFull = "Full";

// Rounded to the nearest integer, halves away from zero, within the range of int.
int roundToInt(double v) {
  // NaN maps to 0, and values past the int range clamp to its ends.
  if (std::isnan(v)) {
    return 0;
  }
  v = std::round(v);
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(v);
}

const helpers::Error& noCPUTempReader() {
  static const helpers::Error err = helpers::Error::New("no CPU temperature reader");
  return err;
}

}  // namespace

// Example: at 44 °C the margin is 2 and x is 3, so the target is 100 − 3·(9 + 1.5) = 68.5. At 46
// °C or above the margin is 0.1 and x is 4.9, giving −91.1, which later becomes the 1% floor.
double DeratingTarget(float temperature) {
  float m = kDeratingLimit - temperature;
  if (m > kDeratingMargin) {
    return 100;
  }
  m = std::max(m, kMinMargin);
  const float x = kDeratingMargin - m;
  const double xd = x;
  return 100 - 3 * (3 * xd + xd / static_cast<double>(m));
}

std::string BatteryLine(const BatteryLogData& d, std::string_view suffix) {
  // A failed CPU read prints as −1000 °C.
  const float cpu0 = d.cpuTemp.CPUErr0 ? kNoCPUTemp : d.cpuTemp.CPUTemp0;
  const float cpu1 = d.cpuTemp.CPUErr1 ? kNoCPUTemp : d.cpuTemp.CPUTemp1;
  // Qdes is printed only when it differs from kExpectedQdesign.
  const std::string design =
      d.qdesign == kExpectedQdesign ? std::string() : fmt::format(" Qdes={}!?", d.qdesign);
  // A zero Qmax prints 0% instead of dividing by zero.
  const double ratio = d.qmax == 0 ? 0 : 100.0 * d.q / d.qmax;
  std::string line = fmt::format(
      "BATTERY:{:.2f}V ({}% Raw:{:.1f}% FG:{}%) {:.1f}°C Q/Qmax: {}/{}({:.0f}%)uAHr{}, "
      "CHARGER_MAX:{}mV/{}mA, CPU:{:.1f}/{:.1f}°C, USB:hw={} canCharge={} timeTill={} "
      "chargeI: {}/{}mA",
      d.voltage, d.capacity, d.capacityRaw, d.capacityFG, d.temperature, d.q, d.qmax, ratio, design,
      d.chargerSupplyVoltage, d.maxChargerSupplyCurrent, cpu0, cpu1, d.usbSupplyEnabled,
      d.usbCanCharge, helpers::FormatDuration(d.timeTill), d.chargingCurrent, d.maxChargeCurrent);
  if (!suffix.empty()) {
    line += ", ";
    line += suffix;
  }
  return line;
}

helpers::Result<std::unique_ptr<ChargingLogic>> ChargingLogic::New(
    std::unique_ptr<fuelGaugeInterface> fuelGauge, std::unique_ptr<chargerInterface> charger,
    std::unique_ptr<chargeIndicatorInterface> indicator, std::unique_ptr<powerInterface> power,
    dbg::Logger* l, helpers::Duration batteryLogInterval, USBTextSource usbText,
    ConsoleSwitch consoleLogEnabler, float shutdownVoltage, CPUTempReader readCPUTemp,
    platform::Clock& clock) {
  // A null charger passes this check; later steps then fail with "no charger", while Close returns
  // no error.
  if (!fuelGauge || !indicator || !power) {
    return helpers::Fail(helpers::Error::New("setting up ampwell: a device is missing"));
  }
  std::unique_ptr<ChargingLogic> c(new ChargingLogic());
  // Without a logger, one is made and owned by this object.
  if (l == nullptr) {
    c->ownLogger_ = std::make_unique<logging::Logger>();
    l = c->ownLogger_.get();
  }
  c->l_ = l;
  c->power_ = std::move(power);
  c->fuelGauge_ = std::move(fuelGauge);
  c->indicator_ = std::move(indicator);
  c->charger_ = std::move(charger);
  c->readCPUTemp_ = std::move(readCPUTemp);
  c->shutdownVoltage_ = shutdownVoltage;
  c->consoleLogEnabler_ = std::move(consoleLogEnabler);
  c->usbText_ = std::move(usbText);
  c->clock_ = &clock;
  c->minimumLogInterval_ = batteryLogInterval;
  // If monitoring cannot start, the new object is destroyed and only the error is returned.
  if (auto err = c->power_->Monitor()) {
    return helpers::Fail(helpers::Wrap(err, "setting up ampwell"));
  }
  return c;
}

ChargingLogic::~ChargingLogic() = default;

template <typename T>
T ChargingLogic::readOr(helpers::Result<T> r, std::string_view what) {
  if (!r) {
    l_->Warning(what, r.error());
    return T{};
  }
  return std::move(*r);
}

template <typename T>
T ChargingLogic::readOr(helpers::Reading<T> r, std::string_view what) {
  if (r.Err) {
    l_->Warning(what, r.Err);
  }
  return std::move(r.Value);
}

helpers::Result<BatteryLogData> ChargingLogic::ControlAndIndicate() {
  // A failed power-settings or temperature read ends the step before anything is written to the
  // charger.
  auto settings = power_->Settings();
  if (!settings) {
    return helpers::Fail(helpers::Errorf("failed to read power settings: {}", settings.error()));
  }
  const int mA = settings->MaxChgCurrent;
  const int mV = settings->MaxChgVoltage;
  auto temperature = fuelGauge_->Temperature();
  if (!temperature) {
    return helpers::Fail(
        helpers::Errorf("failed to read battery temperature: {}", temperature.error()));
  }

  BatteryLogData d;
  d.temperature = *temperature;
  d.voltage = readOr(fuelGauge_->Voltage(), "failed to read battery voltage: ");
  d.capacity = readOr(fuelGauge_->Capacity(mV), "failed to read battery capacity: ");
  d.capacityFG = readOr(fuelGauge_->CapacityFG(), "failed to read battery fuelGauge: ");
  d.capacityRaw =
      readOr(fuelGauge_->CapacityRaw(), "failed to read battery capacity calculation: ");
  const float current = readOr(fuelGauge_->Current(), "failed to read charge current: ");
  d.q = readOr(fuelGauge_->Q(), "failed to read battery Q: ");
  d.qmax = readOr(fuelGauge_->Qmax(), "failed to read battery Qmax: ");
  d.qdesign = readOr(fuelGauge_->Qdesign(), "failed to read battery Qdesign: ");
  d.timeTill = readOr(fuelGauge_->TimeTill(), "failed to read charge TimeTill: ");

  // Run before the line is built, so maxChargeCurrent shows this step's setting.
  auto charging = updateChargeState(mA, *temperature);
  if (!charging) {
    return helpers::Fail(helpers::Errorf("failed to update charge state: {}", charging.error()));
  }
  // Charging is possible only when both the supply current and the supply voltage are positive.
  d.usbCanCharge = mA > 0 && mV > 0;
  if (readCPUTemp_) {
    d.cpuTemp = readCPUTemp_();
  } else {
    // Both errors are set, so the line shows −1000 for both CPUs.
    d.cpuTemp = CPUTemp{noCPUTempReader(), 0, noCPUTempReader(), 0};
  }
  // The reading is scaled by 1000 to the mA that the line prints.
  d.chargingCurrent = roundToInt(static_cast<double>(current) * 1000);
  d.maxChargeCurrent = charger_ ? charger_->MaxChargeCurrent() : 0;
  d.maxChargerSupplyCurrent = mA;
  d.chargerSupplyVoltage = mV;
  d.usbSupplyEnabled = usbSupplyEnabled_;
  tryLog(d);

  // The battery line has already been logged even when indication fails.
  if (auto err = indicate(d.usbCanCharge)) {
    return helpers::Fail(err);
  }
  return d;
}

helpers::Result<bool> ChargingLogic::updateChargeState(int mA, float temperature) {
  if (!charger_) {
    return helpers::Fail(helpers::Error::New("no charger"));
  }
  // A negative supply current (an untrusted read) counts as no supply.
  const auto inputLimit = static_cast<std::uint16_t>(
      std::clamp(mA, 0, static_cast<int>(std::numeric_limits<std::uint16_t>::max())));
  if (auto err = charger_->SetMaxUSBInputCurrent(inputLimit)) {
    return helpers::Fail(helpers::Errorf("failed to set max input current: {}", err));
  }

  double percentage = 0;
  // Written so that an unreadable (NaN) temperature stops charging.
  if (usbSupplyEnabled_ && usbChargingEnabled_ && mA > 0 && temperature >= kMinChargeTemperature) {
    // Below 41 °C the full current is sent and the smoothed factor is reset.
    if (kDeratingLimit - temperature > kDeratingMargin) {
      maxChargeIFactor_ = 0;
      percentage = 100;
    } else {
      const double target = DeratingTarget(temperature);
      // A factor of 0 means no derating is in progress, so the first target is taken as is.
      // Example: 68.5 followed by a target of 50 gives 0.95·68.5 + 0.05·50 = 67.575.
      maxChargeIFactor_ =
          maxChargeIFactor_ == 0 ? target : kKeep * maxChargeIFactor_ + kTake * target;
      // A negative or tiny factor still sends 1%, which the charger raises to its minimum current.
      percentage = std::max(maxChargeIFactor_, kMinPercentage);
    }
  } else {
    // With any condition unmet, 0% is sent and smoothing starts over next time.
    maxChargeIFactor_ = 0;
  }

  if (auto err = charger_->SetMaxChargeCurrent(static_cast<float>(percentage))) {
    return helpers::Fail(
        helpers::Errorf("failed to set max charge current to {:.2f}%: {}", percentage, err));
  }
  // The result reports whether the charger kept a non-zero current.
  return charger_->MaxChargeCurrent() != 0;
}

helpers::Error ChargingLogic::indicate(bool canCharge) {
  std::string statusText = "Disabled";
  indication::ChargeState state = indication::ChargeState::Disabled;
  if (canCharge) {
    auto status = fuelGauge_->Status();
    if (!status) {
      return status.error();
    }
    statusText = *status;
    // Disabled USB charging or a Discharging status shows NotCharging even with a supply present.
    if (!usbSupplyEnabled_ || !usbChargingEnabled_ || statusText == kStatusDischarging) {
      state = indication::ChargeState::NotCharging;
    } else {
      // A failed voltage read counts as 0 V, so the state shows Charging.
      const float voltage = fuelGauge_->Voltage().value_or(0);
      if (statusText == kStatusFull) {
        state = indication::ChargeState::Full;
      } else if (voltage < kFullVoltage) {
        state = indication::ChargeState::Charging;
      } else {
        state = indication::ChargeState::Full;
        // "Full-V" marks a battery judged full by its voltage, not by the gauge's status.
        statusText = "Full-V";
      }
    }
  }
  // The state is logged only when Indicate returns true.
  if (indicator_->Indicate(state)) {
    l_->Info("Charging State:", statusText);
  }
  return {};
}

void ChargingLogic::tryLog(const BatteryLogData& d) {
  const platform::SteadyTime now = clock_->Steady();
  // A zero interval never counts as elapsed. Otherwise the first call always counts, and later
  // calls count once the interval has passed.
  const bool elapsed = minimumLogInterval_ != helpers::Duration::zero() &&
                       (!lastLogTime_ || now - *lastLogTime_ >= minimumLogInterval_);
  if (elapsed) {
    lastLogTime_ = now;
  }
  logBattery(elapsed, d);
}

void ChargingLogic::logBattery(bool intervalElapsed, const BatteryLogData& d) {
  const std::string suffix = usbText_ ? usbText_() : std::string();
  const std::string line = BatteryLine(d, suffix);
  // Between intervals the line is logged with the console switch off. The switch is turned back on
  // after every line.
  if (!intervalElapsed && consoleLogEnabler_) {
    consoleLogEnabler_(false);
  }
  l_->Info(line);
  if (consoleLogEnabler_) {
    consoleLogEnabler_(true);
  }
}

std::string ChargingLogic::CheckForShutDown() {
  auto voltage = fuelGauge_->Voltage();
  if (!voltage) {
    return {};
  }
  // A failed voltage read never triggers a shutdown; a voltage exactly at the threshold does.
  if (*voltage <= shutdownVoltage_) {
    l_->Warning("Voltage too low, shutting down", *voltage);
    return "Voltage too low, shutting down";
  }
  return {};
}

helpers::Error ChargingLogic::Close() {
  return charger_ ? charger_->Close() : helpers::Error{};
}

helpers::Result<charger::SupplySettings> ChargingLogic::PowerSettings() {
  // The settings come straight from the power device, uncached.
  return power_->Settings();
}

}  // namespace chargingLogic
