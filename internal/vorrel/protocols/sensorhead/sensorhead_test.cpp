/*
 * Tests the sensor-head protocol helpers: command packets and their checksums, enumeration and
 * error texts, finding a standard reply in received bytes, splitting a stream into packets, status
 * decoding, channel names, versions, decimal places and the parameter text. Replies are built with
 * the EncodeStandardReply, EncodeDataReply and EncodeStatusReport helpers, and Concat joins the
 * parts as they would arrive on the line. The table-driven tests label each failure with the case
 * that caused it.
 */
#include "internal/vorrel/protocols/sensorhead/sensorhead.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "internal/vorrel/protocols/sensorhead/replies.hpp"
#include "internal/vorrel/protocols/sensorhead/sensorheadTestSupport.hpp"
#include "vorrel/helpers/text.hpp"

namespace sensorhead {
namespace {

using testing::Bytes;
using testing::Concat;

// Worked checksum: for ZeroCalibrate 0x55 + 0x12 + 0x00 = 0x67, and 0x100 - 0x67 = 0x99; for
// SupportedProtocolRequest 0x55 + 0xE1 = 0x136, which keeps 0x36 in 8 bits, giving 0xCA.
TEST(SensorHead, CommandPackets) {
  const struct {
    Command code;
    Bytes packet;
  } cases[] = {
      {Command::ZeroCalibrate, {0x55, 0x12, 0x00, 0x99}},
      {Command::SensorParameterRead, {0x55, 0x18, 0x00, 0x93}},
      {Command::SensorParameterWrite, {0x55, 0x19, 0x00, 0x92}},
      {Command::DataRequestVIReport, {0x55, 0x1A, 0x00, 0x91}},
      {Command::SupportedProtocolRequest, {0x55, 0xE1, 0x00, 0xCA}},
      {Command::SensorPropertyDownload, {0x55, 0xF9, 0x00, 0xB2}},
      {Command::SensorInformation, {0x55, 0xFB, 0x00, 0xB0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(makeCmdPacket(c.code), c.packet) << String(c.code);
  }
}

TEST(SensorHead, EnumerationTexts) {
  EXPECT_EQ(String(Command::SensorInformation), "SensorInformation");
  EXPECT_EQ(String(Command::Sleep), "Sleep");
  // 0x05 is no Command enumerator, so the fallback text is expected.
  EXPECT_EQ(String(static_cast<Command>(0x05)), "UnknownCommand");
  EXPECT_EQ(String(SensorDataReply::HeaterVIReport), "HeaterVIReport");
  EXPECT_EQ(String(SensorDataReply::ZeroCalibrationReply), "ZeroCalibrationReply");
  EXPECT_EQ(String(static_cast<SensorDataReply>(0x11)), "unknownSensorDataReply");
  // The value 2 is no Protocol enumerator and prints as "Unknown" inside the list text.
  EXPECT_EQ(helpers::TextOf(
                std::vector<Protocol>{Protocol::HVMv5, Protocol::HVMsg, static_cast<Protocol>(2)}),
            "[HVMv5 HVMsg Unknown]");
}

TEST(SensorHead, ErrorTexts) {
  const auto checksumErr = ErrWrongChecksum(0x10, 0xF0);
  EXPECT_EQ(checksumErr.Message(), "Checksum is wrong. Expected 16 got 240");
  EXPECT_TRUE(helpers::Is(checksumErr, ErrChecksum));
  const auto cmdErr = ErrInvalidCommand(5);
  // The code appears first in decimal and then in lower-case hex; for 5 the two are the same,
  // while 0xAB gives "171 (ab)".
  EXPECT_EQ(cmdErr.Message(), "5 (5) is an invalid command");
  EXPECT_TRUE(helpers::Is(cmdErr, ErrCommandNotValid));
  EXPECT_EQ(ErrInvalidCommand(0xAB).Message(), "171 (ab) is an invalid command");
  EXPECT_EQ(ErrShortWrite.Message(), "short write");
}

TEST(SensorHead, CheckStandardReplyPacket) {
  const Bytes good = EncodeStandardReply(0x10, Bytes{1, 2, 3});
  Bytes badSum = good;
  // Flipping every bit of the checksum byte guarantees it no longer matches.
  badSum[14] ^= 0xFF;
  Bytes badCode = good;
  // The code 0x05 gets a recomputed checksum, so only the code check can fail.
  badCode[1] = 0x05;
  badCode[14] = checksum(std::span(badCode).first(14));

  // "no start byte" holds 0x55, the command start byte, which is not searched for; "garbage
  // before" has no 0xAA in its two leading bytes, so the packet is found at index 2.
  const struct {
    const char* name;
    Bytes in;
    std::string err;  // empty: found
    std::size_t index;
  } cases[] = {
      {"no start byte", {0x01, 0x02, 0x55}, "cant find sensor header in reply packet", 0},
      {"fewer than 15 bytes", Bytes(good.begin(), good.end() - 1), "reply packet is incomplete", 0},
      {"wrong checksum", badSum,
       "Checksum is wrong. Expected " + std::to_string(good[14]) + " got " +
           std::to_string(badSum[14]),
       0},
      {"invalid code", badCode, "5 (5) is an invalid command", 0},
      {"garbage before", Concat({{0x00, 0x13}, good}), "", 2},
  };
  for (const auto& c : cases) {
    const auto r = checkStandardReplyPacket(c.in);
    if (c.err.empty()) {
      ASSERT_TRUE(r) << c.name;
      EXPECT_EQ(r->index, c.index) << c.name;
      EXPECT_EQ(Bytes(r->packet.begin(), r->packet.end()), good) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().Message(), c.err) << c.name;
    }
  }
}

TEST(SensorHead, CheckReplyCountsGarbageAndReportsTrailingBytes) {
  const Bytes packet = EncodeStandardReply(0xFB, Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12});
  const Bytes in = Concat({{0x42, 0x43, 0x44}, packet});
  Reply r = checkReply(in);
  // Three leading bytes plus the 15-byte packet: 18 bytes used.
  EXPECT_EQ(r.used, 18u);
  EXPECT_FALSE(r.err);
  EXPECT_EQ(Bytes(r.payload.begin(), r.payload.end()),
            (Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12}));

  // One extra byte after the packet leaves `used` at 18 but sets ErrShortWrite.
  r = checkReply(Concat({in, {0xAA}}));
  EXPECT_EQ(r.used, 18u);
  EXPECT_EQ(r.err, ErrShortWrite);

  // A start byte is found, but only 2 of the 15 bytes are present, so nothing is used.
  r = checkReply(Bytes{0xAA, 0xFB});
  EXPECT_EQ(r.used, 0u);
  EXPECT_EQ(r.err, ErrIncompletePacket);
}

TEST(SensorHead, GetPacketsFromRawReplyKeepsLeadingBytesInEachElement) {
  const Bytes a = EncodeDataReply(1.0f);
  const Bytes b = EncodeStatusReport(SensorDataReply::SRBReport, 1, 2);
  // Each found packet keeps the bytes that came before it. The trailing 0xAA 0x10 is an incomplete
  // packet, so it is returned as `remaining`, starting where the failed search began.
  const Bytes in = Concat({{0x01}, a, {0x02, 0x03}, b, {0xAA, 0x10}});
  const RawPackets raw = getPacketsFromRawReply(in);
  ASSERT_EQ(raw.packets.size(), 2u);
  EXPECT_EQ(Bytes(raw.packets[0].begin(), raw.packets[0].end()), Concat({{0x01}, a}));
  EXPECT_EQ(Bytes(raw.packets[1].begin(), raw.packets[1].end()), Concat({{0x02, 0x03}, b}));
  EXPECT_EQ(Bytes(raw.remaining.begin(), raw.remaining.end()), (Bytes{0xAA, 0x10}));

  EXPECT_TRUE(getPacketsFromRawReply({}).packets.empty());
}

// 0x1D sets Status2 bits 0, 2, 3 and 4, giving "wzcs". With several channels, Status1 bit 1 is
// channel 1's failure flag, not aging. Indexes 3 and -1 fall outside 0-2.
TEST(SensorHead, NewSensorStatus) {
  const struct {
    std::uint8_t s1, s2;
    bool multi;
    int index;
    std::string letters;  // "!" for the index error
  } cases[] =
      {
          {0x00, 0x00, false, 0, ""},  {0x01, 0x00, false, 0, "f"},
          {0x02, 0x00, false, 0, "a"}, {0x03, 0x1D, false, 0, "fawzcs"},
          {0x00, 0x02, false, 0, ""},  // bit 1 of Status2 means nothing
          {0x02, 0x00, true, 0, ""},   // no aging with several channels
          {0x02, 0x00, true, 1, "f"},  {0x04, 0x01, true, 2, "fw"},
          {0x07, 0x00, true, 3, "!"},  {0x07, 0x00, true, -1, "!"},
      };
  for (const auto& c : cases) {
    const auto st = newSensorStatus(c.s1, c.s2, c.multi, c.index);
    if (c.letters == "!") {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().Message(), "Invalid sensor index");
    } else {
      ASSERT_TRUE(st);
      EXPECT_EQ(st->String(), c.letters) << int(c.s1) << " " << int(c.s2) << " " << c.index;
    }
  }
}

// 0xB5 is read as the Latin-1 micro sign, which is UTF-8 C2 B5; the trailing 0xA0 is a no-break
// space, so it is trimmed. A zero or negative length gives an empty name.
TEST(SensorHead, DecodeSensorName) {
  const struct {
    Bytes bytes;
    int length;
    std::string name;
  } cases[] = {
      {{'N', 'O', '2', ' ', ' '}, 5, "NO2"},
      {{' ', 'C', 'O', ' ', ' '}, 5, "CO"},
      {{'O', '3', 0, 'X', 'Y'}, 5, "O3"},            // stops at the first 0
      {{'S', 'O', '2', 'A', 'B'}, 3, "SO2"},         // at most `length`
      {{'P', 'M', '2', '.', '5', 'X'}, 9, "PM2.5"},  // at most 5
      {{'C', 'O'}, 5, "CO"},                         // at most the bytes given
      {{'N', 'O'}, 0, ""},
      {{'N', 'O'}, -3, ""},
      {{0xB5, 'g', 0xA0}, 5, "\xC2\xB5g"},  // Latin-1; NBSP is white space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeSensorName(c.bytes, c.length), c.name);
  }
}

TEST(SensorHead, VersionNumStr) {
  EXPECT_EQ(versionNumStr(23), "2.3");
  EXPECT_EQ(versionNumStr(105), "10.5");
  EXPECT_EQ(versionNumStr(0), "0.0");
  // 255, the largest byte, gives "25.5".
  EXPECT_EQ(versionNumStr(255), "25.5");
}

TEST(SensorHead, DecimalPointsOf) {
  EXPECT_EQ(decimalPointsOf(1).value(), 3);
  EXPECT_EQ(decimalPointsOf(4).value(), 0);
  // Only 1 to 4 are display formats, so 0 and 5 are rejected.
  EXPECT_EQ(decimalPointsOf(0).error(), ErrDecimalPoints);
  EXPECT_EQ(decimalPointsOf(5).error(), ErrDecimalPoints);
}

TEST(SensorHead, ParametersText) {
  // Fields left unset print as 0 in packet order. Each value takes its shortest form, so 0.1f
  // prints as "0.1" and 1e6f as "1e+06".
  Parameters p{.HTR = 1, .H3 = 2.5f, .TEMA = 0.1f, .Gain = 1e6f};
  EXPECT_EQ(p.String(), "{1 2.5 0.1 0 0 0 0 0 0 0 0 1e+06}");
}

}  // namespace
}  // namespace sensorhead
