/*
 * Turns each decoded reply of the legacy head into changes of SensorHeadInfo and of the shared
 * channel order, and reports through its return value whether the exchange is complete.
 * SensorHead::ProcessResponse calls exactly one of these per decoded reply while holding its lock
 * and ends the pending exchange only on true. A false return leaves the request outstanding until
 * the response timeout. The reply sequence the driver runs decides which channels exist for the
 * later handlers: identity, then channel info, then parameters, then data.
 */
#include "internal/sensor/protocol/hvmv5/handlers.hpp"

#include <algorithm>

namespace hvmv5 {

namespace {

ChannelData channelWith(int decimalPoints) {
  ChannelData ch;
  ch.DecimalPoints = decimalPoints;
  return ch;
}

}  // namespace

bool protocolDiscoveryCmdHandle::updateData(SensorHeadInfo& info, updateContext&) {
  info.SupportedProtocols = record().Protocols();
  return true;
}

// An unchanged identity (same name, channel count already filled) returns false, so a
// re-identification that matches leaves the exchange pending until the response timeout instead of
// resetting the channels.
bool sensorInfoCmdHandle::updateData(SensorHeadInfo& info, updateContext& ctx) {
  const auto& rec = record();
  const std::string& name = rec.SensorHeadName();
  const int numSensors = rec.NumOfSensors();
  if (!info.Channels.empty() && static_cast<int>(info.Channels.size()) == numSensors &&
      info.ProductType == name) {
    return false;
  }
  info.ProductType = name;
  info.Version = rec.VersionNum();
  info.DecimalPoints = rec.DecimalPoints();
  info.NumChannels = numSensors;
  info.Channels.clear();
  ctx.channelOrder.clear();
  // A head with several channels leaves Channels empty here, which makes the driver send the
  // channel-info command next.
  if (numSensors == 1) {
    // A one-channel head's channel is named after the head.
    info.Channels[name] = channelWith(rec.DecimalPoints());
    ctx.channelOrder.push_back(name);
  }
  return true;
}

bool channelInfoCmdHandle::updateData(SensorHeadInfo& info, updateContext& ctx) {
  const auto& rec = record();
  ctx.log.Conditional("cC", "Received channel info:", rec.String());
  const std::vector<std::string> names = rec.SensorNames();
  const std::vector<int> decimals = rec.DecimalPoints();
  // An empty name list still counts as complete but adds no channels, so the driver asks again on
  // the next regular exchange.
  if (names.empty()) return true;
  info.DecimalPoints = decimals.front();
  // Only the first NumChannels names are used, and a negative count is treated as zero. For
  // example, NumChannels 2 with the names NO2, O3 and CO keeps only NO2 and O3.
  const std::size_t count =
      std::min(names.size(), static_cast<std::size_t>(std::max(info.NumChannels, 0)));
  for (std::size_t i = 0; i < count; ++i) {
    info.Channels[names[i]] = channelWith(decimals[i]);
    if (std::find(ctx.channelOrder.begin(), ctx.channelOrder.end(), names[i]) ==
        ctx.channelOrder.end()) {
      ctx.channelOrder.push_back(names[i]);
    }
  }
  return true;
}

bool getParametersCmdHandle::updateData(SensorHeadInfo& info, updateContext& ctx) {
  const sensorhead::Parameters& params = record().Parameters;
  // The head has one gain, so every known channel gets the same span.
  for (auto& [name, ch] : info.Channels) {
    ch.Span = params.Gain;
    ctx.log.Conditional("f", "read span value: ", params.Gain);
  }
  info.Parameters = params;
  ctx.log.Conditional("f", "info params:", params);
  // The block is stored even with no channels, but the exchange stays pending.
  if (info.Channels.empty()) return false;
  info.InfoUpdateTime = ctx.now;
  return true;
}

bool zeroCalibrateCmdHandle::updateData(SensorHeadInfo& info, updateContext& ctx) {
  const auto& rec = record();
  ctx.log.Conditional("z", "Zero calibrate data:", rec.String());
  const bool zeroCalibrating = (rec.Status2() & 0x04) != 0;
  // With no channels, nothing is flagged and false keeps the exchange pending until the timeout.
  for (auto& [name, ch] : info.Channels) ch.Status.IsZeroCalibration = zeroCalibrating;
  return !info.Channels.empty();
}

bool dataCmdHandle::updateData(SensorHeadInfo& info, updateContext& ctx) {
  const auto& rec = record();
  bool concentration = false;
  bool anything = false;  // a concentration or a status report
  // Each channel is looked up by name in the reply. A status-only reply still completes the
  // exchange but leaves ConcUpdateTime as it was.
  for (auto& [name, ch] : info.Channels) {
    if (const auto conc = rec.Concentration(name)) {
      ch.Concentration = *conc;
      concentration = true;
      anything = true;
    }
    if (const auto status = rec.Status(name)) {
      ch.Status = *status;
      anything = true;
    }
  }
  if (concentration) info.ConcUpdateTime = ctx.now;
  if (!anything) return false;
  // Any successful data reply clears the head-level error.
  info.Err = {};
  return true;
}

}  // namespace hvmv5
