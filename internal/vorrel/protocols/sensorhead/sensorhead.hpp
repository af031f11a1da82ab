// The byte-packet protocol of the legacy sensor heads: wire constants, command and reply
// codes, the checks that find a reply packet in the received bytes, status decoding and
// the protocol's errors.
//
// The base unit sends 4-byte command packets (start byte 0x55, code, 0x00, checksum). The
// head answers with 15-byte standard packets (0xAA, code, 12 payload bytes, checksum) and,
// for some commands, a longer packet after them. Every packet ends with the two's
// complement of the 8-bit sum of the bytes before it; numbers are little-endian and floats
// IEEE 754 single precision.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/vorrel/protocols/sensorhead/sensorStatus.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace sensorhead {

// Start byte of the packets the base unit sends.
inline constexpr std::uint8_t Header = 0x55;
// Start byte of the packets the head sends.
inline constexpr std::uint8_t ReplyHeader = 0xAA;

inline constexpr std::size_t CmdPacketSize = 4;
inline constexpr std::size_t StandardPacketSize = 15;
inline constexpr std::size_t PayloadSize = 12;
// The channel list sent after the standard reply to SensorPropertyDownload.
inline constexpr std::size_t PropertyPacketSize = 37;
inline constexpr std::size_t PropertyEntrySize = 7;
inline constexpr std::size_t MaxPropertyEntries = 5;
// The parameter block, read (after the standard reply to SensorParameterRead) and written.
inline constexpr std::size_t ParameterPacketSize = 50;
// The protocol list: start byte, code, count, one byte per protocol, checksum.
inline constexpr std::size_t ProtocolListOverhead = 4;
// Name bytes of the head-information payload and of a channel entry.
inline constexpr std::size_t InfoNameSize = 7;
inline constexpr std::size_t ChannelNameSize = 5;

enum class Command : std::uint8_t {
  ZeroCalibrate = 0x12,
  SensorParameterRead = 0x18,
  SensorParameterWrite = 0x19,
  DataRequestVIReport = 0x1A,
  SensorFactorRequest = 0x2A,
  SupportedProtocolRequest = 0xE1,
  SensorFactorDownload = 0xF8,
  SensorPropertyDownload = 0xF9,
  SensorInformation = 0xFB,
  Sleep = 0xFD,
};

// The enumerator's name; "UnknownCommand" for any other code.
std::string_view String(Command c);

// Codes of the standard packets that carry measurements.
enum class SensorDataReply : std::uint8_t {
  SRBReport = 0x0E,
  SRGReport = 0x0F,
  DataReply = 0x10,
  ZeroCalibrationReply = 0x12,
  HeaterVIReport = 0x1A,
};

// The enumerator's name; "unknownSensorDataReply" for any other code.
std::string_view String(SensorDataReply r);

// A protocol a head can speak.
enum class Protocol : int {
  HVMv5 = 0,  // this byte-packet protocol
  HVMsg = 1,  // the framed Protocol Buffers protocol
};

// "HVMv5", "HVMsg"; "Unknown" for any other value.
std::string_view String(Protocol p);

// The head's parameter block, in packet order. Gain is the span gain.
struct Parameters {
  float HTR = 0;
  float H3 = 0;
  float TEMA = 0;
  float TIMA = 0;
  float TEMR = 0;
  float TIMR = 0;
  float H0 = 0;
  float H1 = 0;
  float H2 = 0;
  float PWMH = 0;
  float PWML = 0;
  float Gain = 0;

  // The twelve values in their shortest form, blank-separated in braces: "{1 2.5 ...}".
  std::string String() const;

  friend bool operator==(const Parameters&, const Parameters&) = default;
};

// Errors. The fixed ones are shared values, recognised with helpers::Is.
extern const helpers::Error ErrShortWrite;          // "short write": bytes follow the reply
extern const helpers::Error ErrNoHeader;            // "cant find sensor header in reply packet"
extern const helpers::Error ErrIncompletePacket;    // "reply packet is incomplete"
extern const helpers::Error ErrNotSinglePacket;     // "not single standard packets received"
extern const helpers::Error ErrPacketTooShort;      // "packet size is not sufficient"
extern const helpers::Error ErrPropertyIncomplete;  // "all bytes of multiSensorProperty's ..."
extern const helpers::Error ErrDecimalPoints;       // "unexpected decimalPoints"
extern const helpers::Error ErrUnexpectedPayload;   // "expected zero length payload from ..."
extern const helpers::Error ErrNoParameters;        // "cannot set parameters as we have not ..."
extern const helpers::Error ErrNoValidPackets;      // "No valid packets received yet"
extern const helpers::Error ErrDataPending;         // "All data packets yet to be received"
extern const helpers::Error ErrInvalidSensorIndex;  // "Invalid sensor index"
extern const helpers::Error ErrUnexpectedEOF;       // "unexpected EOF": a payload too short

// Every checksum error has this one as its cause, and every invalid-command error
// ErrCommandNotValid, so that helpers::Is finds them whatever their values.
extern const helpers::Error ErrChecksum;
extern const helpers::Error ErrCommandNotValid;

// "Checksum is wrong. Expected <expected> got <got>" (decimal).
helpers::Error ErrWrongChecksum(std::uint8_t expected, std::uint8_t got);
// "<cmd> (<cmd in lower-case hex>) is an invalid command": "5 (5) is an invalid command".
helpers::Error ErrInvalidCommand(int cmd);

// The two's complement of the 8-bit sum of the bytes.
std::uint8_t checksum(std::span<const std::uint8_t> bytes);

// The little-endian float at the front of the 4 bytes.
float decodeFloat32(std::span<const std::uint8_t, 4> bytes);

// The 4-byte command packet for the code.
std::vector<std::uint8_t> makeCmdPacket(Command code);

// The 50-byte parameter packet: the start byte (Header when sent to the head, ReplyHeader
// when the head sends it), the twelve floats and the checksum.
std::vector<std::uint8_t> makeParameterPacket(std::uint8_t start, const Parameters& p);

// Index of the first reply start byte.
helpers::Result<std::size_t> startOfPacket(std::span<const std::uint8_t> bytes);

// True for the codes a standard packet may carry: the command codes and the reply codes
// 0x0E, 0x0F and 0x10.
bool isStandardPacketCode(std::uint8_t code);

struct StandardPacket {
  std::size_t index = 0;                 // of its start byte in the bytes searched
  std::span<const std::uint8_t> packet;  // its 15 bytes
};

// The first standard packet: from the first start byte, 15 bytes with a good checksum and
// a known code.
helpers::Result<StandardPacket> checkStandardReplyPacket(std::span<const std::uint8_t> bytes);

struct Reply {
  std::size_t used = 0;                   // bytes up to the end of the packet
  std::span<const std::uint8_t> payload;  // its 12 payload bytes
  helpers::Error err;                     // ErrShortWrite when bytes follow the packet
};

// The first standard packet's end and payload; on failure 0 used and the error.
Reply checkReply(std::span<const std::uint8_t> bytes);

struct RawPackets {
  // Each element runs from where its search began (bytes before the start byte included)
  // to the end of its packet.
  std::vector<std::span<const std::uint8_t>> packets;
  std::span<const std::uint8_t> remaining;  // from where the failed search began
};

// The standard packets one after the other, until a search fails.
RawPackets getPacketsFromRawReply(std::span<const std::uint8_t> bytes);

// The status of the channel at the given position. With several channels Status1 bit
// <position> is its failure flag (positions 0-2); with one channel Status1 bits 0 and 1 are
// failed and aging. Status2 bits 0, 2, 3, 4 are warming up, zero calibration, calibration
// and standby.
helpers::Result<SensorStatus> newSensorStatus(std::uint8_t status1, std::uint8_t status2,
                                              bool multiSensor, int index);

// A channel name: the bytes before the first 0 (at most `length` and 5 of them), each read
// as a Latin-1 character, with white space trimmed from both ends.
std::string decodeSensorName(std::span<const std::uint8_t> bytes, int length);

// The version byte (ten times the version) as "<major>.<minor>": 23 → "2.3".
std::string versionNumStr(std::uint8_t version);

// Decimal places from a display-format byte: 1 → 3, 2 → 2, 3 → 1, 4 → 0.
helpers::Result<int> decimalPointsOf(std::uint8_t displayFormat);

// The current time in UTC.
helpers::Time CurrentTimeInUtc();

}  // namespace sensorhead
