// What a simulated head is: its protocols, identity, channels and where their values come
// from, status flags, fan, calibration and timings. Built in code by tests, or read from a
// small JSON file:
//
//   {
//     "protocols": ["legacy", "framed"],
//     "identity": {"productType": "CUBIC_PM", "serial": "PM-000123", "name": "PM head",
//                  "version": {"major": 0, "minor": 4, "build": 7},
//                  "legacyVersion": 23, "legacyName": "PM"},
//     "swapIdentity": {"serial": "PM-000999"},
//     "channels": [
//       {"rawName": "PM2.5", "displayName": "PM2.5", "type": "PM", "unit": "MG_M3",
//        "decimalPlaces": 3, "conversionFactor": 1,
//        "value": {"ramp": {"start": 0.01, "step": 0.001, "max": 0.05, "wrap": true}},
//        "failed": false, "userSpan": {"gain": 1, "offset": 0}}
//     ],
//     "status": {"warmingUp": false, "standby": false, "failed": false, "aging": false,
//                "calibrating": false, "resetting": false, "laserTubeFailure": false,
//                "fouling": false, "lowTemperatureAlarm": false,
//                "highTemperatureAlarm": false, "runningTime": 0, "powerUpCount": 1,
//                "eepromWriteCycles": 0},
//     "warmUp": "0s",
//     "fan": {"speedHz": 100, "settable": true},
//     "zeroCalibration": "10s",
//     "parameters": {"HTR": 0, ..., "Gain": 1}
//   }
//
// A value is a number (constant), {"constant": x}, {"ramp": {...}} or {"list": [...]}.
// Only "channels" is required; "swapIdentity" names the fields that differ from "identity"
// (by default the serial gains the suffix "-2" and the legacy name a trailing "2").
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/headsim/legacy.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"

namespace headsim {

// The protocols a head speaks; the number is what the protocol list carries.
enum class Protocol : int { Legacy = 0, Framed = 1 };
std::string_view String(Protocol p);

// The enumerations of the framed protocol's schema, with the same numbers and value names,
// so that profiles and the legacy side do not depend on the generated code.
enum class SensorType : int { SENSORTYPE_UNKNOWN = 0, CUBIC_PM = 1, KVX = 2 };
enum class ChannelType : int { CHANNELTYPE_UNKNOWN = 0, GAS = 1, PM = 2 };
enum class SensorUnit : int {
  SENSORUNIT_UNKNOWN = 0,
  MG_M3 = 1,
  PPM = 2,
  PERCENT = 3,
  CELSIUS = 4,
  PCS_L = 5
};
std::string_view String(SensorType t);
std::string_view String(ChannelType t);
std::string_view String(SensorUnit u);

struct Identity {
  SensorType ProductType = SensorType::SENSORTYPE_UNKNOWN;
  std::string Serial;
  std::string Name;  // the framed display name
  int Major = 0;
  int Minor = 0;
  int Build = 0;
  std::uint8_t LegacyVersion = 10;  // ten times the version: 23 is "2.3"
  std::string LegacyName;           // at most 7 bytes go on the wire
};

// Where a channel's readings come from.
struct ValueSource {
  enum class Kind : int { Constant = 0, Ramp, List };
  Kind Type = Kind::Constant;
  double Value = 0;  // Constant
  // Ramp: Start + Step × seconds since the head started, moving towards Max (when set);
  // at Max it starts again from Start (Wrap) or stays there.
  double Start = 0;
  double Step = 0;
  std::optional<double> Max;
  bool Wrap = false;
  // List: one entry per data request, from the first again after the last.
  std::vector<double> Values;

  static ValueSource Constant(double v);
  static ValueSource Ramp(double start, double step, std::optional<double> max, bool wrap);
  static ValueSource List(std::vector<double> values);
};

struct SpanInfo {
  float Gain = 1;
  float Offset = 0;
};

struct Channel {
  std::string RawName;      // the channel key; its first 5 bytes are the legacy name
  std::string DisplayName;  // defaults to RawName
  ChannelType Type = ChannelType::CHANNELTYPE_UNKNOWN;
  SensorUnit Unit = SensorUnit::SENSORUNIT_UNKNOWN;
  int DecimalPlaces = 0;
  float ConversionFactor = 1;
  ValueSource Source;
  bool Failed = false;  // this channel alone has failed
  SpanInfo UserSpan;
};

// The status flags a head reports. The legacy status bytes carry WarmingUp, Standby,
// Failed, Aging and Calibrating; the framed status carries them all.
struct StatusFlags {
  bool WarmingUp = false;
  bool Standby = false;
  bool Failed = false;
  bool Aging = false;
  bool Calibrating = false;
  bool Resetting = false;
  bool LaserTubeFailure = false;
  bool Fouling = false;
  bool LowTemperatureAlarm = false;
  bool HighTemperatureAlarm = false;
  std::uint32_t RunningTime = 0;  // seconds at start; grows while the head runs
  std::uint32_t PowerUpCount = 0;
  std::uint32_t EepromWriteCycles = 0;
};

// Sets the named flag ("warmingUp", "standby", "failed", "aging", "calibrating",
// "resetting", "laserTubeFailure", "fouling", "lowTemperatureAlarm",
// "highTemperatureAlarm"; case-insensitive). Error for any other name.
helpers::Error SetStatusFlag(StatusFlags& s, std::string_view name, bool on);

struct FanSpec {
  bool Present = false;
  std::uint32_t SpeedHz = 0;
  bool Settable = false;
};

struct Profile {
  std::vector<Protocol> Protocols{Protocol::Legacy};
  Identity Id;
  Identity SwapId;  // the identity shown while the identity-swap fault is on
  std::vector<Channel> Channels;
  StatusFlags Status;
  helpers::Duration WarmUp{0};  // warming up is reported for this long after the start
  FanSpec Fan;
  helpers::Duration ZeroCalibration = std::chrono::seconds(10);
  Parameters Params;  // the legacy parameter block; its Gain follows channel 0's user span

  bool Speaks(Protocol p) const;
};

// The default second identity of a profile's identity (see above).
Identity DefaultSwapIdentity(const Identity& id);

// Reads a profile from JSON text; errors name the offending member ("channels[1].value:
// ramp needs a number \"step\"").
helpers::Result<Profile> ParseProfile(std::string_view json);
// Reads a profile file.
helpers::Result<Profile> LoadProfile(const std::string& path);

}  // namespace headsim
