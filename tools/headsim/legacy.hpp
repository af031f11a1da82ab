// The legacy packet protocol as the head speaks it: the packets a head sends, and the
// command packets it answers (built here too, so that tests and tools can play the base
// unit without the base unit's own encoders).
//
//   command (base → head)   55 code 00 cs                                     4 bytes
//   set parameters          55 twelve float32 cs                              50 bytes
//   standard reply          AA code payload(12) cs                            15 bytes
//   protocol list           AA E1 N p1..pN cs                                 N + 4 bytes
//   property packet         AA five × {len, name(5), format} cs               37 bytes
//   parameter packet        AA twelve float32 cs                              50 bytes
//
// cs makes every packet add up to 0 modulo 256; numbers are little-endian, floats IEEE 754
// single precision.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorrel/helpers/errors.hpp"

namespace headsim {

using Bytes = std::vector<std::uint8_t>;
using Payload = std::array<std::uint8_t, 12>;

inline constexpr std::uint8_t kCommandStart = 0x55;
inline constexpr std::uint8_t kReplyStart = 0xAA;

// Command codes.
inline constexpr std::uint8_t kZeroCalibrate = 0x12;
inline constexpr std::uint8_t kSensorParameterRead = 0x18;
inline constexpr std::uint8_t kSensorParameterWrite = 0x19;
inline constexpr std::uint8_t kDataRequest = 0x1A;
inline constexpr std::uint8_t kSupportedProtocolRequest = 0xE1;
inline constexpr std::uint8_t kSensorPropertyDownload = 0xF9;
inline constexpr std::uint8_t kSensorInformation = 0xFB;
// Reply code of a data packet.
inline constexpr std::uint8_t kDataReply = 0x10;

inline constexpr std::size_t kCommandSize = 4;
inline constexpr std::size_t kStandardSize = 15;
inline constexpr std::size_t kPropertySize = 37;
inline constexpr std::size_t kParameterSize = 50;

// Status bits. Status1: one channel: failed, aging; several channels: bit i = channel i
// failed (i < 3). Status2: the rest.
inline constexpr std::uint8_t kStatus1Failed = 0x01;
inline constexpr std::uint8_t kStatus1Aging = 0x02;
inline constexpr std::uint8_t kStatus2WarmingUp = 0x01;
inline constexpr std::uint8_t kStatus2ZeroCalibration = 0x04;
inline constexpr std::uint8_t kStatus2Calibration = 0x08;
inline constexpr std::uint8_t kStatus2Standby = 0x10;

// The name of a command code as the logs show it ("SensorInformation"); "UnknownCommand"
// for codes the protocol does not define.
std::string_view CommandName(std::uint8_t code);
// True for the codes a head answers.
bool IsAnsweredCommand(std::uint8_t code);

// The twelve parameter floats, in wire order. Gain is the head's span gain.
struct Parameters {
  float HTR = 0, H3 = 0, TEMA = 0, TIMA = 0, TEMR = 0, TIMR = 0, H0 = 0, H1 = 0, H2 = 0, PWMH = 0,
        PWML = 0, Gain = 1;

  std::array<float, 12> Values() const;
  static Parameters FromValues(const std::array<float, 12>& v);
  friend bool operator==(const Parameters&, const Parameters&) = default;
};

// The 4-byte command packet 55 code 00 cs.
Bytes CommandPacket(std::uint8_t code);
// A 15-byte standard reply packet.
Bytes StandardPacket(std::uint8_t code, const Payload& payload);
// The protocol list: AA E1 N protocols... cs.
Bytes ProtocolListPacket(std::span<const std::uint8_t> protocols);
// The 37-byte property packet: up to five channels {name (at most 5 bytes), decimal places};
// the unused entries are zero.
Bytes PropertyPacket(std::span<const std::pair<std::string, int>> channels);
// A 50-byte parameter packet: the start byte (0xAA from the head, 0x55 for the base unit's
// set-parameter packet), the twelve floats, the checksum.
Bytes ParameterPacket(std::uint8_t start, const Parameters& p);
// Reads the twelve floats of a 50-byte parameter packet; fails on a short packet or a wrong
// checksum.
helpers::Result<Parameters> ParseParameterPacket(std::span<const std::uint8_t> packet);

// The display-format byte of a number of decimal places: 3 → 1, 2 → 2, 1 → 3, 0 → 4
// (more than 3 places read as 3, fewer than 0 as 0).
std::uint8_t DisplayFormat(int decimalPlaces);

// Payloads of the standard packet.
// Head information: version byte (ten times the version), display format, name length,
// name (7 bytes), number of channels, reserved.
Payload InformationPayload(std::uint8_t version, int decimalPlaces, std::string_view name,
                           std::uint8_t numSensors);
// Zero calibration: ten reserved bytes, Status1, Status2.
Payload ZeroCalibrationPayload(std::uint8_t status1, std::uint8_t status2);
// Data reply of a head with one channel: concentration, DataB, PWM, MeasureNum, Status1,
// Status2.
Payload SingleDataPayload(float concentration, std::uint8_t status1, std::uint8_t status2);
// Data reply of one channel of a head with several: concentration, name (5 bytes), reserved,
// Status1, Status2.
Payload MultiDataPayload(float concentration, std::string_view name, std::uint8_t status1,
                         std::uint8_t status2);

// Little-endian helpers shared by the encoders.
void AppendFloat(Bytes& out, float v);
float ReadFloat(std::span<const std::uint8_t> at);

}  // namespace headsim
