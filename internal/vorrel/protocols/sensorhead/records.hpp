// One encoder/decoder record per command of the legacy sensor-head protocol. A record
// serves one exchange:
//   Reset  builds the command bytes;
//   Read   streams them out (the count copied; 0 and platform::ErrEOF once all are read);
//   Bytes  the command bytes not yet read;
//   Write  decodes the bytes received so far and returns {bytes used, error}: used bytes are
//          dropped by the caller, the rest is offered again with what arrives next;
//   String a debug text of the decoded values;
//   Error  the error of the last decode.
// Every length and count taken from the head is checked against the bytes received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/byteStream.hpp"
#include "internal/vorrel/protocols/sensorhead/sensorStatus.hpp"
#include "internal/vorrel/protocols/sensorhead/sensorhead.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace sensorhead {

// The command bytes and last error every record has.
class commandBytes {
 public:
  std::span<const std::uint8_t> Bytes() const {
    return std::span<const std::uint8_t>(cmd_).subspan(sent_);
  }
  platform::IOResult Read(std::span<std::uint8_t> buf);
  helpers::Error Error() const { return err_; }

 protected:
  void setCommand(std::vector<std::uint8_t> bytes) {
    cmd_ = std::move(bytes);
    sent_ = 0;
  }
  // Records the decode's outcome and returns it.
  platform::IOResult result(std::size_t used, helpers::Error err) {
    err_ = err;
    return {used, std::move(err)};
  }

 private:
  std::vector<std::uint8_t> cmd_;
  std::size_t sent_ = 0;
  helpers::Error err_;
};

// SupportedProtocolRequest (0xE1): the protocols the head speaks. A list with a wrong
// checksum is not used and not reported; its bytes wait (the exchange times out).
class SupportedProtocol : public commandBytes {
 public:
  void Reset();
  platform::IOResult Write(std::span<const std::uint8_t> data);
  std::string String() const { return "match the interface"; }
  const std::vector<Protocol>& Protocols() const { return protocols_; }

 private:
  std::vector<Protocol> protocols_;
};

// SensorInformation (0xFB): the head's identity.
class SensorInfo : public commandBytes {
 public:
  void Reset();
  platform::IOResult Write(std::span<const std::uint8_t> data);
  // "{name: '<name>', numSensors: '<n>', ver: '<version>', decimalPoints: '<d>'}"
  std::string String() const;

  std::uint8_t NumOfSensors() const { return numSensors_; }
  const std::string& SensorHeadName() const { return sensorHeadName_; }
  const std::string& VersionNum() const { return versionNum_; }
  int DecimalPoints() const { return decimalPoints_; }

 private:
  std::string versionNum_;
  int decimalPoints_ = 0;
  std::string sensorHeadName_;  // the name bytes as sent, blanks kept
  std::uint8_t numSensors_ = 0;
};

struct singleSensorProperty {
  std::string sensorName;
  int decimalPoints = 0;

  // "{sensorName: '<name>' decimalPoints : '<d>' }"
  std::string String() const;
};

// SensorPropertyDownload (0xF9): the channel list of a head with several channels, sent as
// a standard packet with the code 0xF9 followed by the 37-byte property packet.
class MultiSensorProperty : public commandBytes {
 public:
  void Reset();
  platform::IOResult Write(std::span<const std::uint8_t> data);
  // "{numSensors: '<n>', data: '[{sensorName: ...} {sensorName: ...}]'}"
  std::string String() const;

  // In packet order.
  std::vector<std::string> SensorNames() const;
  std::vector<int> DecimalPoints() const;

 private:
  std::vector<singleSensorProperty> data_;
};

// SensorParameterRead (0x18): a standard packet (payload ignored), then the 50-byte
// parameter packet.
class GetParameters : public commandBytes {
 public:
  void Reset();
  platform::IOResult Write(std::span<const std::uint8_t> data);
  // "paramaters: {...}"
  std::string String() const;

  sensorhead::Parameters Parameters;
};

// SensorParameterWrite (0x19): announces a parameter write; one standard packet back.
class SetParametersRequest : public commandBytes {
 public:
  void Reset();
  platform::IOResult Write(std::span<const std::uint8_t> data);
  std::string String() const { return "set parameters request"; }
};

// The 50-byte set-parameter packet; the head answers it with nothing.
class SetParameters : public commandBytes {
 public:
  // The block to send; it must outlive the record. None: Reset builds no bytes and sets
  // ErrNoParameters.
  explicit SetParameters(const sensorhead::Parameters* params = nullptr) : params_(params) {}
  void Reset();
  platform::IOResult Write(std::span<const std::uint8_t> data);
  // "setting parameters: &{...}", or "setting parameters: <nil>" without a block.
  std::string String() const;

 private:
  const sensorhead::Parameters* params_;
};

// ZeroCalibrate (0x12): the reply's status bytes.
class ZeroCalibrateData : public commandBytes {
 public:
  void Reset();
  platform::IOResult Write(std::span<const std::uint8_t> data);
  // "Status1:<hex> Status2:<hex>"
  std::string String() const;

  std::uint8_t Status1() const { return status1_; }
  std::uint8_t Status2() const { return status2_; }

 private:
  std::uint8_t status1_ = 0;
  std::uint8_t status2_ = 0;
};

struct singleSensorData {
  float concentration = 0;
};

// DataRequestVIReport (0x1A): one or more standard data packets, covering the given
// channels. With several channels the decode waits until a DataReply has come for each.
class SensorData : public commandBytes {
 public:
  using TimeFunc = std::function<helpers::Time()>;

  explicit SensorData(std::vector<std::string> sensors, TimeFunc now = CurrentTimeInUtc)
      : sensors_(std::move(sensors)), now_(std::move(now)) {}

  void Reset();
  platform::IOResult Write(std::span<const std::uint8_t> data);
  // " numSensors: <n> " then per listed channel
  // "{sensor: '<name>',  data: {conc: '<value>'}}, " (or " err: '<error>' " for the data).
  std::string String() const;

  // Error "Unable to find the data for sensor '<name>'" when the reply had none.
  helpers::Result<float> Concentration(std::string_view name) const;
  // Error "Sensor <name> not in list" for a name that is not listed.
  helpers::Result<SensorStatus> Status(std::string_view name) const;

  const std::vector<std::string>& Sensors() const { return sensors_; }
  std::uint8_t Status1() const { return status1_; }
  std::uint8_t Status2() const { return status2_; }
  helpers::Time TimeStamp() const { return timeStamp_; }
  bool ReceivedDataFromUnknownSensor() const { return missingSensor_; }

 private:
  helpers::Error decodePacket(std::span<const std::uint8_t> packet, std::size_t& dataReplies);

  std::vector<std::string> sensors_;
  std::map<std::string, singleSensorData, std::less<>> data_;
  std::uint8_t status1_ = 0;
  std::uint8_t status2_ = 0;
  helpers::Time timeStamp_{};
  TimeFunc now_;
  bool missingSensor_ = false;
};

}  // namespace sensorhead
