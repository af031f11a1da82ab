// The measurement snapshot the sensor manager builds on every update, and the sensor type
// and unit enumerations with their texts. Display, screens, data control, alarms and the
// AQI read these; none of them changes a snapshot.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/sensor/protocol/hvmsg/fanInfo.hpp"
#include "internal/vorrel/protocols/sensorhead/sensorStatus.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace tpsensor {

// The sensor manager's shared errors, recognised by identity (helpers::Is).
extern const helpers::Error ErrSensorNotConnected;  // "Sensor not connected"
extern const helpers::Error ErrNoValuesYet;         // "No values from head yet"

enum class SensorType : int {
  Unknown = 0,
  Gas = 1,
  PM = 2,
};

// "Unkn", "GAS", "PM"; "Invalid" for any other value.
std::string_view String(SensorType t);

// The type whose text equals the upper-cased text: "gas" and "GAS" give Gas, "pm" gives PM,
// anything else Unknown.
SensorType StrToSensorType(std::string_view text);

enum class SensorUnit : int {
  Unknown = 0,
  Ppm = 1,
  Ppb = 2,
  MgPerM3 = 3,
  UgPerM3 = 4,
};

// "unknown", "ppm", "ppb", "mg/m³", "µg/m³" (UTF-8); "unknown" for any other value.
std::string_view String(SensorUnit u);
// The same in plain ASCII: "unknown", "PPM", "PPB", "mg/m3", "ug/m3".
std::string_view StringAscii(SensorUnit u);

// The unit whose text equals the lower-cased text once every "3" is read as "³" and every
// "u" as "µ": "ug/m3", "UG/M3" and "µg/m³" give UgPerM3, "PPM" gives Ppm. Unknown when
// nothing matches.
SensorUnit StrToUnitType(std::string_view text);

// A user span calibration of one channel: reading * Gain + Offset.
struct SpanInfo {
  float Gain = 0;
  float Offset = 0;

  // True when the gain leaves the reading as it is: 1, or 0 for a span record that was
  // never filled in.
  bool GainIsDefault() const { return Gain == 0 || Gain == 1; }

  friend bool operator==(const SpanInfo&, const SpanInfo&) = default;
};

// One measured channel.
struct Channel {
  std::string Name{};         // the raw name reported by the head; the channel's key everywhere
  std::string DisplayName{};  // the name shown to the user
  SensorType Type = SensorType::Unknown;
  float Value = 0;  // ppm for gases, µg/m³ for particulates in a manager snapshot
  int DecimalPoints = 0;
  sensorhead::SensorStatus Status{};
  SpanInfo UserSpanInfo{};
  float ConvFactor = 0;    // between mass and volume concentration
  helpers::Error Error{};  // the channel's own error; none when the reading is good
  bool IsLegacy = false;

  // No error, a known type, and none of failed, warming up, zero calibration, calibration
  // or standby set. Aging alone still counts as valid.
  bool HasValidData() const;

  // Debug text for log lines:
  // { Name: 'NO2', Type: GAS,  Value: 1.500000, DecimalPoints: 2, Status: 'a', Error: '<nil>'}
  std::string String() const;

  friend bool operator==(const Channel&, const Channel&) = default;
};

// The identity of a head and its channels, in no particular order.
struct SensorHeadData {
  std::string ProductType{};
  std::string SerialNumber{};
  std::string HeadName{};
  std::string FWVersion{};
  hvmsg::FanInfo Fan{};
  std::vector<Channel> Data{};

  // A copy of the first channel with the given raw name and true; an empty channel and
  // false when there is none.
  std::pair<Channel, bool> ChannelData(std::string_view name) const;
  // The same, looked up by display name.
  std::pair<Channel, bool> ChannelDataForDispName(std::string_view displayName) const;

  // Debug text for log lines, one item per line.
  std::string String() const;

  friend bool operator==(const SensorHeadData&, const SensorHeadData&) = default;
};

// The snapshot of a head: its data, the head-level error and when it was updated.
struct SensorReadData : SensorHeadData {
  helpers::Error Err{};  // no head, communication failure; none when good
  bool IsLegacy = false;
  // When the concentrations were last updated; a reader treats a snapshot as new when this
  // differs from the last one it saw.
  helpers::Time ConcUpdateTime{};
  bool InfoUpdatedFlag = false;  // the head's identity or channel list changed

  // Debug text for log lines: the head error and protocol, then the head data's text.
  std::string String() const;

  friend bool operator==(const SensorReadData&, const SensorReadData&) = default;
};

}  // namespace tpsensor
