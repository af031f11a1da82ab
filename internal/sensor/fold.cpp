// Folding the drivers' head information into the manager's channel table.

#include <google/protobuf/text_format.h>

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "internal/sensor/sensor.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace sensor {

namespace pb = halvorn::sensorhead;

namespace {

// The ID on one line in the Protocol Buffers text form: type: KVX serial_number: "x".
std::string idText(const pb::ID& id) {
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  std::string text;
  printer.PrintToString(id, &text);
  // Single-line mode can leave a trailing space, which is trimmed so the log line ends on the
  // text.
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

// The value name of a head type; its number for one outside the schema.
std::string productTypeName(pb::SensorType t) {
  // SensorType_Name gives an empty name for a number the schema does not define, so that case
  // falls back to the number.
  const std::string& name = pb::SensorType_Name(t);
  return name.empty() ? std::to_string(static_cast<int>(t)) : name;
}

// Any value not listed maps to Unknown.
tpsensor::SensorType channelType(pb::ChannelType t) {
  switch (t) {
    case pb::GAS:
      return tpsensor::SensorType::Gas;
    case pb::PM:
      return tpsensor::SensorType::PM;
    default:
      return tpsensor::SensorType::Unknown;
  }
}

// Any unit not listed maps to Unknown.
tpsensor::SensorUnit channelUnit(pb::SensorUnit u) {
  switch (u) {
    case pb::MG_M3:
      return tpsensor::SensorUnit::MgPerM3;
    case pb::PPM:
      return tpsensor::SensorUnit::Ppm;
    default:
      return tpsensor::SensorUnit::Unknown;
  }
}

sensorhead::SensorStatus statusOf(const pb::SensorStatus& s) {
  return sensorhead::SensorStatus{.IsSensorFailed = s.failed(),
                                  .IsSensorAging = s.aging(),
                                  .IsWarmingUp = s.warming_up(),
                                  .IsZeroCalibration = s.zero_calibrating(),
                                  .IsCalibration = s.calibrating(),
                                  .IsStandby = s.stand_by()};
}

}  // namespace

std::string sensorInformation::String() const {
  // The head's texts are quoted: a control byte in them cannot forge a line of the log. The
  // version is written here from the head's numbers.
  std::string out =
      fmt::format("Sensor information:\n\tproduct:{}\n\ts/n:{}\n\tname:{}\n\tversion:{}\n",
                  helpers::Quote(productType), helpers::Quote(serialNumber),
                  helpers::Quote(headName), fwVersion);
  if (fan.InfoKnown) {
    if (!fan.HasFan) {
      out += "No Fan";
    } else {
      out += fmt::format("Fan {}Hz", fan.SpeedHz);
      if (!fan.CanSetFanSpeed) out += " (fixed-Value)";
    }
    out += '\n';
  }
  for (const auto& [name, ch] : channels) {
    // The doubled braces are literal braces in fmt, so they wrap the status text.
    out += fmt::format("\tchannel {}: concentration:{}, decimalPoints:{}, status:{{{}}}\n",
                       helpers::Quote(name), helpers::FormatFloat(ch.concentration, 32),
                       ch.decimalPoints, ch.status.String());
  }
  return out;
}

Sensor::foldResult Sensor::updateHVMv5(const hvmv5::SensorHeadInfo& in, bool withTableText,
                                       std::vector<logLine>& lines) {
  foldResult out;
  // The lock is held for the whole fold, so readers of info_ never see a table that is half built.
  std::unique_lock lock(infoLock_);
  isLegacy_ = true;
  info_.supportedProtocols = in.SupportedProtocols;
  // When the head lists HVMsg, nothing else from this reply is folded: info_ keeps its old table
  // apart from the protocol list.
  if (std::find(in.SupportedProtocols.begin(), in.SupportedProtocols.end(),
                sensorhead::Protocol::HVMsg) != in.SupportedProtocols.end()) {
    // The head speaks the framed protocol: the caller switches drivers.
    isLegacy_ = false;
    out.switchToFramed = true;
    return out;
  }
  // Only a change of product type counts as a new head here; the serial and name are not compared.
  if (in.ProductType != info_.productType) {
    lines.push_back({dbg::Severity::Info,
                     helpers::NewString("New sensor detected:", helpers::Quote(in.ProductType),
                                        "v" + in.Version)});
    out.changed = true;
  }

  const helpers::Time before = info_.concUpdateTime;
  const std::size_t channelsBefore = info_.channels.size();
  sensorInformation next;
  next.productType = in.ProductType;
  next.fwVersion = in.Version;
  next.concUpdateTime = in.ConcUpdateTime;
  next.infoUpdateTime = in.InfoUpdateTime;
  // The protocol list stored above is moved into the new table, because info_ is replaced as a
  // whole below.
  next.supportedProtocols = std::move(info_.supportedProtocols);
  // Without parameters, every channel gets a gain of 0.
  const float gain = in.Parameters ? in.Parameters->Gain : 0;
  for (const auto& [name, ch] : in.Channels) {
    channelData d;
    d.concentration = ch.Concentration;
    d.decimalPoints = ch.DecimalPoints;
    d.status = ch.Status;
    d.UserSpanInfo = tpsensor::SpanInfo{.Gain = gain, .Offset = 0};
    next.channels.emplace(name, std::move(d));
  }
  // The table is rebuilt from each reply. Channels the head no longer sends disappear, and the
  // serial, head name and fan info return to their defaults.
  info_ = std::move(next);
  // The driver's stamp moves only when a concentration arrives: a stamp other than the one
  // the table had is a new reading, also after the wall clock was set back.
  out.newConcentration = !helpers::IsZero(in.ConcUpdateTime) && in.ConcUpdateTime != before;
  if (out.newConcentration) {
    concSeen_ = clock_.Steady();
  } else if (helpers::IsZero(in.ConcUpdateTime)) {
    concSeen_.reset();
  }
  // Text is built only when asked for, and only when the head changed or the number of channels
  // moved.
  if (withTableText && (out.changed || info_.channels.size() != channelsBefore)) {
    out.tableText = info_.String();
  }
  return out;
}

Sensor::foldResult Sensor::updateHVMSG(const hvmsg::SensorHeadInfo& in, bool withTableText,
                                       std::vector<logLine>& lines) {
  foldResult out;
  std::unique_lock lock(infoLock_);
  isLegacy_ = false;
  // Without an ID only the type and serial are cleared; the channels and the rest of the table
  // stay. The warning appears once, since the next such reply finds both fields already empty.
  if (!in.Head || !in.Head->has_id()) {
    const bool known = !info_.productType.empty() || !info_.serialNumber.empty();
    info_.productType.clear();
    info_.serialNumber.clear();
    if (known) {
      lines.push_back(
          {dbg::Severity::Warning, "HVMsg received with no ID. Assuming head changed!"});
      out.changed = true;
    }
    return out;
  }

  const pb::SensorInfo& head = *in.Head;
  const pb::ID& id = head.id();
  std::string serial(helpers::TrimSpace(id.serial_number()));
  // The KVX default serial is handled as no serial at all, so any two heads that carry it compare
  // as having the same serial.
  const bool defaultSerial = serial == kDefaultKVXSerial;
  if (defaultSerial) {
    serial.clear();
  }
  std::string productType = productTypeName(id.type());
  const std::size_t channelsBefore = info_.channels.size();
  // A change of type or serial resets the whole table and concSeen_. This empties the channels so
  // they are rebuilt from this reply below.
  if (productType != info_.productType || serial != info_.serialNumber) {
    lines.push_back({dbg::Severity::Info, helpers::NewString("New sensor detected:", idText(id))});
    if (defaultSerial) {
      lines.push_back({dbg::Severity::Warning,
                       helpers::NewString(kDefaultKVXSerial,
                                          "is the KVX default (KVX has not had its SerialNum "
                                          "programmed). Hence this SerialNum is IGNORED")});
    }
    info_ = sensorInformation{};
    concSeen_.reset();
    out.changed = true;
  }

  info_.productType = std::move(productType);
  info_.serialNumber = std::move(serial);
  info_.headName = head.display_name();
  info_.fwVersion = head.has_version() ? fmt::format("v{}.{}.{}", head.version().major(),
                                                     head.version().minor(), head.version().build())
                                       : std::string();
  info_.fan = in.FanInfo;
  // Both stamps and concSeen_ move only on a nonzero concentration stamp that differs from the
  // table's.
  if (!helpers::IsZero(in.ConcUpdateTime) && in.ConcUpdateTime != info_.concUpdateTime) {
    out.newConcentration = true;
    info_.concUpdateTime = in.ConcUpdateTime;
    info_.infoUpdateTime = in.InfoUpdateTime;
    concSeen_ = clock_.Steady();
  }

  // Channels are read only while the table has none, that is, on first contact or after a reset.
  // Later replies cannot add or change channels, and an empty channel list is retried on the next
  // reply.
  if (info_.channels.empty()) {
    for (const pb::ChannelInfo& ci : head.channels()) {
      if (ci.raw_name().empty()) {
        lines.push_back({dbg::Severity::Error, "HVMsg Info channel received with no channel name"});
        continue;
      }
      channelData d;
      d.decimalPoints = ci.decimal_places();
      d.chDisplayName = ci.display_name();
      d.chType = channelType(ci.type());
      d.chUnit = channelUnit(ci.unit());
      d.chConvFactor = ci.conversion_factor();
      info_.channels.insert_or_assign(ci.raw_name(), std::move(d));
    }
  }

  if (!info_.channels.empty()) {
    // Calibration only sets the user span of known channels; a channel without user data keeps its
    // earlier span.
    if (in.Calibration) {
      for (const pb::ChannelCalibration& cc : in.Calibration->channels()) {
        if (cc.raw_name().empty()) {
          lines.push_back(
              {dbg::Severity::Error, "HVMsg Calibration channel received with no channel name"});
          continue;
        }
        const auto it = info_.channels.find(cc.raw_name());
        if (it == info_.channels.end()) {
          lines.push_back({dbg::Severity::Error,
                           helpers::NewString("HVMsg Calibration received with an unknown channel:",
                                              helpers::Quote(cc.raw_name()))});
          continue;
        }
        if (cc.has_user()) {
          it->second.UserSpanInfo =
              tpsensor::SpanInfo{.Gain = cc.user().gain(), .Offset = cc.user().offset()};
        }
      }
    }
    if (!in.Status) {
      // A new stamp has already moved the table's stamps and concSeen_, yet without a status the
      // caller is told there is no new concentration.
      out.newConcentration = false;
    } else {
      info_.infoUpdateTime = in.ConcUpdateTime;
      const sensorhead::SensorStatus status = statusOf(*in.Status);
      for (auto& [name, ch] : info_.channels) {
        // One status applies to every channel, and a channel missing from Values keeps its last
        // concentration.
        ch.status = status;
        if (const auto v = in.Values.find(name); v != in.Values.end()) {
          ch.concentration = v->second;
        }
      }
    }
  }
  if (withTableText && (out.changed || info_.channels.size() != channelsBefore)) {
    out.tableText = info_.String();
  }
  return out;
}

}  // namespace sensor
