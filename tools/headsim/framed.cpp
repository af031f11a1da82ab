// The framed protocol's requests, answered with the schema's generated message classes.
#include <algorithm>

#include <fmt/format.h>

#include "internal/sensor/protocol/hvmsg/proto/message.pb.h"
#include "tools/headsim/head.hpp"
#include "vorrel/helpers/saturating.hpp"
#include "vorrel/helpers/text.hpp"

namespace headsim {

namespace {

namespace pb = halvorn::sensorhead;

// A value outside the schema's enum is shown as, for example, Command(42), so the log still names
// what came.
std::string commandName(int command) {
  if (pb::Command_IsValid(command)) {
    return pb::Command_Name(static_cast<pb::Command>(command));
  }
  return fmt::format("Command({})", command);
}

void fillID(pb::ID* out, const Identity& id) {
  out->set_type(static_cast<pb::SensorType>(id.ProductType));
  out->set_serial_number(id.Serial);
}

}  // namespace

// Each early return leaves Reply empty, so nothing is sent for an undecodable payload, a head
// without the framed protocol, or a reply that fails to encode.
Exchange Head::framedExchange(const Frame& frame, const Faults& faults) {
  Exchange ex;
  pb::Message request;
  if (!request.ParseFromArray(frame.Payload.data(), static_cast<int>(frame.Payload.size()))) {
    ex.Request = received(Protocol::Framed, "undecodable",
                          fmt::format("{} payload bytes", frame.Payload.size()));
    return ex;
  }
  ex.Request = received(Protocol::Framed, commandName(request.command()));
  // The request is decoded first so the log names the command even when a legacy head ignores it.
  if (!profile_.Speaks(Protocol::Framed)) {
    ex.Request.Detail = "not answered (legacy head)";
    return ex;
  }
  // The request is cleared, so the reply to the substitute command never sees fields of the
  // original, such as its config.
  if (faults.WrongReply) {
    const pb::Command other =
        request.command() == pb::GET_SENSOR_INFORMATION ? pb::GET_DATA : pb::GET_SENSOR_INFORMATION;
    ex.Request.Detail = "answered as " + commandName(other);
    request.Clear();
    request.set_command(other);
  }

  const Identity& id = identity(faults);
  pb::Message reply;
  reply.set_command(request.command());
  // Writes the reason both to the log detail, replacing any earlier detail such as "answered as",
  // and to the reply's error; the reply still carries its command.
  auto refuse = [&](std::string reason) {
    ex.Request.Detail = reason;
    reply.mutable_error()->set_reason(std::move(reason));
  };
  // Reports a factory gain of 1 and offset of 0 for every channel, next to the user span held in
  // the profile.
  auto fillCalibration = [&] {
    auto* cal = reply.mutable_calibration_param();
    for (const Channel& c : profile_.Channels) {
      auto* ch = cal->add_channels();
      ch->set_raw_name(c.RawName);
      ch->mutable_factory()->set_gain(1);
      ch->mutable_factory()->set_offset(0);
      ch->mutable_user()->set_gain(c.UserSpan.Gain);
      ch->mutable_user()->set_offset(c.UserSpan.Offset);
    }
  };
  auto fillConfiguration = [&] {
    auto* config = reply.mutable_config();
    // fanSpeedHz_ is 0 when the profile has no fan, as the constructor sets it.
    config->set_fan_frequency(fanSpeedHz_);
    config->set_warm_up_period(static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(profile_.WarmUp).count()));
  };

  switch (request.command()) {
    case pb::GET_SENSOR_INFORMATION: {
      auto* info = reply.mutable_info();
      fillID(info->mutable_id(), id);
      info->set_display_name(id.Name);
      info->mutable_version()->set_major(id.Major);
      info->mutable_version()->set_minor(id.Minor);
      info->mutable_version()->set_build(id.Build);
      for (const Channel& c : profile_.Channels) {
        auto* ch = info->add_channels();
        ch->set_raw_name(c.RawName);
        ch->set_display_name(c.DisplayName);
        ch->set_type(static_cast<pb::ChannelType>(c.Type));
        ch->set_unit(static_cast<pb::SensorUnit>(c.Unit));
        ch->set_decimal_places(c.DecimalPlaces);
        ch->set_conversion_factor(c.ConversionFactor);
      }
      break;
    }
    case pb::GET_DATA: {
      auto* data = reply.mutable_data();
      fillID(data->mutable_id(), id);
      const StatusFlags& s = profile_.Status;
      auto* st = data->mutable_status();
      // This is the profile's base running time plus the whole seconds since the head was built.
      st->set_running_time(runningTime());
      st->set_power_up_count(s.PowerUpCount);
      st->set_resetting(s.Resetting);
      st->set_warming_up(warmingUp());
      st->set_stand_by(s.Standby);
      st->set_calibrating(s.Calibrating);
      st->set_zero_calibrating(zeroCalibrating());
      // The head reports failed if its own flag or any channel's flag is set.
      bool failed = s.Failed;
      for (const Channel& c : profile_.Channels) {
        failed = failed || c.Failed;
      }
      st->set_failed(failed);
      st->set_aging(s.Aging);
      st->set_laser_tube_failure(s.LaserTubeFailure);
      st->set_fouling(s.Fouling);
      st->set_low_temperature_alarm(s.LowTemperatureAlarm);
      st->set_high_temperature_alarm(s.HighTemperatureAlarm);
      st->set_eeprom_write_cycles(s.EepromWriteCycles);
      for (std::size_t i = 0; i < profile_.Channels.size(); ++i) {
        auto* d = data->add_data();
        d->set_raw_name(profile_.Channels[i].RawName);
        // Value is read before dataRequests_ moves on, so list sources give this request's
        // position.
        d->set_value(static_cast<float>(Value(i)));
      }
      // The counter is shared with legacy data requests, so both protocols step the same list
      // sources.
      ++dataRequests_;
      break;
    }
    case pb::GET_CONFIGURATION:
      fillConfiguration();
      break;
    case pb::SET_CONFIGURATION:
    case pb::SET_RUNTIME_CONFIGURATION:
      // Refusals are checked in this order. The reply still carries the current configuration,
      // filled below whether or not the write was taken.
      if (!request.has_config()) {
        refuse("no configuration given");
      } else if (!profile_.Fan.Present) {
        refuse("head has no fan");
      } else if (!profile_.Fan.Settable) {
        refuse("fan speed cannot be set");
      } else {
        // Both set commands are handled identically here.
        fanSpeedHz_ = request.config().fan_frequency();
        ex.Request.Detail = fmt::format("fan_frequency={}", fanSpeedHz_);
      }
      fillConfiguration();
      break;
    case pb::GET_CALIBRATION_PARAM:
      fillCalibration();
      break;
    case pb::SET_CALIBRATION_PARAM: {
      // All or nothing: a request naming a channel the head lacks changes no span.
      const auto& wanted = request.calibration_param().channels();
      auto channel = [&](const std::string& name) {
        return std::find_if(profile_.Channels.begin(), profile_.Channels.end(),
                            [&](const Channel& c) { return c.RawName == name; });
      };
      // A first pass checks every name before anything changes, so one unknown channel leaves all
      // spans as they were.
      auto unknown = std::find_if(wanted.begin(), wanted.end(), [&](const auto& ch) {
        return channel(ch.raw_name()) == profile_.Channels.end();
      });
      if (unknown != wanted.end()) {
        refuse("unknown channel " + helpers::Quote(unknown->raw_name()));
      } else {
        for (const auto& ch : wanted) {
          // Channels sent without a user span keep their span and are not logged.
          if (!ch.has_user()) {
            continue;
          }
          auto it = channel(ch.raw_name());
          it->UserSpan = SpanInfo{ch.user().gain(), ch.user().offset()};
          ex.Request.Detail +=
              fmt::format("{}{} gain={} offset={}", ex.Request.Detail.empty() ? "" : ", ",
                          it->RawName, helpers::FormatFloat(ch.user().gain(), 32),
                          helpers::FormatFloat(ch.user().offset(), 32));
        }
        // Keeps the legacy parameter gain equal to the first channel's user gain, the reverse of
        // what setParameters does.
        profile_.Params.Gain = profile_.Channels.front().UserSpan.Gain;
      }
      fillCalibration();
      break;
    }
    case pb::ZERO_CALIBRATE:
      // The saturating add keeps a very long zero-calibration time from overflowing; the reply
      // carries only the command.
      zeroCalibrationEnd_ = helpers::SaturatingAdd(clock_.Steady(), profile_.ZeroCalibration);
      break;
    default:
      // The reply keeps the command number and carries the error reason.
      refuse("unsupported command " + commandName(request.command()));
      break;
  }

  std::string payload;
  if (!reply.SerializeToString(&payload)) {
    ex.Request.Detail = "reply could not be encoded";
    return ex;
  }
  // Replies carry the head's delimiter and address 0; the two CRC faults map onto the matching
  // FrameDamage fields.
  ex.Reply =
      MarshalFrame(kReplyStart, 0,
                   std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()),
                   FrameDamage{faults.BadHeaderCrc, faults.BadCrc});
  return ex;
}

}  // namespace headsim
