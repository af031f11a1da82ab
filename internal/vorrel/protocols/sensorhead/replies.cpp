/*
 * Builds the byte packets a sensor head sends, so simulators and tests can feed them to records. A
 * standard reply is the start byte, a code, a 12-byte payload and a checksum over those 14 bytes.
 * The payload builders write their fields into a Buffer and pass the bytes to EncodeStandardReply,
 * which cuts or pads them. The property and parameter replies add a second packet, with its own
 * start byte and checksum, after a standard packet carrying the same command.
 */
#include "internal/vorrel/protocols/sensorhead/replies.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "vorrel/memory/buffer.hpp"

namespace sensorhead {

namespace {

// The bytes of the text, cut or padded with zeros to N.
template <std::size_t N>
std::array<std::uint8_t, N> fixedName(std::string_view name) {
  std::array<std::uint8_t, N> out{};
  std::memcpy(out.data(), name.data(), std::min(N, name.size()));
  return out;
}

// Appends the checksum of everything written so far and takes the bytes out of the Buffer, so it
// must be the last write.
Packet withChecksum(memory::Buffer& b) {
  b.Write(checksum(b.Bytes()));
  return b.Take();
}

}  // namespace

Packet EncodeStandardReply(std::uint8_t code, std::span<const std::uint8_t> payload) {
  std::array<std::uint8_t, PayloadSize> fixed{};
  // copy_n reads at most PayloadSize bytes, and the zero-initialized array supplies any padding.
  std::copy_n(payload.begin(), std::min(PayloadSize, payload.size()), fixed.begin());
  memory::Buffer b;
  b.Write(ReplyHeader, code, fixed);
  return withChecksum(b);
}

Packet EncodeInfoReply(std::uint8_t versionNum, std::uint8_t displayFormat, std::string_view name,
                       std::uint8_t numSensors) {
  memory::Buffer b;
  // The fields fill the 12-byte payload exactly: version, display format, name length, 7 name
  // bytes, sensor count and a zero. The length byte is capped at the name field, so a longer name
  // reports 7.
  b.Write(versionNum, displayFormat, static_cast<std::uint8_t>(std::min(name.size(), InfoNameSize)),
          fixedName<InfoNameSize>(name), numSensors, std::uint8_t{0});
  return EncodeStandardReply(static_cast<std::uint8_t>(Command::SensorInformation), b.Bytes());
}

Packet EncodeDataReply(float concentration, std::uint8_t status1, std::uint8_t status2) {
  memory::Buffer b;
  // The concentration, a zero float and two zero bytes come first, which puts the status bytes at
  // payload offsets 10 and 11.
  b.Write(concentration, 0.0f, std::uint8_t{0}, std::uint8_t{0}, status1, status2);
  return EncodeStandardReply(static_cast<std::uint8_t>(SensorDataReply::DataReply), b.Bytes());
}

Packet EncodeChannelDataReply(float concentration, std::string_view name, std::uint8_t status1,
                              std::uint8_t status2) {
  memory::Buffer b;
  // The concentration, the 5-byte name, a zero byte and the two status bytes: 4 + 5 + 1 + 1 + 1 =
  // 12.
  b.Write(concentration, fixedName<ChannelNameSize>(name), std::uint8_t{0}, status1, status2);
  return EncodeStandardReply(static_cast<std::uint8_t>(SensorDataReply::DataReply), b.Bytes());
}

Packet EncodeStatusReport(SensorDataReply code, std::uint8_t status1, std::uint8_t status2) {
  memory::Buffer b;
  b.Write(0.0f, 0.0f, std::uint8_t{0}, std::uint8_t{0}, status1, status2);
  return EncodeStandardReply(static_cast<std::uint8_t>(code), b.Bytes());
}

Packet EncodeZeroCalibrationReply(std::uint8_t status1, std::uint8_t status2) {
  std::array<std::uint8_t, PayloadSize> payload{};
  payload[10] = status1;
  payload[11] = status2;
  return EncodeStandardReply(static_cast<std::uint8_t>(Command::ZeroCalibrate), payload);
}

Packet EncodePropertyReply(std::span<const std::pair<std::string_view, std::uint8_t>> channels) {
  Packet out = EncodeStandardReply(static_cast<std::uint8_t>(Command::SensorPropertyDownload));
  memory::Buffer b;
  b.Write(ReplyHeader);
  // Always writes MaxPropertyEntries entries: channels past that count are dropped, and missing
  // ones become zeroed entries.
  for (std::size_t i = 0; i < MaxPropertyEntries; ++i) {
    if (i < channels.size()) {
      const auto& [name, displayFormat] = channels[i];
      b.Write(static_cast<std::uint8_t>(std::min(name.size(), ChannelNameSize)),
              fixedName<ChannelNameSize>(name), displayFormat);
    } else {
      b.Write(std::array<std::uint8_t, PropertyEntrySize>{});
    }
  }
  // This checksum covers only the property packet's own start byte and entries, not the standard
  // packet before it.
  const Packet property = withChecksum(b);
  out.insert(out.end(), property.begin(), property.end());
  return out;
}

Packet EncodeParameterPacket(const Parameters& p) {
  return makeParameterPacket(ReplyHeader, p);
}

Packet EncodeParametersReply(const Parameters& p) {
  Packet out = EncodeStandardReply(static_cast<std::uint8_t>(Command::SensorParameterRead));
  const Packet block = EncodeParameterPacket(p);
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

Packet EncodeProtocolList(std::span<const std::uint8_t> protocols) {
  memory::Buffer b;
  // The count byte is the list size truncated to 8 bits.
  b.Write(ReplyHeader, static_cast<std::uint8_t>(Command::SupportedProtocolRequest),
          static_cast<std::uint8_t>(protocols.size()), protocols);
  return withChecksum(b);
}

}  // namespace sensorhead
