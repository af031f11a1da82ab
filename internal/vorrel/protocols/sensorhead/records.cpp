/*
 * Builds the command bytes for each sensor-head record and decodes the head's replies into it.
 * Reset stores a command with setCommand, and the shared commandBytes::Read copies it out in
 * pieces. Write parses the bytes received so far, keeps the decoded values in the record and
 * reports through result how many bytes it used, along with the error that Error later returns.
 * Fixed layouts are read with a local fieldReader whose failure is sticky, so a caller can check
 * ok() once after reading all of its fields.
 */
#include "internal/vorrel/protocols/sensorhead/records.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "vorrel/helpers/text.hpp"

namespace sensorhead {

namespace {

// Reads little-endian fields from the front of a byte span; once a field does not fit,
// every later read fails too.
class fieldReader {
 public:
  explicit fieldReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  void u8(std::uint8_t& v) {
    // take has already moved pos_ past the byte, so the byte just taken is at pos_ - 1.
    if (take(1)) v = bytes_[pos_ - 1];
  }
  void f32(float& v) {
    // The four bytes just taken start at pos_ - 4, and decodeFloat32 turns them into the value.
    if (take(4)) v = decodeFloat32(bytes_.subspan(pos_ - 4).first<4>());
  }
  template <std::size_t N>
  void raw(std::array<std::uint8_t, N>& v) {
    // On failure the array keeps its previous contents, just as u8 and f32 leave their targets
    // unchanged.
    if (take(N)) std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ - N), N, v.begin());
  }
  bool ok() const { return ok_; }

 private:
  bool take(std::size_t n) {
    // The code compares the bytes left with n rather than testing pos_ + n, so the sum can never
    // overflow. pos_ only advances after a check that passed, so size - pos_ cannot underflow.
    // Once ok_ is false, pos_ is frozen and every later read fails.
    if (!ok_ || bytes_.size() - pos_ < n) {
      ok_ = false;
      return false;
    }
    pos_ += n;
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

// The payload layouts of the standard packets.
struct sensorInfoRawPayload {
  std::uint8_t VersionNum = 0;
  std::uint8_t DisplayFormat = 0;
  std::uint8_t NameLength = 0;
  std::array<std::uint8_t, InfoNameSize> SensorName{};
  std::uint8_t NumSensors = 0;
  std::uint8_t Reserved = 0;

  // Fields are read in wire order: three single bytes, InfoNameSize name bytes, then two more
  // bytes. If the payload is shorter, ok() is false and the fields that did not fit keep their
  // defaults.
  bool read(fieldReader& r) {
    r.u8(VersionNum);
    r.u8(DisplayFormat);
    r.u8(NameLength);
    r.raw(SensorName);
    r.u8(NumSensors);
    r.u8(Reserved);
    return r.ok();
  }
};

// Each call copies up to buf.size() bytes, starting at sent_. For a 6-byte command and a 4-byte
// buffer, the first call returns 4, the second returns 2 and the third returns {0, ErrEOF}.
// setCommand resets sent_ to zero.
platform::IOResult commandBytes::Read(std::span<std::uint8_t> buf) {
  const std::size_t left = cmd_.size() - sent_;
  if (left == 0) return {0, platform::ErrEOF};
  const std::size_t n = std::min(left, buf.size());
  std::copy_n(cmd_.begin() + static_cast<std::ptrdiff_t>(sent_), n, buf.begin());
  sent_ += n;
  return {n, {}};
}

// SupportedProtocol

void SupportedProtocol::Reset() {
  setCommand(makeCmdPacket(Command::SupportedProtocolRequest));
}

platform::IOResult SupportedProtocol::Write(std::span<const std::uint8_t> data) {
  // Empty input uses nothing and reports no error, so the caller simply waits for more bytes.
  if (data.empty()) return result(0, {});
  const auto start = startOfPacket(data);
  if (!start) return result(0, start.error());
  const auto packet = data.subspan(*start);
  // When the header is not complete yet, nothing is used and no error is given; the caller offers
  // the bytes again once more arrive.
  if (packet.size() < ProtocolListOverhead) return result(0, {});
  // Byte 2 holds the number of protocol bytes. For n = 2 the frame is 2 + ProtocolListOverhead
  // bytes: the protocol bytes sit at offsets 3 and 4, and the last byte is the checksum over
  // everything before it.
  const std::size_t n = packet[2];
  const std::size_t size = n + ProtocolListOverhead;
  if (packet.size() < size) return result(0, {});
  if (checksum(packet.first(size - 1)) != packet[size - 1]) return result(0, {});
  protocols_.clear();
  for (const std::uint8_t b : packet.subspan(3, n)) {
    // A byte of 1 maps to HVMsg, and any other value maps to HVMv5.
    protocols_.push_back(b == 1 ? Protocol::HVMsg : Protocol::HVMv5);
  }
  // The count leaves out bytes that came before the start byte.
  return result(size, {});
}

// SensorInfo

void SensorInfo::Reset() {
  setCommand(makeCmdPacket(Command::SensorInformation));
}

platform::IOResult SensorInfo::Write(std::span<const std::uint8_t> data) {
  if (data.empty()) return result(0, {});
  // checkReply reports used == 0 when no complete reply is there, and its error is passed through
  // unchanged.
  const Reply reply = checkReply(data);
  if (reply.used == 0) return result(0, reply.err);

  sensorInfoRawPayload p;
  fieldReader r(reply.payload);
  // The reply's bytes still count as used when the payload does not decode, so a truncated payload
  // is dropped rather than offered again.
  if (!p.read(r)) return result(reply.used, helpers::Wrap(ErrUnexpectedEOF, "binary decode fail"));

  // Clamping to InfoNameSize means a length byte larger than the array takes the whole array
  // instead of reading past it.
  const std::size_t nameLength = std::min<std::size_t>(p.NameLength, InfoNameSize);
  sensorHeadName_.assign(p.SensorName.begin(),
                         p.SensorName.begin() + static_cast<std::ptrdiff_t>(nameLength));
  // The name is stored before this check, so a rejected count still updates the name while the
  // count, decimal points and version keep their old values.
  if (p.NumSensors < 1 || p.NumSensors > 5) {
    return result(reply.used, helpers::Errorf("Invalid num of sensors: {}", p.NumSensors));
  }
  numSensors_ = p.NumSensors;
  const auto dp = decimalPointsOf(p.DisplayFormat);
  if (!dp) return result(reply.used, dp.error());
  decimalPoints_ = *dp;
  versionNum_ = versionNumStr(p.VersionNum);
  // checkReply can report both used bytes and an error, and both are passed on.
  return result(reply.used, reply.err);
}

std::string SensorInfo::String() const {
  return fmt::format("{{name: '{}', numSensors: '{}', ver: '{}', decimalPoints: '{}'}}",
                     sensorHeadName_, numSensors_, versionNum_, decimalPoints_);
}

// MultiSensorProperty

std::string singleSensorProperty::String() const {
  // The name is the head's text, logged with the channel list: quoted.
  return fmt::format("{{sensorName: {} decimalPoints : '{}' }}", helpers::Quote(sensorName),
                     decimalPoints);
}

void MultiSensorProperty::Reset() {
  setCommand(makeCmdPacket(Command::SensorPropertyDownload));
}

platform::IOResult MultiSensorProperty::Write(std::span<const std::uint8_t> data) {
  if (data.empty()) return result(0, {});
  const RawPackets raw = getPacketsFromRawReply(data);
  // The reply must hold exactly one standard packet before the property packet, which follows in
  // raw.remaining.
  if (raw.packets.size() != 1) return result(0, ErrNotSinglePacket);
  const auto element = raw.packets.front();
  if (element.size() < 2) return result(0, ErrPacketTooShort);
  // The code is read from the element's second byte, so a packet that does not start the
  // element (bytes before its start byte) fails here.
  const std::uint8_t code = element[1];
  constexpr auto expected = Command::SensorPropertyDownload;
  if (code != static_cast<std::uint8_t>(expected)) {
    return result(
        0, helpers::Errorf("Got sensorcode code {} (0x{:02X}) expected {} (0x{:02X})",
                           sensorhead::String(static_cast<Command>(code)), code,
                           sensorhead::String(expected), static_cast<std::uint8_t>(expected)));
  }
  // When the property packet has not fully arrived, nothing is used, so the standard packet is
  // decoded again together with the later bytes.
  if (raw.remaining.size() < PropertyPacketSize) return result(0, ErrPropertyIncomplete);
  const auto property = raw.remaining.first(PropertyPacketSize);
  const std::uint8_t sum = checksum(property.first(PropertyPacketSize - 1));
  if (sum != property[PropertyPacketSize - 1]) {
    return result(0, ErrWrongChecksum(sum, property[PropertyPacketSize - 1]));
  }

  data_.clear();
  // Entry i starts at 1 + i * PropertyEntrySize and holds a length byte, ChannelNameSize name
  // bytes and a decimal-point byte. A length of zero ends the list early.
  for (std::size_t i = 0; i < MaxPropertyEntries; ++i) {
    const auto entry = property.subspan(1 + i * PropertyEntrySize, PropertyEntrySize);
    const std::uint8_t nameLength = entry[0];
    if (nameLength == 0) break;
    // A format byte that cannot be decoded gives 0 decimal points instead of failing the whole
    // list.
    const auto dp = decimalPointsOf(entry[1 + ChannelNameSize]);
    data_.push_back(
        {decodeSensorName(entry.subspan(1, ChannelNameSize), nameLength), dp ? *dp : 0});
  }
  const std::size_t used = element.size() + PropertyPacketSize;
  // Bytes left after the property packet produce ErrShortWrite, but the used count is still
  // reported so the caller can drop the decoded part.
  return result(used, raw.remaining.size() > PropertyPacketSize ? ErrShortWrite : helpers::Error{});
}

std::string MultiSensorProperty::String() const {
  return fmt::format("{{numSensors: '{}', data: '{}'}}", data_.size(), helpers::TextOf(data_));
}

std::vector<std::string> MultiSensorProperty::SensorNames() const {
  std::vector<std::string> names;
  for (const auto& d : data_) names.push_back(d.sensorName);
  return names;
}

std::vector<int> MultiSensorProperty::DecimalPoints() const {
  std::vector<int> dps;
  for (const auto& d : data_) dps.push_back(d.decimalPoints);
  return dps;
}

// GetParameters

namespace {

// The twelve floats at bytes 1-48 of a parameter packet.
sensorhead::Parameters readParameters(std::span<const std::uint8_t> packet) {
  sensorhead::Parameters p;
  // The pointer order is the wire order. Each field takes four bytes starting after byte 0, and
  // fields that do not fit in a short packet keep their default values.
  float* const fields[] = {&p.HTR, &p.H3, &p.TEMA, &p.TIMA, &p.TEMR, &p.TIMR,
                           &p.H0,  &p.H1, &p.H2,   &p.PWMH, &p.PWML, &p.Gain};
  fieldReader r(packet.subspan(1));
  for (float* f : fields) r.f32(*f);
  return p;
}

}  // namespace

void GetParameters::Reset() {
  setCommand(makeCmdPacket(Command::SensorParameterRead));
}

platform::IOResult GetParameters::Write(std::span<const std::uint8_t> data) {
  if (data.empty()) return result(0, {});
  const Reply reply = checkReply(data);
  if (reply.used == 0) return result(0, reply.err);
  // The parameter packet is looked for after the bytes of the standard reply.
  const auto rest = data.subspan(reply.used);
  const auto start = startOfPacket(rest);
  if (!start) return result(0, start.error());
  // When the packet is incomplete, nothing is used, so the standard reply is checked again on the
  // next call.
  if (rest.size() - *start < ParameterPacketSize) return result(0, ErrIncompletePacket);
  const auto packet = rest.subspan(*start, ParameterPacketSize);
  const std::uint8_t sum = checksum(packet.first(ParameterPacketSize - 1));
  if (sum != packet[ParameterPacketSize - 1]) {
    return result(0, ErrWrongChecksum(sum, packet[ParameterPacketSize - 1]));
  }
  Parameters = readParameters(packet);
  return result(reply.used + ParameterPacketSize, {});
}

std::string GetParameters::String() const {
  return "paramaters: " + Parameters.String();
}

// SetParametersRequest

void SetParametersRequest::Reset() {
  setCommand(makeCmdPacket(Command::SensorParameterWrite));
}

platform::IOResult SetParametersRequest::Write(std::span<const std::uint8_t> data) {
  if (data.empty()) return result(0, {});
  const Reply reply = checkReply(data);
  if (reply.used == 0) return result(0, reply.err);
  // The payload is ignored; only the standard reply's framing is checked.
  return result(reply.used, {});
}

// SetParameters

void SetParameters::Reset() {
  // With no parameter block the command is empty, so Read returns ErrEOF at once and Error()
  // returns ErrNoParameters.
  if (params_ == nullptr) {
    setCommand({});
    result(0, ErrNoParameters);
    return;
  }
  setCommand(makeParameterPacket(Header, *params_));
}

platform::IOResult SetParameters::Write(std::span<const std::uint8_t> data) {
  if (data.empty()) return result(0, {});
  // The head sends nothing back to this packet, so any bytes received are an error and none are
  // used.
  return result(0, ErrUnexpectedPayload);
}

std::string SetParameters::String() const {
  return params_ ? fmt::format("setting parameters: &{}", params_->String())
                 : std::string("setting parameters: <nil>");
}

// ZeroCalibrateData

void ZeroCalibrateData::Reset() {
  setCommand(makeCmdPacket(Command::ZeroCalibrate));
}

platform::IOResult ZeroCalibrateData::Write(std::span<const std::uint8_t> data) {
  if (data.empty()) return result(0, {});
  const Reply reply = checkReply(data);
  if (reply.used == 0) return result(0, reply.err);
  // The status bytes sit at payload offsets 10 and 11, the same place as in data packets.
  status1_ = reply.payload[10];
  status2_ = reply.payload[11];
  return result(reply.used, {});
}

std::string ZeroCalibrateData::String() const {
  return fmt::format("Status1:{:x} Status2:{:x}", status1_, status2_);
}

// SensorData

void SensorData::Reset() {
  setCommand(makeCmdPacket(Command::DataRequestVIReport));
}

platform::IOResult SensorData::Write(std::span<const std::uint8_t> data) {
  if (data.empty()) return result(0, {});
  const RawPackets raw = getPacketsFromRawReply(data);
  if (raw.packets.empty()) return result(0, ErrNoValidPackets);
  std::size_t used = 0;
  std::size_t dataReplies = 0;
  for (const auto element : raw.packets) {
    used += element.size();
    // last(StandardPacketSize) takes the final bytes of each element, which drops any bytes before
    // the start byte.
    if (auto err = decodePacket(element.last(StandardPacketSize), dataReplies)) {
      // The first bad packet stops the decode with nothing used, but values from earlier packets
      // are already stored in data_.
      return result(0, err);
    }
  }
  // Every DataReply is counted, including repeats for the same channel. With 3 channels and only 2
  // replies so far, nothing is used and all packets are decoded again along with the next bytes.
  if (sensors_.size() > 1 && dataReplies < sensors_.size()) return result(0, ErrDataPending);
  return result(used, raw.remaining.empty() ? helpers::Error{} : ErrShortWrite);
}

// A data packet's payload: the value in bytes 0-3 (a channel's name in bytes 4-8 with
// several channels) and the status bytes in bytes 10 and 11, whatever the code.
helpers::Error SensorData::decodePacket(std::span<const std::uint8_t> packet,
                                        std::size_t& dataReplies) {
  // The code is at byte 1, and the payload follows at byte 2 for PayloadSize bytes.
  const std::uint8_t code = packet[1];
  const auto payload = packet.subspan(2, PayloadSize);
  switch (static_cast<SensorDataReply>(code)) {
    // Report packets carry no concentration, but they still update the status bytes below.
    case SensorDataReply::SRBReport:
    case SensorDataReply::SRGReport:
    case SensorDataReply::HeaterVIReport:
      break;
    case SensorDataReply::DataReply: {
      ++dataReplies;
      const float concentration = decodeFloat32(payload.first<4>());
      // With a single channel no name is read, and the value is filed under the only listed name.
      if (sensors_.size() == 1) {
        data_[sensors_.front()] = {concentration};
      } else {
        const std::string name = decodeSensorName(payload.subspan(4, ChannelNameSize),
                                                  static_cast<int>(ChannelNameSize));
        if (std::find(sensors_.begin(), sensors_.end(), name) == sensors_.end()) {
          // Nothing in this record clears the flag, so once set it stays set for later decodes.
          missingSensor_ = true;
          return helpers::Wrap(helpers::Errorf("Sensor {} not in list", name), "updateData fail");
        }
        data_[name] = {concentration};
      }
      // The clock is injected through now_, so the timestamp marks the latest DataReply.
      timeStamp_ = now_();
      break;
    }
    default:
      return helpers::Wrap(helpers::Errorf("Invalid Reply Code 0x{:X}", code),
                           "unable to get payload interface");
  }
  // The last packet's status bytes stand for every channel.
  status1_ = payload[10];
  status2_ = payload[11];
  return {};
}

helpers::Result<float> SensorData::Concentration(std::string_view name) const {
  // data_ uses std::less<>, so find takes the string_view without building a string.
  const auto it = data_.find(name);
  if (it == data_.end()) {
    return helpers::Fail(helpers::Errorf("Unable to find the data for sensor '{}'", name));
  }
  return it->second.concentration;
}

helpers::Result<SensorStatus> SensorData::Status(std::string_view name) const {
  const auto it = std::find(sensors_.begin(), sensors_.end(), name);
  if (it == sensors_.end()) return helpers::Fail(helpers::Errorf("Sensor {} not in list", name));
  // The channel's position in sensors_ is passed as its index, together with whether the head has
  // several channels.
  return newSensorStatus(status1_, status2_, sensors_.size() > 1,
                         static_cast<int>(it - sensors_.begin()));
}

std::string SensorData::String() const {
  std::string s = fmt::format(" numSensors: {} ", sensors_.size());
  for (const auto& name : sensors_) {
    s += fmt::format("{{sensor: '{}', ", name);
    // A listed channel with no data shows the lookup error's text instead of a value.
    const auto conc = Concentration(name);
    const std::string inner = conc ? fmt::format("conc: '{}'", helpers::FormatFloat(*conc, 32))
                                   : fmt::format(" err: '{}' ", conc.error().Message());
    s += " data: {" + inner + "}}, ";
  }
  return s;
}

}  // namespace sensorhead
