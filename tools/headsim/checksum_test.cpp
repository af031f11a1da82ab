/*
 * Tests the checksums against their known check values and the legacy packet and frame builders
 * that use them. Byte layouts are compared exactly, with the checksums worked out by hand, and
 * parsing and scanning are checked to refuse damaged or short input.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "tools/headsim/checksum.hpp"
#include "tools/headsim/frame.hpp"
#include "tools/headsim/legacy.hpp"

namespace headsim {
namespace {

// The span views the string's bytes without a copy, so it is only good while the string lives; the
// literals used here always are.
std::span<const std::uint8_t> ascii(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Checksum, CheckValuesOfTheNineDigits) {
  EXPECT_EQ(Crc16(ascii("123456789")), 0x42D6);
  EXPECT_EQ(Crc32(ascii("123456789")), 0x25D4061Fu);
  // With no final XOR, an empty input leaves Crc16 at its initial value. For Crc32 the initial
  // value and the final XOR cancel out.
  EXPECT_EQ(Crc16({}), 0xFFFF);
  EXPECT_EQ(Crc32({}), 0x00000000u);
}

TEST(Checksum, PacketsAddUpToZero) {
  const Bytes p = StandardPacket(kSensorInformation, InformationPayload(23, 2, "CO2", 3));
  unsigned sum = 0;
  for (auto b : p) sum += b;
  EXPECT_EQ(sum % 256, 0u);
  // With nothing summed, 0x100 - 0 truncates to 0.
  EXPECT_EQ(Checksum({}), 0);
}

TEST(Legacy, CommandPackets) {
  const struct {
    std::uint8_t code;
    Bytes want;
  } cases[] = {
      {0x12, {0x55, 0x12, 0x00, 0x99}}, {0x18, {0x55, 0x18, 0x00, 0x93}},
      {0x19, {0x55, 0x19, 0x00, 0x92}}, {0x1A, {0x55, 0x1A, 0x00, 0x91}},
      {0xE1, {0x55, 0xE1, 0x00, 0xCA}}, {0xF9, {0x55, 0xF9, 0x00, 0xB2}},
      {0xFB, {0x55, 0xFB, 0x00, 0xB0}},
  };
  // Each packet is 0x55, the code, 0x00 and the checksum. For 0x12: 0x55 + 0x12 = 0x67, and 0x100
  // - 0x67 = 0x99.
  for (const auto& c : cases) {
    EXPECT_EQ(CommandPacket(c.code), c.want) << CommandName(c.code);
  }
}

TEST(Legacy, DataReplyOfOneChannel) {
  // AA 10, 1.0 as 00 00 80 3F, eight more bytes, checksum.
  const Bytes want = {0xAA, 0x10, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0x87};
  EXPECT_EQ(StandardPacket(kDataReply, SingleDataPayload(1.0f, 0, 0)), want);

  // -2.5f is 0xC0200000, so 00 00 20 C0 follow the code, then the name and two more bytes.
  const Bytes multi = StandardPacket(kDataReply, MultiDataPayload(-2.5f, "NO2", 0x01, 0x14));
  const Bytes wantMulti = {0xAA, 0x10, 0x00, 0x00, 0x20, 0xC0, 'N', 'O', '2', 0, 0, 0, 0x01, 0x14};
  ASSERT_EQ(multi.size(), kStandardSize);
  EXPECT_EQ(Bytes(multi.begin(), multi.end() - 1), wantMulti);
  EXPECT_EQ(multi.back(), Checksum(wantMulti));
}

TEST(Legacy, LongerPackets) {
  const std::uint8_t both[] = {0, 1};
  // Code, count 2, then the two entries. 0xAA + 0xE1 + 2 + 0 + 1 = 0x18E, which is 0x8E modulo
  // 256, so the checksum is 0x72.
  EXPECT_EQ(ProtocolListPacket(both), (Bytes{0xAA, 0xE1, 0x02, 0x00, 0x01, 0x72}));

  // The eight-character name comes out as seven bytes after a length byte of 7.
  const Bytes info = StandardPacket(kSensorInformation, InformationPayload(105, 1, "GASHEAD9", 3));
  EXPECT_EQ(Bytes(info.begin(), info.end() - 1),
            (Bytes{0xAA, 0xFB, 105, 3, 7, 'G', 'A', 'S', 'H', 'E', 'A', 'D', 3, 0}));

  const std::vector<std::pair<std::string, int>> channels = {{"CO2", 0}, {"PM2.5X", 3}};
  const Bytes prop = PropertyPacket(channels);
  ASSERT_EQ(prop.size(), kPropertySize);
  // Each entry is a name length, the name padded or cut to five bytes, then DisplayFormat of its
  // number. CO2 with 0 gives 3, C O 2 0 0, 4; "PM2.5X" with 3 is cut to PM2.5, giving 5, ..., 1.
  EXPECT_EQ(Bytes(prop.begin(), prop.begin() + 15),
            (Bytes{0xAA, 3, 'C', 'O', '2', 0, 0, 4, 5, 'P', 'M', '2', '.', '5', 1}));
  EXPECT_EQ(prop[15], 0);  // the third entry is empty: the list ends
  // The checksum covers the first 36 bytes and sits in the last one.
  EXPECT_EQ(prop.back(), Checksum(std::span(prop).first(36)));

  Parameters p;
  p.HTR = 1.5f;
  p.PWML = -3;
  p.Gain = 1.25f;
  const Bytes set = ParameterPacket(kCommandStart, p);
  ASSERT_EQ(set.size(), kParameterSize);
  EXPECT_EQ(set[0], 0x55);
  // HTR comes first: 1.5f is 0x3FC00000, stored little-endian after the 0x55 start byte.
  EXPECT_EQ(Bytes(set.begin() + 1, set.begin() + 5), (Bytes{0x00, 0x00, 0xC0, 0x3F}));
  auto back = ParseParameterPacket(set);
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(*back, p);

  Bytes spoilt = set;
  // Flipping one bit of a field must fail the checksum, and a packet cut to 49 bytes must be
  // refused.
  spoilt[20] ^= 0x40;
  EXPECT_FALSE(ParseParameterPacket(spoilt));
  EXPECT_FALSE(ParseParameterPacket(std::span(set).first(49)));
}

TEST(Legacy, DisplayFormat) {
  EXPECT_EQ(DisplayFormat(3), 1);
  EXPECT_EQ(DisplayFormat(2), 2);
  EXPECT_EQ(DisplayFormat(1), 3);
  EXPECT_EQ(DisplayFormat(0), 4);
  // 6 maps to 1 as 3 does.
  EXPECT_EQ(DisplayFormat(6), 1);
}

TEST(Frame, HeadersOfBothSides) {
  const std::uint8_t payload[] = {0x08, 0x02};  // command: GET_SENSOR_INFORMATION
  // The request and the reply differ only in their start byte and the last header byte. A reply is
  // the seven header bytes, the payload and four frame CRC bytes: 7 + 2 + 4 = 13, so an empty
  // payload gives kFrameOverhead alone.
  const Bytes request = MarshalFrame(kCommandStart, 0, payload);
  EXPECT_EQ(Bytes(request.begin(), request.begin() + 7),
            (Bytes{0x55, 0xE2, 0x00, 0x02, 0x00, 0x40, 0x39}));
  // The head's reply to it, header and frame CRC worked out by hand.
  EXPECT_EQ(MarshalFrame(kReplyStart, 0, payload),
            (Bytes{0xAA, 0xE2, 0x00, 0x02, 0x00, 0x40, 0x1B, 0x08, 0x02, 0xA2, 0xD1, 0x74, 0xD7}));
  EXPECT_EQ(MarshalFrame(kReplyStart, 0, {}).size(), kFrameOverhead);
}

TEST(Frame, ScanFindsDamageAndWaitsForMore) {
  const std::uint8_t payload[] = {1, 2, 3, 4, 5};
  const Bytes good = MarshalFrame(kReplyStart, 9, payload);
  FrameScan s = ScanFrame(good);
  ASSERT_EQ(s.Status, ScanStatus::Complete);
  EXPECT_EQ(s.Size, good.size());
  EXPECT_EQ(s.Value.Delimiter, kReplyStart);
  EXPECT_EQ(s.Value.Address, 9);
  EXPECT_EQ(s.Value.Payload, Bytes(payload, payload + 5));

  // The good frame is 7 + 5 + 4 = 16 bytes. Prefixes inside the header, right at its end, and one
  // byte short must all wait for more input rather than fail.
  for (std::size_t n : {1u, 2u, 6u, 7u, 15u}) {
    EXPECT_EQ(ScanFrame(std::span(good).first(n)).Status, ScanStatus::NeedMore) << n;
  }
  // Each spoilt CRC must be reported as its own status, and a legacy command packet must not scan
  // as a frame.
  EXPECT_EQ(ScanFrame(MarshalFrame(kReplyStart, 0, payload, {.HeaderCrc = true})).Status,
            ScanStatus::BadHeaderCrc);
  EXPECT_EQ(ScanFrame(MarshalFrame(kReplyStart, 0, payload, {.FrameCrc = true})).Status,
            ScanStatus::BadFrameCrc);
  EXPECT_EQ(ScanFrame(CommandPacket(kDataRequest)).Status, ScanStatus::NotAFrame);
}

}  // namespace
}  // namespace headsim
