// The exchanges of the legacy head driver: one handler per command, each holding a new
// record of that command and folding its decoded reply into the head information.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/debug/dbg/logger.hpp"
#include "internal/sensor/protocol/hvmv5/hvmv5.hpp"
#include "internal/vorrel/protocols/sensorhead/records.hpp"
#include "vorrel/helpers/text.hpp"

namespace hvmv5 {

// Debug lines gathered while the driver's lock is held, written once it is released.
class debugLines {
 public:
  template <typename... Args>
  void Conditional(std::string_view letters, const Args&... args) {
    lines_.push_back({std::string(letters), helpers::NewString(args...)});
  }
  void WriteTo(dbg::Logger& logger) const {
    for (const auto& l : lines_) logger.Conditional(l.letters, l.text);
  }

 private:
  struct line {
    std::string letters;
    std::string text;
  };
  std::vector<line> lines_;
};

// What updateData may use besides the head information.
struct updateContext {
  std::vector<std::string>& channelOrder;  // the channel names in the head's order
  debugLines& log;
  helpers::Time now;
};

// One exchange with the head.
class commandHandler {
 public:
  virtual ~commandHandler() = default;
  virtual sensorheadCommandEncodeDecoder& getCommandEncodeDecoder() = 0;
  // Folds the decoded reply into info; true when that changed the information.
  virtual bool updateData(SensorHeadInfo& info, updateContext& ctx) = 0;
};

// A record of the sensorhead package seen through the driver's interface.
template <typename R>
class encodeDecoderOf final : public sensorheadCommandEncodeDecoder {
 public:
  template <typename... Args>
  explicit encodeDecoderOf(Args&&... args) : rec(std::forward<Args>(args)...) {}

  std::span<const std::uint8_t> Bytes() const override { return rec.Bytes(); }
  platform::IOResult Read(std::span<std::uint8_t> buf) override { return rec.Read(buf); }
  void Reset() override { rec.Reset(); }
  std::string String() const override { return rec.String(); }
  platform::IOResult Write(std::span<const std::uint8_t> data) override { return rec.Write(data); }

  R rec;
};

template <typename R>
class recordHandler : public commandHandler {
 public:
  template <typename... Args>
  explicit recordHandler(Args&&... args) : record_(std::forward<Args>(args)...) {}
  sensorheadCommandEncodeDecoder& getCommandEncodeDecoder() override { return record_; }
  const R& record() const { return record_.rec; }

 private:
  encodeDecoderOf<R> record_;
};

// 0xE1: the protocols the head speaks.
class protocolDiscoveryCmdHandle final : public recordHandler<sensorhead::SupportedProtocol> {
 public:
  bool updateData(SensorHeadInfo& info, updateContext& ctx) override;
};

// 0xFB: the head's identity. A head that differs from the known one (or has no channels
// yet) starts a new channel table.
class sensorInfoCmdHandle final : public recordHandler<sensorhead::SensorInfo> {
 public:
  bool updateData(SensorHeadInfo& info, updateContext& ctx) override;
};

// 0xF9: the channels of a head with several.
class channelInfoCmdHandle final : public recordHandler<sensorhead::MultiSensorProperty> {
 public:
  bool updateData(SensorHeadInfo& info, updateContext& ctx) override;
};

// 0x18: the parameter block, whose gain is every channel's span.
class getParametersCmdHandle final : public recordHandler<sensorhead::GetParameters> {
 public:
  bool updateData(SensorHeadInfo& info, updateContext& ctx) override;
};

// 0x19: announces the parameter write.
class setParametersRequestCmdHandle final : public recordHandler<sensorhead::SetParametersRequest> {
 public:
  bool updateData(SensorHeadInfo&, updateContext&) override { return true; }
};

// The set-parameter packet. It sends its own copy of the block, taken when the exchange
// was chosen, so that the record never shares the block with the UI thread.
class setParametersCmdHandle final : public commandHandler {
 public:
  explicit setParametersCmdHandle(std::optional<sensorhead::Parameters> params)
      : params_(std::move(params)), record_(params_ ? &*params_ : nullptr) {}
  setParametersCmdHandle(const setParametersCmdHandle&) = delete;
  setParametersCmdHandle& operator=(const setParametersCmdHandle&) = delete;

  sensorheadCommandEncodeDecoder& getCommandEncodeDecoder() override { return record_; }
  bool updateData(SensorHeadInfo&, updateContext&) override { return true; }

 private:
  std::optional<sensorhead::Parameters> params_;
  encodeDecoderOf<sensorhead::SetParameters> record_;
};

// 0x12: starts a zero calibration.
class zeroCalibrateCmdHandle final : public recordHandler<sensorhead::ZeroCalibrateData> {
 public:
  bool updateData(SensorHeadInfo& info, updateContext& ctx) override;
};

// 0x1A: the measurements of the listed channels.
class dataCmdHandle final : public recordHandler<sensorhead::SensorData> {
 public:
  dataCmdHandle(std::vector<std::string> channels, sensorhead::SensorData::TimeFunc now)
      : recordHandler(std::move(channels), std::move(now)) {}
  bool updateData(SensorHeadInfo& info, updateContext& ctx) override;
};

}  // namespace hvmv5
