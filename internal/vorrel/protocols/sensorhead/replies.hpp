// Encoders of the packets a legacy sensor head sends, for head simulators and tests.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/vorrel/protocols/sensorhead/sensorhead.hpp"

namespace sensorhead {

using Packet = std::vector<std::uint8_t>;

// A 15-byte standard packet; the payload is cut or padded with zeros to 12 bytes.
Packet EncodeStandardReply(std::uint8_t code, std::span<const std::uint8_t> payload = {});

// The reply to SensorInformation. The name's bytes (at most 7) are sent as they are, with
// their count as the name length.
Packet EncodeInfoReply(std::uint8_t versionNum, std::uint8_t displayFormat, std::string_view name,
                       std::uint8_t numSensors);

// A DataReply of a one-channel head.
Packet EncodeDataReply(float concentration, std::uint8_t status1 = 0, std::uint8_t status2 = 0);

// A DataReply of a head with several channels, for the named channel (at most 5 bytes).
Packet EncodeChannelDataReply(float concentration, std::string_view name, std::uint8_t status1 = 0,
                              std::uint8_t status2 = 0);

// An SRB, SRG or heater report carrying only status bytes.
Packet EncodeStatusReport(SensorDataReply code, std::uint8_t status1, std::uint8_t status2);

// The reply to ZeroCalibrate.
Packet EncodeZeroCalibrationReply(std::uint8_t status1, std::uint8_t status2);

// The reply to SensorPropertyDownload: the standard packet with code 0xF9, then the
// property packet with the channels {name (at most 5 bytes), display format} (at most 5).
Packet EncodePropertyReply(std::span<const std::pair<std::string_view, std::uint8_t>> channels);

// The 50-byte parameter packet (start byte 0xAA) without the standard packet before it.
Packet EncodeParameterPacket(const Parameters& p);

// The reply to SensorParameterRead: the standard packet, then the parameter packet.
Packet EncodeParametersReply(const Parameters& p);

// The reply to SupportedProtocolRequest: one byte per protocol.
Packet EncodeProtocolList(std::span<const std::uint8_t> protocols);

}  // namespace sensorhead
