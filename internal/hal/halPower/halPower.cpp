/*
 * Builds the power-supply status from two sources: the USB-C limits file and the fuel-gauge
 * interface. Each gauge read either fills its field or has its error noted; only the first error
 * is kept. ReadNegotiatedLimits is the one path to the USB-C file. It logs its failures and stores
 * the voltage that BatteryPercent and the status read pass to Capacity. The two sensor-head
 * switches are written independently, and their failures are combined into one error.
 */
#include "internal/hal/halPower/halPower.hpp"

#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace halPower {

namespace {

using tphalpower::ChargingState;

// A decimal integer with an optional sign that fits an int.
helpers::Result<int> parseLimit(std::string_view text) {
  // Atoi's wider result is range-checked here. "99999999999" parses but fails as ErrRange wrapped
  // with "parsing \"99999999999\"".
  auto v = helpers::Atoi(text);
  if (!v) {
    return helpers::Fail(v.error());
  }
  if (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) {
    return helpers::Fail(helpers::Wrapf(helpers::ErrRange, "parsing {}", helpers::Quote(text)));
  }
  return static_cast<int>(*v);
}

// A charging battery's state named by how fast it charges.
ChargingState refineCharging(float current, tphalpower::SupplyCapacityLevel level) {
  // Both thresholds are strict. Exactly 1.8 A is FastCharge; exactly 1.2 A falls through to the
  // level check.
  if (current > kSuperChargeCurrent) {
    return ChargingState::SuperCharge;
  }
  if (current > kFastChargeCurrent) {
    return ChargingState::FastCharge;
  }
  if (level == tphalpower::SupplyCapacityLevel::Full) {
    return ChargingState::TrickleCharge;
  }
  return ChargingState::Charging;
}

// The switch failure with its cause kept.
helpers::Error switchError(std::string_view what, const helpers::Error& err) {
  // No error gives no error, so callers can pass a write result straight in.
  if (!err) {
    return {};
  }
  // The message reads "<what>, <cause message>", and the cause is kept as the wrapped error.
  return helpers::MakeError(fmt::format("{}, {}", what, err.Message()), {err});
}

}  // namespace

PowerSupply::PowerSupply(dbg::Logger& logger, fuelGauger& fuelGauge, std::string typecPowerFile,
                         std::string sensorSupplySwitchFile, std::string head12vSwitchFile)
    : logger_(logger),
      fuelGauge_(fuelGauge),
      typecPower_(std::move(typecPowerFile)),
      sensorSupplySwitch_(std::move(sensorSupplySwitchFile)),
      head12vSwitch_(std::move(head12vSwitchFile)) {
}

void PowerSupply::Init() {
  logger_.Info("Initialising PowerSupply Package");
}

void PowerSupply::InitsComplete() {
  const helpers::Reading<NegotiatedLimits> limits = ReadNegotiatedLimits();
  // "0 0", an unreadable file and malformed content all count as a power-button start; "0 5000"
  // does not.
  bootedByPowerBtn_ = limits.Err || (limits.Value.mA == 0 && limits.Value.mV == 0);
}

helpers::Reading<NegotiatedLimits> PowerSupply::ReadNegotiatedLimits() {
  helpers::Reading<NegotiatedLimits> out;
  std::string explanation;
  // The explanation goes inside the parentheses of the ERROR log line below.
  if (auto content = typecPower_.ReadStr(); !content) {
    explanation = "Likely USB supply was disconnected";
    out.Err = content.error();
  } else if (const std::vector<std::string_view> parts = helpers::Split(*content, " ");
             parts.size() < 2) {
    explanation = helpers::Quote(*content);
    out.Err = helpers::Error::New("Insufficient values");
  } else {
    // Parts after the second are not part of the format and are ignored.
    auto mA = parseLimit(parts[0]);
    auto mV = parseLimit(parts[1]);
    if (mA && mV) {
      out.Value = NegotiatedLimits{*mA, *mV};
    } else {
      explanation = "Invalid integers";
      // When both fail, the mA error is the one kept.
      out.Err = mA ? mV.error() : mA.error();
    }
  }
  if (out.Err) {
    logger_.Error("Error reading negotiated PowerLimit data (" + explanation + "):", out.Err);
  }
  // Stored even on failure, when Value is still 0/0, so BatteryPercent then uses 0.
  lastNegotiatedmV_ = out.Value.mV;
  return out;
}

helpers::Reading<tphalpower::PowerStatus> PowerSupply::CurrentPowerState() {
  helpers::Reading<tphalpower::PowerStatus> out;
  tphalpower::PowerStatus& s = out.Value;
  // Keeps the first failure met; the one reported.
  auto note = [&out](const helpers::Error& err) {
    if (err && !out.Err) {
      out.Err = err;
    }
  };
  // Whether a read succeeded, its failure noted.
  auto ok = [&note](const auto& r) {
    if (!r) {
      note(r.error());
    }
    return r.has_value();
  };

  // The limits error is dropped here, since it was already logged. A bad file only shows as 0/0
  // limits with charging disabled.
  const NegotiatedLimits limits = ReadNegotiatedLimits().Value;
  // Both must be positive; "0 5000" and "+900 -5" give charging disabled.
  s.ChargeEnabled = limits.mA > 0 && limits.mV > 0;
  s.MaxUSBmA = limits.mA;
  s.MaxUSBmV = limits.mV;

  if (auto r = fuelGauge_.Present(); ok(r)) {
    s.MonitorEnabled = *r;
  }
  if (auto r = fuelGauge_.Supply(); ok(r)) {
    s.Supply = tphalpower::StringToSupplySource(*r);
  }
  if (auto r = fuelGauge_.Health(); ok(r)) {
    s.Health = tphalpower::StringToSupplyHealth(*r);
  }
  // The estimate stands even when the chip's own figure behind the error cannot be read.
  const helpers::Reading<int> charge = fuelGauge_.Capacity(limits.mV);
  s.Charge = charge.Value;
  note(charge.Err);
  if (auto r = fuelGauge_.CapacityFG(); ok(r)) {
    s.FuelGauge = *r;
  }
  if (auto r = fuelGauge_.CapacityLevel(); ok(r)) {
    s.ChargeLevel = tphalpower::StringToSupplyCapacityLevel(*r);
  }
  if (auto r = fuelGauge_.Q(); ok(r)) {
    s.Q = static_cast<int>(*r);
  }
  if (auto r = fuelGauge_.Qmax(); ok(r)) {
    s.Qmax = static_cast<int>(*r);
  }
  if (auto r = fuelGauge_.Qdesign(); ok(r)) {
    s.Qdesign = static_cast<int>(*r);
  }
  if (auto r = fuelGauge_.ChargeCycles(); ok(r)) {
    s.ChargeCycleCount = static_cast<int>(*r);
  }
  if (auto r = fuelGauge_.Current(); ok(r)) {
    s.CurrentNow = *r;
  }
  if (auto r = fuelGauge_.Voltage(); ok(r)) {
    s.VoltageNow = *r;
  }
  if (auto r = fuelGauge_.PowerAverage(); ok(r)) {
    s.PowerAverage = *r;
  }
  if (auto r = fuelGauge_.Temperature(); ok(r)) {
    s.Temperature = *r;
  }
  if (auto r = fuelGauge_.TimeTill(); ok(r)) {
    s.TimeTill = *r;
  }
  if (auto r = fuelGauge_.Status(); ok(r)) {
    s.ChargeState = tphalpower::StringToChargeState(*r);
    if (s.ChargeState == ChargingState::Charging) {
      // Uses CurrentNow and ChargeLevel from earlier in this same call. When those reads failed,
      // their zero values are used, so a failed current refines as 0 A.
      s.ChargeState = refineCharging(s.CurrentNow, s.ChargeLevel);
    }
  }
  return out;
}

helpers::Reading<bool> PowerSupply::ReadBatteryDischarging() {
  auto status = fuelGauge_.Status();
  if (!status) {
    // An unreadable state counts as discharging, and the error comes with it.
    return {true, status.error()};
  }
  switch (tphalpower::StringToChargeState(*status)) {
    case ChargingState::Unknown:
    case ChargingState::Discharging:
    case ChargingState::NotCharging:
      return {true, {}};
    // Every other state counts as not discharging.
    default:
      return {false, {}};
  }
}

helpers::Result<bool> PowerSupply::BatteryDischarging() {
  const helpers::Reading<bool> r = ReadBatteryDischarging();
  if (r.Err) {
    return helpers::Fail(r.Err);
  }
  return r.Value;
}

helpers::Error PowerSupply::SetSensorHeadPowerState(bool on) {
  const std::string_view state = on ? "1" : "0";
  // Both writes happen whatever the first one returns: sensor supply first, then 12 V.
  const helpers::Error vdd =
      switchError("error setting sensor VDD En", sensorSupplySwitch_.WriteStr(state));
  const helpers::Error head12v =
      switchError("error setting head 12v", head12vSwitch_.WriteStr(state));
  if (vdd && head12v) {
    // When both fail, the messages are joined by a newline and both errors are kept as causes.
    return helpers::MakeError(vdd.Message() + "\n" + head12v.Message(), {vdd, head12v});
  }
  return vdd ? vdd : head12v;
}

helpers::Result<bool> PowerSupply::SensorHeadPowerState() {
  auto state = sensorSupplySwitch_.ReadStr();
  if (!state) {
    return helpers::Fail(state.error());
  }
  // Only the exact text "1" counts as on; any other content is off.
  return *state == "1";
}

helpers::Result<int> PowerSupply::BatteryPercent() {
  // Uses the voltage stored by the last ReadNegotiatedLimits, 0 before any read.
  const helpers::Reading<int> r = fuelGauge_.Capacity(lastNegotiatedmV_.load());
  if (r.Err) {
    return helpers::Fail(r.Err);
  }
  return r.Value;
}

}  // namespace halPower
