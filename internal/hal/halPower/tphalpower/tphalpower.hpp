// Power-supply status: the enumerations of the supply, charger and battery with their
// texts, and the status records the power monitor fills.
#pragma once

#include <string>
#include <string_view>

#include "vorrel/helpers/duration.hpp"

namespace tphalpower {

// The texts of a value outside a table below are "Unknown". Each StringTo... upper-cases
// the text and returns the first value from 1 upwards whose upper-cased text equals it,
// otherwise 0 (Unknown): "Not charging" gives ChargingState::NotCharging.

enum class SupplySource : int {
  Unknown = 0,
  Battery = 1,
  UPS = 2,
  Mains = 3,
  USB = 4,
  Wireless = 5,
};
std::string_view String(SupplySource s);
SupplySource StringToSupplySource(std::string_view text);

enum class SupplyCapacityLevel : int {
  Unknown = 0,
  Critical = 1,
  Low = 2,
  Normal = 3,
  High = 4,
  Full = 5,
};
std::string_view String(SupplyCapacityLevel l);
SupplyCapacityLevel StringToSupplyCapacityLevel(std::string_view text);

enum class ChargingState : int {
  Unknown = 0,
  TrickleCharge = 1,
  Charging = 2,
  FastCharge = 3,
  SuperCharge = 4,
  Discharging = 5,
  NotCharging = 6,  // "Not Charging"
  Full = 7,
};
std::string_view String(ChargingState s);
ChargingState StringToChargeState(std::string_view text);

// True for the charging states TrickleCharge to SuperCharge.
bool IsCharging(ChargingState s);

enum class SupplyHealth : int {
  Unknown = 0,
  Dead = 1,
  Good = 2,
  OverHot = 3,
  OverVoltage = 4,
  OverCurrent = 5,
  Cold = 6,
  Cool = 7,
  Warm = 8,
  Hot = 9,
  NeedsCalibration = 10,  // "Needs Calibration"
  TimerExpired = 11,      // "Timer Expired"
};
std::string_view String(SupplyHealth h);
SupplyHealth StringToSupplyHealth(std::string_view text);

// The discrete part of a power reading.
struct DiscreteStatus {
  bool MonitorEnabled = false;
  SupplySource Supply = SupplySource::Unknown;
  ChargingState ChargeState = ChargingState::Unknown;
  bool ChargeEnabled = false;
  SupplyHealth Health = SupplyHealth::Unknown;
  int Charge = 0;  // battery charge, percent
  int FuelGauge = 0;
  SupplyCapacityLevel ChargeLevel = SupplyCapacityLevel::Unknown;
  int Q = 0;         // present charge of the battery
  int Qmax = 0;      // full charge
  int Qdesign = 0;   // design charge
  int MaxUSBmA = 0;  // negotiated USB-C current limit
  int MaxUSBmV = 0;  // negotiated USB-C voltage limit
  int ChargeCycleCount = 0;

  friend bool operator==(const DiscreteStatus&, const DiscreteStatus&) = default;
};

// The kinds of TimeLeft: which way the battery is going.
inline constexpr int kTimeLeftUnknown = 0;
inline constexpr int kTimeLeftToEmpty = 1;  // discharging
inline constexpr int kTimeLeftToFull = 2;   // charging

// What TimeLeft reports: its kind and the time as a short text.
struct TimeLeftText {
  int kind = kTimeLeftUnknown;
  std::string text{};

  friend bool operator==(const TimeLeftText&, const TimeLeftText&) = default;
};

struct PowerStatus : DiscreteStatus {
  float CurrentNow = 0;  // A
  float VoltageNow = 0;  // V
  float EnergyNow = 0;
  float PowerAverage = 0;
  float Temperature = 0;  // °C
  // Time to empty while discharging, to full while charging; 0 when unknown.
  helpers::Duration TimeTill{};

  bool IsCharging() const { return tphalpower::IsCharging(ChargeState); }
  bool IsDischarging() const { return ChargeState == ChargingState::Discharging; }

  // The time left as "1d 1h" (more than a day), "10h" (from 10 hours), "1h 30m" (from an
  // hour) or "59m", every part truncated; with kTimeLeftToFull while charging and
  // kTimeLeftToEmpty while discharging. {kTimeLeftUnknown, ""} when TimeTill is 0 or the
  // battery is neither charging nor discharging.
  TimeLeftText TimeLeft() const;

  friend bool operator==(const PowerStatus&, const PowerStatus&) = default;
};

}  // namespace tphalpower
