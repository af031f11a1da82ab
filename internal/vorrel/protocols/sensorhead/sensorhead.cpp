/*
 * Holds what the sensor-head records share: error values, names for command, reply and protocol
 * codes, the checksum and builders of command and parameter packets. Incoming bytes go through
 * startOfPacket and checkStandardReplyPacket, which find the first start byte and check the
 * packet's length, checksum and code. checkReply turns that into a count of bytes used and the
 * 12-byte payload, and getPacketsFromRawReply splits a buffer into consecutive packets. The other
 * helpers decode payload fields: status bits, channel names, version text and decimal points.
 */
#include "internal/vorrel/protocols/sensorhead/sensorhead.hpp"

#include <algorithm>
#include <bit>
#include <chrono>

#include <fmt/format.h>

#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"
#include "vorrel/memory/buffer.hpp"

namespace sensorhead {

// Errors are single shared values, so callers compare results with == (a Write result against
// ErrShortWrite, for example).
const helpers::Error ErrShortWrite = helpers::Error::New("short write");
const helpers::Error ErrNoHeader = helpers::Error::New("cant find sensor header in reply packet");
const helpers::Error ErrIncompletePacket = helpers::Error::New("reply packet is incomplete");
const helpers::Error ErrNotSinglePacket =
    helpers::Error::New("not single standard packets received");
const helpers::Error ErrPacketTooShort = helpers::Error::New("packet size is not sufficient");
const helpers::Error ErrPropertyIncomplete =
    helpers::Error::New("all bytes of multiSensorProperty's payload has not received");
const helpers::Error ErrDecimalPoints = helpers::Error::New("unexpected decimalPoints");
const helpers::Error ErrUnexpectedPayload =
    helpers::Error::New("expected zero length payload from set parameters");
const helpers::Error ErrNoParameters =
    helpers::Error::New("cannot set parameters as we have not received any");
const helpers::Error ErrNoValidPackets = helpers::Error::New("No valid packets received yet");
const helpers::Error ErrDataPending = helpers::Error::New("All data packets yet to be received");
const helpers::Error ErrInvalidSensorIndex = helpers::Error::New("Invalid sensor index");
const helpers::Error ErrUnexpectedEOF = helpers::Error::New("unexpected EOF");
const helpers::Error ErrChecksum = helpers::Error::New("checksum is wrong");
const helpers::Error ErrCommandNotValid = helpers::Error::New("invalid command");

// Values outside the enum fall through to "UnknownCommand", which error messages then show, as for
// the start byte 0xAA.
std::string_view String(Command c) {
  switch (c) {
    case Command::ZeroCalibrate:
      return "ZeroCalibrate";
    case Command::SensorParameterRead:
      return "SensorParameterRead";
    case Command::SensorParameterWrite:
      return "SensorParameterWrite";
    case Command::DataRequestVIReport:
      return "DataRequestVIReport";
    case Command::SensorFactorRequest:
      return "SensorFactorRequest";
    case Command::SupportedProtocolRequest:
      return "SupportedProtocolRequest";
    case Command::SensorFactorDownload:
      return "SensorFactorDownload";
    case Command::SensorPropertyDownload:
      return "SensorPropertyDownload";
    case Command::SensorInformation:
      return "SensorInformation";
    case Command::Sleep:
      return "Sleep";
  }
  return "UnknownCommand";
}

std::string_view String(SensorDataReply r) {
  switch (r) {
    case SensorDataReply::SRBReport:
      return "SRBReport";
    case SensorDataReply::SRGReport:
      return "SRGReport";
    case SensorDataReply::DataReply:
      return "DataReply";
    case SensorDataReply::ZeroCalibrationReply:
      return "ZeroCalibrationReply";
    case SensorDataReply::HeaterVIReport:
      return "HeaterVIReport";
  }
  return "unknownSensorDataReply";
}

std::string_view String(Protocol p) {
  switch (p) {
    case Protocol::HVMv5:
      return "HVMv5";
    case Protocol::HVMsg:
      return "HVMsg";
  }
  return "Unknown";
}

// The space goes in only once "{" has been followed by a value; 1.0 prints as "1" and 1.25 as
// "1.25".
std::string Parameters::String() const {
  const float values[] = {HTR, H3, TEMA, TIMA, TEMR, TIMR, H0, H1, H2, PWMH, PWML, Gain};
  std::string s = "{";
  for (const float v : values) {
    if (s.size() > 1) s.push_back(' ');
    s += helpers::FormatFloat(v, 32);
  }
  s.push_back('}');
  return s;
}

// Wraps ErrChecksum, so callers can match the kind while the message carries both bytes in
// decimal.
helpers::Error ErrWrongChecksum(std::uint8_t expected, std::uint8_t got) {
  return helpers::MakeError(fmt::format("Checksum is wrong. Expected {} got {}", expected, got),
                            {ErrChecksum});
}

// The command is printed in decimal and then in hex without a prefix.
helpers::Error ErrInvalidCommand(int cmd) {
  return helpers::MakeError(fmt::format("{} ({:x}) is an invalid command", cmd, cmd),
                            {ErrCommandNotValid});
}

// Negates the byte sum mod 256, so a packet's bytes including its checksum add up to a multiple of
// 256: 0x55 + 0xE1 = 0x136 gives 0xCA, and 0x136 + 0xCA = 0x200.
std::uint8_t checksum(std::span<const std::uint8_t> bytes) {
  unsigned sum = 0;
  for (const std::uint8_t b : bytes) sum += b;
  return static_cast<std::uint8_t>(-sum & 0xFFu);
}

// Assembles the bytes little-endian whatever the host order: 00 00 80 3F becomes 0x3F800000, which
// is 1.0f.
float decodeFloat32(std::span<const std::uint8_t, 4> bytes) {
  const std::uint32_t u = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                          std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
  return std::bit_cast<float>(u);
}

// Four bytes: the command start byte, the code, a zero and the checksum of the first three.
std::vector<std::uint8_t> makeCmdPacket(Command code) {
  memory::Buffer b;
  b.Write(Header, code, std::uint8_t{0});
  b.Write(checksum(b.Bytes()));
  return b.Take();
}

// One start byte, twelve floats in field order and a checksum: 50 bytes. The start byte is a
// parameter, and EncodeParameterPacket passes ReplyHeader.
std::vector<std::uint8_t> makeParameterPacket(std::uint8_t start, const Parameters& p) {
  memory::Buffer b;
  b.Write(start, p.HTR, p.H3, p.TEMA, p.TIMA, p.TEMR, p.TIMR, p.H0, p.H1, p.H2, p.PWMH, p.PWML,
          p.Gain);
  b.Write(checksum(b.Bytes()));
  return b.Take();
}

// Returns the offset of the first ReplyHeader, so callers can count the skipped bytes as used.
helpers::Result<std::size_t> startOfPacket(std::span<const std::uint8_t> bytes) {
  const auto it = std::find(bytes.begin(), bytes.end(), ReplyHeader);
  if (it == bytes.end()) return helpers::Fail(ErrNoHeader);
  return static_cast<std::size_t>(it - bytes.begin());
}

// Accepts only the listed reply codes; any other byte in the code position makes the packet
// invalid.
bool isStandardPacketCode(std::uint8_t code) {
  switch (code) {
    case 0x12:
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x2A:
    case 0xE1:
    case 0xF8:
    case 0xF9:
    case 0xFB:
    case 0xFD:
    case 0x0E:
    case 0x0F:
    case 0x10:
      return true;
    default:
      return false;
  }
}

// The checks run in order: start byte, then 15 bytes available from it, then checksum, then code.
// A corrupted code byte is therefore reported as a checksum error unless the checksum still
// matches. The subtraction cannot wrap, because index is always below bytes.size().
helpers::Result<StandardPacket> checkStandardReplyPacket(std::span<const std::uint8_t> bytes) {
  const auto start = startOfPacket(bytes);
  if (!start) return helpers::Fail(start.error());
  const std::size_t index = *start;
  if (bytes.size() - index < StandardPacketSize) return helpers::Fail(ErrIncompletePacket);
  const auto packet = bytes.subspan(index, StandardPacketSize);
  const std::uint8_t expected = checksum(packet.first(StandardPacketSize - 1));
  if (packet[StandardPacketSize - 1] != expected) {
    return helpers::Fail(ErrWrongChecksum(expected, packet[StandardPacketSize - 1]));
  }
  if (!isStandardPacketCode(packet[1])) return helpers::Fail(ErrInvalidCommand(packet[1]));
  return StandardPacket{index, packet};
}

// used counts the skipped leading bytes plus the packet, so {0x07} + packet + {0xAA} gives 16. The
// extra byte turns err into ErrShortWrite, yet the payload is still returned.
Reply checkReply(std::span<const std::uint8_t> bytes) {
  const auto found = checkStandardReplyPacket(bytes);
  if (!found) return Reply{0, {}, found.error()};
  Reply r;
  r.used = found->index + StandardPacketSize;
  r.payload = found->packet.subspan(2, PayloadSize);
  if (bytes.size() > r.used) r.err = ErrShortWrite;
  return r;
}

// Each packet span starts at pos, so it includes any garbage before its start byte. Scanning stops
// at the first offset where no valid packet is found, and the rest is left in remaining.
RawPackets getPacketsFromRawReply(std::span<const std::uint8_t> bytes) {
  RawPackets out;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto found = checkStandardReplyPacket(bytes.subspan(pos));
    if (!found) break;
    const std::size_t end = found->index + StandardPacketSize;
    out.packets.push_back(bytes.subspan(pos, end));
    pos += end;
  }
  out.remaining = bytes.subspan(pos);
  return out;
}

// A multi-sensor head gives each of channels 0 to 2 one failure bit in status1 (0x06 marks indexes
// 1 and 2). A single head reads failed from bit 0 and aging from bit 1, and both read the same
// status2 bits.
helpers::Result<SensorStatus> newSensorStatus(std::uint8_t status1, std::uint8_t status2,
                                              bool multiSensor, int index) {
  SensorStatus s;
  if (multiSensor) {
    if (index < 0 || index >= 3) return helpers::Fail(ErrInvalidSensorIndex);
    s.IsSensorFailed = (status1 >> index) & 1;
  } else {
    s.IsSensorFailed = status1 & 0x01;
    s.IsSensorAging = status1 & 0x02;
  }
  s.IsWarmingUp = status2 & 0x01;
  s.IsZeroCalibration = status2 & 0x04;
  s.IsCalibration = status2 & 0x08;
  s.IsStandby = status2 & 0x10;
  return s;
}

// Copying stops at ChannelNameSize bytes, at `length` or at a zero byte, so a negative length
// yields "". A byte of 0x80 or more is taken as Latin-1 and written as two UTF-8 bytes (0xE9
// becomes C3 A9) before spaces are trimmed.
std::string decodeSensorName(std::span<const std::uint8_t> bytes, int length) {
  std::string name;
  for (std::size_t i = 0; i < bytes.size() && i < ChannelNameSize &&
                          static_cast<long long>(i) < length && bytes[i] != 0;
       ++i) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      name.push_back(static_cast<char>(b));
    } else {  // Latin-1 as UTF-8
      name.push_back(static_cast<char>(0xC0 | (b >> 6)));
      name.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return std::string(helpers::TrimSpace(name));
}

// Tens and units of the byte: 23 gives "2.3" and 105 gives "10.5".
std::string versionNumStr(std::uint8_t version) {
  return fmt::format("{}.{}", version / 10, version % 10);
}

// Formats 1 to 4 map to 3 down to 0 decimal points (2 gives 2); anything else is ErrDecimalPoints.
helpers::Result<int> decimalPointsOf(std::uint8_t displayFormat) {
  if (displayFormat < 1 || displayFormat > 4) return helpers::Fail(ErrDecimalPoints);
  return 4 - displayFormat;
}

// The system clock, cast to nanosecond precision.
helpers::Time CurrentTimeInUtc() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

}  // namespace sensorhead
