/*
 * Builds and reads the byte packets of the legacy protocol. Each builder lays out its bytes and
 * then calls seal, which appends the checksum over everything before it, so the checksum is always
 * the last byte. Floats are written and read little-endian through their bit pattern, and names
 * are copied into fixed zero-filled fields, truncated to fit. Standard-packet payloads are built
 * separately as 12-byte arrays and wrapped by StandardPacket, while CommandName and
 * IsAnsweredCommand classify command codes for logging and for deciding whether to reply.
 */
#include "tools/headsim/legacy.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "tools/headsim/checksum.hpp"

namespace headsim {

namespace {

// Appends the checksum of everything in the packet so far.
void seal(Bytes& packet) {
  // Must run after every other byte is in place, because the packet adds up to 0 modulo 256 only
  // once the checksum is the last byte.
  packet.push_back(Checksum(packet));
}

void putFloat(std::uint8_t* at, float v) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) {
    // Byte i takes bits 8i to 8i+7, lowest first, so 1.0f (bits 0x3F800000) is written 00 00 80
    // 3F.
    at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
}

// Copies at most n bytes of the name, zero-filling the rest.
void putName(std::uint8_t* at, std::string_view name, std::size_t n) {
  // Zero-fills first so a shorter name leaves zeros after it; a name of n or more bytes fills the
  // field with no terminator.
  std::fill(at, at + n, 0);
  std::memcpy(at, name.data(), std::min(n, name.size()));
}

}  // namespace

std::string_view CommandName(std::uint8_t code) {
  switch (code) {
    case 0x12:
      return "ZeroCalibrate";
    case 0x18:
      return "SensorParameterRead";
    case 0x19:
      return "SensorParameterWrite";
    case 0x1A:
      return "DataRequestVIReport";
    case 0x2A:
      return "SensorFactorRequest";
    case 0xE1:
      return "SupportedProtocolRequest";
    case 0xF8:
      return "SensorFactorDownload";
    case 0xF9:
      return "SensorPropertyDownload";
    case 0xFB:
      return "SensorInformation";
    case 0xFD:
      return "Sleep";
    default:
      return "UnknownCommand";
  }
}

// 0x2A, 0xF8 and 0xFD have names in CommandName but fall through to false here.
bool IsAnsweredCommand(std::uint8_t code) {
  switch (code) {
    case kZeroCalibrate:
    case kSensorParameterRead:
    case kSensorParameterWrite:
    case kDataRequest:
    case kSupportedProtocolRequest:
    case kSensorPropertyDownload:
    case kSensorInformation:
      return true;
    default:
      return false;
  }
}

std::array<float, 12> Parameters::Values() const {
  // The order must match FromValues and is the wire order that ParameterPacket writes and
  // ParseParameterPacket reads.
  return {HTR, H3, TEMA, TIMA, TEMR, TIMR, H0, H1, H2, PWMH, PWML, Gain};
}

Parameters Parameters::FromValues(const std::array<float, 12>& v) {
  return Parameters{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]};
}

Bytes CommandPacket(std::uint8_t code) {
  Bytes p{kCommandStart, code, 0x00};
  seal(p);
  return p;
}

// The packets are sized first and filled in place, with room for the checksum.
Bytes StandardPacket(std::uint8_t code, const Payload& payload) {
  // 2 header bytes + 12 payload bytes + 1 checksum byte = 15.
  Bytes p(2 + payload.size());
  p[0] = kReplyStart;
  p[1] = code;
  std::copy(payload.begin(), payload.end(), p.begin() + 2);
  seal(p);
  return p;
}

Bytes ProtocolListPacket(std::span<const std::uint8_t> protocols) {
  // With N protocols: 3 + N + 1 = N + 4 bytes.
  Bytes p(3 + protocols.size());
  p[0] = kReplyStart;
  p[1] = kSupportedProtocolRequest;
  p[2] = static_cast<std::uint8_t>(protocols.size());
  std::copy(protocols.begin(), protocols.end(), p.begin() + 3);
  seal(p);
  return p;
}

Bytes PropertyPacket(std::span<const std::pair<std::string, int>> channels) {
  // 36 zeroed bytes, so unused entries stay zero. Entry i starts at 1 + 7i, so the fifth ends at
  // byte 35 and seal makes 37. Channels beyond five are dropped, and the length byte is capped at
  // 5 to match the truncated name.
  Bytes p(kPropertySize - 1, 0);
  p[0] = kReplyStart;
  for (std::size_t i = 0; i < channels.size() && i < 5; ++i) {
    const auto& [name, places] = channels[i];
    std::uint8_t* entry = p.data() + 1 + 7 * i;
    entry[0] = static_cast<std::uint8_t>(std::min<std::size_t>(name.size(), 5));
    putName(entry + 1, name, 5);
    entry[6] = DisplayFormat(places);
  }
  seal(p);
  return p;
}

Bytes ParameterPacket(std::uint8_t start, const Parameters& params) {
  // 1 start byte + 48 float bytes + 1 checksum byte = 50.
  Bytes p{start};
  for (float v : params.Values()) {
    AppendFloat(p, v);
  }
  seal(p);
  return p;
}

helpers::Result<Parameters> ParseParameterPacket(std::span<const std::uint8_t> packet) {
  // Longer input is accepted: only the first 50 bytes are read, and any bytes after them are
  // ignored.
  if (packet.size() < kParameterSize) {
    return helpers::Fail(
        helpers::Errorf("parameter packet has {} bytes, want {}", packet.size(), kParameterSize));
  }
  const std::uint8_t want = Checksum(packet.first(kParameterSize - 1));
  if (packet[kParameterSize - 1] != want) {
    return helpers::Fail(helpers::Errorf("parameter packet checksum is {:02x}, want {:02x}",
                                         packet[kParameterSize - 1], want));
  }
  std::array<float, 12> v{};
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Float i sits at 1 + 4i, after the start byte, whose value is not checked.
    v[i] = ReadFloat(packet.subspan(1 + 4 * i, 4));
  }
  return Parameters::FromValues(v);
}

std::uint8_t DisplayFormat(int decimalPlaces) {
  // For example, 2 places gives 4 − 2 = 2, and 5 places clamps to 3 and gives 1.
  return static_cast<std::uint8_t>(4 - std::clamp(decimalPlaces, 0, 3));
}

Payload InformationPayload(std::uint8_t version, int decimalPlaces, std::string_view name,
                           std::uint8_t numSensors) {
  Payload p{};
  p[0] = version;
  p[1] = DisplayFormat(decimalPlaces);
  // The length byte is capped at 7, like the name field, and p[11] stays zero as the reserved
  // byte.
  p[2] = static_cast<std::uint8_t>(std::min<std::size_t>(name.size(), 7));
  putName(p.data() + 3, name, 7);
  p[10] = numSensors;
  return p;
}

Payload ZeroCalibrationPayload(std::uint8_t status1, std::uint8_t status2) {
  Payload p{};
  p[10] = status1;
  p[11] = status2;
  return p;
}

Payload SingleDataPayload(float concentration, std::uint8_t status1, std::uint8_t status2) {
  Payload p{};
  putFloat(p.data(), concentration);
  p[10] = status1;
  p[11] = status2;
  return p;
}

Payload MultiDataPayload(float concentration, std::string_view name, std::uint8_t status1,
                         std::uint8_t status2) {
  Payload p{};
  putFloat(p.data(), concentration);
  putName(p.data() + 4, name, 5);
  p[10] = status1;
  p[11] = status2;
  return p;
}

void AppendFloat(Bytes& out, float v) {
  std::uint8_t b[4];
  putFloat(b, v);
  out.insert(out.end(), b, b + 4);
}

float ReadFloat(std::span<const std::uint8_t> at) {
  std::uint32_t bits = 0;
  // Assembles the bits from the highest byte down, the inverse of putFloat; at must hold at least
  // four bytes.
  for (int i = 3; i >= 0; --i) {
    bits = (bits << 8) | at[static_cast<std::size_t>(i)];
  }
  return std::bit_cast<float>(bits);
}

}  // namespace headsim
