/*
 * Checks each sensor-head record against packets built by the reply encoders. Reset and Read
 * stream the command a record sends, and Write decodes a reply into the count of bytes used and an
 * error. Cases cover leading garbage, trailing bytes, truncated and oversized input, wrong
 * checksums and per-channel status. Most cases build a fresh record, so no state carries over;
 * where a test writes to one record more than once, it does so on purpose.
 */
#include "internal/vorrel/protocols/sensorhead/records.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "internal/vorrel/protocols/sensorhead/replies.hpp"
#include "internal/vorrel/protocols/sensorhead/sensorheadTestSupport.hpp"

namespace sensorhead {
namespace {

using testing::Bytes;
using testing::Concat;
using Channel = std::pair<std::string_view, std::uint8_t>;

// Copies the brace list into a vector so the span handed to EncodePropertyReply points at storage
// that lives through the call.
Bytes propertyReply(std::initializer_list<Channel> channels) {
  const std::vector<Channel> list(channels);
  return EncodePropertyReply(list);
}

// Drains a record through Read with a buffer of `chunk` bytes, so a small chunk splits a packet
// over several reads; the loop ends on the first zero-length read, which must come with ErrEOF.
template <typename R>
Bytes readAll(R& rec, std::size_t chunk) {
  Bytes out;
  std::vector<std::uint8_t> buf(chunk);
  for (;;) {
    const auto r = rec.Read(buf);
    if (r.n == 0) {
      EXPECT_EQ(r.err, platform::ErrEOF);
      return out;
    }
    // Only the first r.n bytes of the buffer are new; the rest may still hold an earlier read.
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(r.n));
  }
}

TEST(Records, ResetBuildsTheCommandAndReadStreamsIt) {
  SupportedProtocol protocol;
  protocol.Reset();
  // A command packet is the start byte 0x55, the command code, a zero byte and the checksum; 0x55
  // + 0xE1 + 0x00 = 0x136, whose negation mod 256 is 0xCA.
  EXPECT_EQ(Bytes(protocol.Bytes().begin(), protocol.Bytes().end()),
            (Bytes{0x55, 0xE1, 0x00, 0xCA}));
  // A chunk of 3 makes Read return 3 bytes, then 1, then EOF.
  EXPECT_EQ(readAll(protocol, 3), (Bytes{0x55, 0xE1, 0x00, 0xCA}));
  // Reading consumes the pending bytes, so Bytes() stays empty until the next Reset.
  EXPECT_TRUE(protocol.Bytes().empty());
  protocol.Reset();  // a new exchange of the same record
  EXPECT_EQ(protocol.Bytes().size(), 4u);

  SensorInfo info;
  MultiSensorProperty property;
  GetParameters get;
  SetParametersRequest setRequest;
  ZeroCalibrateData zero;
  // SensorData takes the list of channel names it expects data for.
  SensorData data({"A"});
  info.Reset();
  property.Reset();
  get.Reset();
  setRequest.Reset();
  zero.Reset();
  data.Reset();
  // Every other record sends the same four-byte shape with its own code; for 0xFB the sum 0x150
  // gives the checksum 0xB0.
  EXPECT_EQ(readAll(info, 64), (Bytes{0x55, 0xFB, 0x00, 0xB0}));
  EXPECT_EQ(readAll(property, 1), (Bytes{0x55, 0xF9, 0x00, 0xB2}));
  EXPECT_EQ(readAll(get, 4), (Bytes{0x55, 0x18, 0x00, 0x93}));
  EXPECT_EQ(readAll(setRequest, 2), (Bytes{0x55, 0x19, 0x00, 0x92}));
  EXPECT_EQ(readAll(zero, 4), (Bytes{0x55, 0x12, 0x00, 0x99}));
  EXPECT_EQ(readAll(data, 4), (Bytes{0x55, 0x1A, 0x00, 0x91}));
}

TEST(Records, SetParametersPacket) {
  const Parameters p{.HTR = 1.0f, .PWML = -2.0f, .Gain = 1.5f};
  SetParameters set(&p);
  set.Reset();
  const Bytes bytes = readAll(set, 64);
  // One start byte, twelve 4-byte floats and a checksum: 1 + 48 + 1 = 50.
  ASSERT_EQ(bytes.size(), 50u);
  EXPECT_EQ(bytes[0], 0x55);
  // HTR, the first float, is 1.0f in little-endian byte order.
  EXPECT_EQ((Bytes(bytes.begin() + 1, bytes.begin() + 5)), (Bytes{0x00, 0x00, 0x80, 0x3F}));
  // PWML is the eleventh float, at offset 1 + 10 × 4 = 41; -2.0f is 0xC0000000.
  EXPECT_EQ((Bytes(bytes.begin() + 41, bytes.begin() + 45)), (Bytes{0x00, 0x00, 0x00, 0xC0}));
  // Gain, the last float, starts at 45, which leaves offset 49 for the checksum.
  EXPECT_EQ((Bytes(bytes.begin() + 45, bytes.begin() + 49)), (Bytes{0x00, 0x00, 0xC0, 0x3F}));
  EXPECT_EQ(checksum(std::span(bytes).first(49)), bytes[49]);
  EXPECT_EQ(set.String(), "setting parameters: &{1 0 0 0 0 0 0 0 0 0 -2 1.5}");
  EXPECT_FALSE(set.Error());

  // The set-parameters exchange expects an empty reply payload, so any byte is refused and none is
  // counted.
  const auto r = set.Write(Bytes{0xAA});
  EXPECT_EQ(r.n, 0u);
  EXPECT_EQ(r.err.Message(), "expected zero length payload from set parameters");
  EXPECT_EQ(set.Write({}).n, 0u);

  // Built without parameters, the record has nothing to send: Bytes() stays empty and readAll
  // meets EOF at once.
  SetParameters none;
  none.Reset();
  EXPECT_TRUE(none.Bytes().empty());
  EXPECT_EQ(none.Error().Message(), "cannot set parameters as we have not received any");
  EXPECT_EQ(none.String(), "setting parameters: <nil>");
  EXPECT_EQ(readAll(none, 8), Bytes{});
}

TEST(Records, SupportedProtocol) {
  // Start byte, code, count 3, the three protocol bytes and a checksum make the 7 bytes the first
  // cases expect to be used.
  const Bytes list = EncodeProtocolList(Bytes{0, 1, 7});
  Bytes badSum = list;
  badSum.back() ^= 1;
  // A short or corrupt list reports nothing used and no error, so the caller can wait for more
  // bytes; only input without any start byte fails, with ErrNoHeader. The byte 7 is expected back
  // as HVMv5, the same as 0.
  const struct {
    const char* name;
    Bytes in;
    std::size_t used;
    std::vector<Protocol> protocols;
    helpers::Error err;
  } cases[] = {
      {"list", list, 7, {Protocol::HVMv5, Protocol::HVMsg, Protocol::HVMv5}, {}},
      // The count leaves out what came before the start byte.
      {"garbage before",
       Concat({{0x01, 0x02}, list}),
       7,
       {Protocol::HVMv5, Protocol::HVMsg, Protocol::HVMv5},
       {}},
      {"wrong checksum waits", badSum, 0, {}, {}},
      {"short waits", Bytes{0xAA, 0xE1, 0x03, 0x00}, 0, {}, {}},
      {"count beyond the bytes waits", Bytes{0xAA, 0xE1, 0xFF, 0x00, 0x01, 0x02}, 0, {}, {}},
      {"no start byte", Bytes{0x01}, 0, {}, ErrNoHeader},
      {"empty", Bytes{}, 0, {}, {}},
  };
  for (const auto& c : cases) {
    SupportedProtocol rec;
    const auto r = rec.Write(c.in);
    EXPECT_EQ(r.n, c.used) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    // The record keeps the error of its last Write, so it can be read after the result is gone.
    EXPECT_EQ(rec.Error(), c.err) << c.name;
    EXPECT_EQ(rec.Protocols(), c.protocols) << c.name;
  }
  EXPECT_EQ(SupportedProtocol().String(), "match the interface");
}

TEST(Records, SensorInfo) {
  SensorInfo rec;
  // The 0x55 before the reply is not its start byte, so both leading bytes are skipped and
  // counted: 2 + 15 = 17.
  auto r = rec.Write(Concat({{0x00, 0x55}, EncodeInfoReply(23, 2, "NO2", 1)}));
  EXPECT_EQ(r.n, 17u);
  EXPECT_FALSE(r.err);
  EXPECT_EQ(rec.SensorHeadName(), "NO2");
  // Version byte 23 reads as 23 / 10 and 23 % 10, giving "2.3"; display format 2 gives 4 - 2 = 2
  // decimal points.
  EXPECT_EQ(rec.VersionNum(), "2.3");
  EXPECT_EQ(rec.DecimalPoints(), 2);
  EXPECT_EQ(rec.NumOfSensors(), 1);
  EXPECT_EQ(rec.String(), "{name: 'NO2', numSensors: '1', ver: '2.3', decimalPoints: '2'}");

  // Seven name bytes keep their trailing blanks; a name length above 7 reads 7 bytes.
  SensorInfo blanks;
  r = blanks.Write(Concat({EncodeInfoReply(105, 4, "AB     ", 3), {0xAA}}));
  EXPECT_EQ(r.n, 15u);
  // One byte after the packet gives ErrShortWrite, yet the fields are still decoded and only the
  // 15 packet bytes are counted.
  EXPECT_EQ(r.err, ErrShortWrite);
  EXPECT_EQ(blanks.SensorHeadName(), "AB     ");
  // 105 gives "10.5", and display format 4 gives 0 decimal points.
  EXPECT_EQ(blanks.VersionNum(), "10.5");
  EXPECT_EQ(blanks.DecimalPoints(), 0);
  EXPECT_EQ(blanks.NumOfSensors(), 3);

  Bytes longName = EncodeInfoReply(10, 1, "ABCDEFG", 1);
  // Offset 4 is the name-length byte, after the start byte, code, version and display format.
  // Changing it means recomputing the checksum at offset 14 over the first 14 bytes.
  longName[4] = 200;
  longName[14] = checksum(std::span(longName).first(14));
  SensorInfo longRec;
  EXPECT_FALSE(longRec.Write(longName).err);
  EXPECT_EQ(longRec.SensorHeadName(), "ABCDEFG");
}

TEST(Records, SensorInfoFailures) {
  // A field error still consumes the whole 15-byte packet, while incomplete input and input
  // without a start byte use nothing. Sensor counts 0 and 6 fail where 1 and 3 pass above, and
  // display formats outside 1 to 4 fail.
  const struct {
    const char* name;
    Bytes in;
    std::size_t used;
    std::string err;
  } cases[] = {
      {"no sensors", EncodeInfoReply(10, 1, "X", 0), 15, "Invalid num of sensors: 0"},
      {"six sensors", EncodeInfoReply(10, 1, "X", 6), 15, "Invalid num of sensors: 6"},
      {"display format 0", EncodeInfoReply(10, 0, "X", 1), 15, "unexpected decimalPoints"},
      {"display format 5", EncodeInfoReply(10, 5, "X", 1), 15, "unexpected decimalPoints"},
      {"incomplete", Bytes{0xAA, 0xFB, 0x01}, 0, "reply packet is incomplete"},
      {"no start byte", Bytes{0x01}, 0, "cant find sensor header in reply packet"},
  };
  for (const auto& c : cases) {
    SensorInfo rec;
    const auto r = rec.Write(c.in);
    EXPECT_EQ(r.n, c.used) << c.name;
    EXPECT_EQ(r.err.Message(), c.err) << c.name;
    // Error() holds the same error as the Write result.
    EXPECT_EQ(rec.Error().Message(), c.err) << c.name;
  }
}

TEST(Records, MultiSensorProperty) {
  MultiSensorProperty rec;
  const Bytes reply = propertyReply({{"NO2  ", 2}, {" O3", 9}, {"PM2.5", 4}});
  // The 15-byte standard packet comes first. Then the property packet: a start byte, five 7-byte
  // entries (length, 5 name bytes, display format) and its own checksum, so 15 + 1 + 35 + 1 = 52.
  ASSERT_EQ(reply.size(), 52u);
  auto r = rec.Write(reply);
  EXPECT_EQ(r.n, 52u);
  EXPECT_FALSE(r.err);
  // Names are trimmed of surrounding spaces, so "NO2  " and " O3" come back bare.
  EXPECT_EQ(rec.SensorNames(), (std::vector<std::string>{"NO2", "O3", "PM2.5"}));
  // Display format 2 gives 2 decimal points and 4 gives 0; 9, outside 1 to 4, also reads as 0 here
  // without an error.
  EXPECT_EQ(rec.DecimalPoints(), (std::vector<int>{2, 0, 0}));
  EXPECT_EQ(rec.String(),
            "{numSensors: '3', data: '[{sensorName: \"NO2\" decimalPoints : '2' } "
            "{sensorName: \"O3\" decimalPoints : '0' } {sensorName: \"PM2.5\" decimalPoints : "
            "'0' }]'}");

  // A trailing byte is neither counted nor accepted silently: the result is ErrShortWrite. The
  // same record also takes a second Write after a successful one.
  r = rec.Write(Concat({reply, {0x01}}));
  EXPECT_EQ(r.n, 52u);
  EXPECT_EQ(r.err, ErrShortWrite);

  // A name length above 5 reads the 5 name bytes.
  Bytes longName = propertyReply({{"ABCDE", 1}});
  // Offset 16 is the first entry's name length, just after the property start byte at 15; the
  // checksum at offset 51 covers bytes 15 through 50.
  longName[16] = 9;
  longName.back() = checksum(std::span(longName).subspan(15, 36));
  EXPECT_FALSE(rec.Write(longName).err);
  EXPECT_EQ(rec.SensorNames(), std::vector<std::string>{"ABCDE"});
}

TEST(Records, MultiSensorPropertyFailures) {
  const Bytes reply = propertyReply({{"NO2", 2}});
  Bytes badSum = reply;
  badSum.back() ^= 0xFF;
  // Unlike SensorInfo, this record reads the reply from offset 0. With one byte before it, the
  // start byte 0xAA lands in the code position and is named UnknownCommand. The property data must
  // follow exactly one standard packet, and every failure counts nothing and leaves no names.
  const struct {
    const char* name;
    Bytes in;
    std::string err;
  } cases[] = {
      {"not at the start", Concat({{0x00}, reply}),
       "Got sensorcode code UnknownCommand (0xAA) expected SensorPropertyDownload (0xF9)"},
      {"another code",
       Concat({EncodeInfoReply(1, 1, "X", 2), Bytes(reply.begin() + 15, reply.end())}),
       "Got sensorcode code SensorInformation (0xFB) expected SensorPropertyDownload (0xF9)"},
      {"property incomplete", Bytes(reply.begin(), reply.end() - 1),
       "all bytes of multiSensorProperty's payload has not received"},
      {"only the standard packet", Bytes(reply.begin(), reply.begin() + 15),
       "all bytes of multiSensorProperty's payload has not received"},
      {"two standard packets", Concat({EncodeStandardReply(0xF9), reply}),
       "not single standard packets received"},
      {"no packet", Bytes{0xAA, 0xF9}, "not single standard packets received"},
      {"wrong checksum", badSum,
       "Checksum is wrong. Expected " + std::to_string(reply.back()) + " got " +
           std::to_string(badSum.back())},
  };
  for (const auto& c : cases) {
    MultiSensorProperty rec;
    const auto r = rec.Write(c.in);
    EXPECT_EQ(r.n, 0u) << c.name;
    EXPECT_EQ(r.err.Message(), c.err) << c.name;
    EXPECT_TRUE(rec.SensorNames().empty()) << c.name;
  }
}

TEST(Records, GetParameters) {
  const Parameters p{.HTR = 1,
                     .H3 = 2,
                     .TEMA = 3,
                     .TIMA = 4,
                     .TEMR = 5,
                     .TIMR = 6,
                     .H0 = 7,
                     .H1 = 8,
                     .H2 = 9,
                     .PWMH = 10,
                     .PWML = 11,
                     .Gain = 1.25f};
  const Bytes reply = EncodeParametersReply(p);
  // 15 bytes of standard packet plus the 50-byte parameter block.
  ASSERT_EQ(reply.size(), 65u);
  GetParameters rec;
  auto r = rec.Write(Concat({reply, {0x00}}));  // trailing bytes are not reported
  EXPECT_EQ(r.n, 65u);
  EXPECT_FALSE(r.err);
  // Each field decodes from the position it was encoded at, HTR first and Gain last.
  EXPECT_EQ(rec.Parameters, p);
  EXPECT_EQ(rec.String(), "paramaters: {1 2 3 4 5 6 7 8 9 10 11 1.25}");

  Bytes badSum = reply;
  badSum.back() ^= 1;
  // The block is searched for after the standard packet, so cutting it off entirely gives
  // ErrNoHeader, and cutting only its last byte gives ErrIncompletePacket. On every failure
  // Parameters keeps its defaults.
  const struct {
    const char* name;
    Bytes in;
    std::string err;
  } cases[] = {
      {"block incomplete", Bytes(reply.begin(), reply.end() - 1), "reply packet is incomplete"},
      {"no block", Bytes(reply.begin(), reply.begin() + 15),
       "cant find sensor header in reply packet"},
      {"no standard packet", Bytes{0xAA, 0x18}, "reply packet is incomplete"},
      {"wrong checksum", badSum,
       "Checksum is wrong. Expected " + std::to_string(reply.back()) + " got " +
           std::to_string(badSum.back())},
  };
  for (const auto& c : cases) {
    GetParameters bad;
    r = bad.Write(c.in);
    EXPECT_EQ(r.n, 0u) << c.name;
    EXPECT_EQ(r.err.Message(), c.err) << c.name;
    EXPECT_EQ(bad.Parameters, Parameters{}) << c.name;
  }
}

TEST(Records, AcknowledgedCommandsIgnoreTrailingBytes) {
  const Bytes ack = EncodeStandardReply(0x19);
  SetParametersRequest request;
  auto r = request.Write(Concat({{0x07}, ack, {0xAA}}));
  // The leading 0x07 is skipped and counted, and the trailing 0xAA is neither counted nor
  // reported: 1 + 15 = 16.
  EXPECT_EQ(r.n, 16u);
  EXPECT_FALSE(r.err);
  // A start byte and a code alone cannot hold a 15-byte packet.
  r = request.Write(Bytes{0xAA, 0x19});
  EXPECT_EQ(r.n, 0u);
  EXPECT_EQ(r.err, ErrIncompletePacket);
  EXPECT_EQ(request.String(), "set parameters request");

  ZeroCalibrateData zero;
  // The zero-calibration reply carries its status bytes at payload offsets 10 and 11.
  r = zero.Write(Concat({EncodeZeroCalibrationReply(0xA1, 0x04), {0x00}}));
  EXPECT_EQ(r.n, 15u);
  EXPECT_FALSE(r.err);
  EXPECT_EQ(zero.Status1(), 0xA1);
  EXPECT_EQ(zero.Status2(), 0x04);
  // Status bytes print in lower-case hex without padding.
  EXPECT_EQ(zero.String(), "Status1:a1 Status2:4");
}

TEST(Records, SensorDataOneChannel) {
  const helpers::Time t{std::chrono::seconds{1'700'000'000}};
  // The clock is injected so TimeStamp can be compared exactly.
  SensorData rec({"NO2"}, [t] { return t; });
  // The float 1.0, eight further bytes and the checksum.
  Bytes reply{0xAA, 0x10, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0x03, 0x05, 0};
  // Offset 14 holds the checksum of the 14 bytes before it.
  reply[14] = checksum(std::span(reply).first(14));
  // One leading byte plus the packet: 16 used.
  const auto r = rec.Write(Concat({{0x99}, reply}));
  EXPECT_EQ(r.n, 16u);
  EXPECT_FALSE(r.err);
  EXPECT_EQ(rec.Concentration("NO2").value(), 1.0f);
  EXPECT_EQ(rec.TimeStamp(), t);
  EXPECT_EQ(rec.Status1(), 0x03);
  EXPECT_EQ(rec.Status2(), 0x05);
  // On a one-channel head, Status1 0x03 sets failed (bit 0) and aging (bit 1), and Status2 0x05
  // sets warming up (0x01) and zero calibration (0x04), giving "fawz".
  EXPECT_EQ(rec.Status("NO2")->String(), "fawz");
  // A name outside the list is an error for both Status and Concentration.
  EXPECT_EQ(rec.Status("CO").error().Message(), "Sensor CO not in list");
  EXPECT_EQ(rec.Concentration("CO").error().Message(), "Unable to find the data for sensor 'CO'");
  EXPECT_EQ(rec.String(), " numSensors: 1 {sensor: 'NO2',  data: {conc: '1'}}, ");
}

TEST(Records, SensorDataStatusReportsStoreOnlyStatus) {
  SensorData rec({"NO2"});
  const auto r = rec.Write(Concat({EncodeDataReply(2.5f, 0, 0),
                                   EncodeStatusReport(SensorDataReply::SRBReport, 0x01, 0x10),
                                   {0xAA}}));
  // Two 15-byte packets are used, and the trailing 0xAA makes the result ErrShortWrite.
  EXPECT_EQ(r.n, 30u);
  EXPECT_EQ(r.err, ErrShortWrite);
  // The SRB report after the data reply does not overwrite the concentration.
  EXPECT_EQ(rec.Concentration("NO2").value(), 2.5f);
  // Status1 0x01 gives f and Status2 0x10 gives s.
  EXPECT_EQ(rec.Status("NO2")->String(), "fs");  // the last packet's status bytes

  SensorData only({"NO2"});
  // A report alone is still a used packet, but it records no concentration and no timestamp.
  EXPECT_EQ(only.Write(EncodeStatusReport(SensorDataReply::HeaterVIReport, 0, 1)).n, 15u);
  EXPECT_FALSE(only.Concentration("NO2"));
  EXPECT_TRUE(helpers::IsZero(only.TimeStamp()));
  EXPECT_EQ(only.String(),
            " numSensors: 1 {sensor: 'NO2',  data: { err: 'Unable to find the data for sensor "
            "'NO2'' }}, ");
}

TEST(Records, SensorDataWaitsForEveryChannel) {
  SensorData rec({"NO2", "O3", "CO"});
  const Bytes a = EncodeChannelDataReply(1.5f, "NO2", 0x00, 0x00);
  // The padded name " O3  " is expected to match the listed "O3".
  const Bytes b = EncodeChannelDataReply(2.5f, " O3  ", 0x00, 0x00);
  const Bytes c = EncodeChannelDataReply(3.5f, "CO", 0x06, 0x08);
  // With three listed channels, two data packets are not enough: nothing is used and
  // ErrDataPending comes back.
  auto r = rec.Write(Concat({a, b}));
  EXPECT_EQ(r.n, 0u);
  EXPECT_EQ(r.err.Message(), "All data packets yet to be received");

  // Since the first Write used nothing, all three packets are sent again: 3 × 15 = 45 used.
  r = rec.Write(Concat({a, b, c}));
  EXPECT_EQ(r.n, 45u);
  EXPECT_FALSE(r.err);
  EXPECT_EQ(rec.Concentration("NO2").value(), 1.5f);
  EXPECT_EQ(rec.Concentration("O3").value(), 2.5f);
  EXPECT_EQ(rec.Concentration("CO").value(), 3.5f);
  // Status1 bit i is the failure of the i-th listed channel; Status2 is shared.
  EXPECT_EQ(rec.Status("NO2")->String(), "c");
  EXPECT_EQ(rec.Status("O3")->String(), "fc");
  EXPECT_EQ(rec.Status("CO")->String(), "fc");
  EXPECT_FALSE(rec.ReceivedDataFromUnknownSensor());
  EXPECT_EQ(rec.String(),
            " numSensors: 3 {sensor: 'NO2',  data: {conc: '1.5'}}, {sensor: 'O3',  data: "
            "{conc: '2.5'}}, {sensor: 'CO',  data: {conc: '3.5'}}, ");
}

TEST(Records, SensorDataFailures) {
  // A data packet for a channel outside the list fails and sets ReceivedDataFromUnknownSensor,
  // even when the list is empty. A reply code that is not a data code, or the lack of any complete
  // packet, fails without setting it. No case uses any bytes.
  const struct {
    const char* name;
    std::vector<std::string> sensors;
    Bytes in;
    std::string err;
    bool unknownSensor;
  } cases[] = {
      {"unknown channel",
       {"NO2", "O3"},
       Concat({EncodeChannelDataReply(1, "NO2"), EncodeChannelDataReply(1, "SO2")}),
       "updateData fail: Sensor SO2 not in list",
       true},
      {"no listed channel",
       {},
       EncodeChannelDataReply(1, "NO2"),
       "updateData fail: Sensor NO2 not in list",
       true},
      {"not a data code",
       {"NO2"},
       EncodeZeroCalibrationReply(0, 0),
       "unable to get payload interface: Invalid Reply Code 0x12",
       false},
      {"no packet", {"NO2"}, Bytes{0xAA, 0x10, 0x00}, "No valid packets received yet", false},
  };
  for (const auto& c : cases) {
    SensorData rec(c.sensors);
    const auto r = rec.Write(c.in);
    EXPECT_EQ(r.n, 0u) << c.name;
    EXPECT_EQ(r.err.Message(), c.err) << c.name;
    EXPECT_EQ(rec.ReceivedDataFromUnknownSensor(), c.unknownSensor) << c.name;
  }
}

// Every prefix of every reply, and replies with their counts and lengths at the maximum,
// decode without reading past the bytes given.
TEST(Records, TruncatedAndOversizeInputsStayInBounds) {
  // Version 255, five sensors and a name length of 0xFF push the info fields to their limits, so
  // the checksum at offset 14 is recomputed.
  Bytes maxName = EncodeInfoReply(255, 1, "ABCDEFG", 5);
  maxName[4] = 0xFF;
  maxName[14] = checksum(std::span(maxName).first(14));
  // The protocol list with 255 entries has the largest one-byte count; the four bytes after it
  // claim 255 entries but hold one.
  const std::vector<Bytes> replies = {
      EncodeInfoReply(23, 2, "NO2", 1),
      maxName,
      propertyReply({{"NO2", 2}, {"O3", 1}, {"CO", 3}, {"SO2", 4}, {"H2S", 1}}),
      EncodeParametersReply(Parameters{.Gain = 2}),
      EncodeProtocolList(Bytes(255, 1)),
      Bytes{0xAA, 0xE1, 0xFF, 0x01},
      Concat({EncodeChannelDataReply(1, "A"), EncodeChannelDataReply(2, "B"),
              EncodeChannelDataReply(3, "C")}),
      EncodeZeroCalibrationReply(1, 2),
  };
  const Parameters params;
  for (const auto& reply : replies) {
    // Every length from 0 to the full reply, the empty input included.
    for (std::size_t len = 0; len <= reply.size(); ++len) {
      // A copy of exactly `len` bytes, so that the sanitizer sees any read beyond it.
      const Bytes in(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(len));
      // Fresh records for each length, so no earlier Write affects the next.
      SupportedProtocol protocol;
      SensorInfo info;
      MultiSensorProperty property;
      GetParameters get;
      SetParametersRequest request;
      SetParameters set(&params);
      ZeroCalibrateData zero;
      SensorData one({"A"});
      SensorData three({"A", "B", "C"});
      // The count used must never exceed the bytes given.
      EXPECT_LE(protocol.Write(in).n, len);
      EXPECT_LE(info.Write(in).n, len);
      EXPECT_LE(property.Write(in).n, len);
      EXPECT_LE(get.Write(in).n, len);
      EXPECT_LE(request.Write(in).n, len);
      EXPECT_LE(set.Write(in).n, len);
      EXPECT_LE(zero.Write(in).n, len);
      EXPECT_LE(one.Write(in).n, len);
      EXPECT_LE(three.Write(in).n, len);
    }
  }
}

}  // namespace
}  // namespace sensorhead
