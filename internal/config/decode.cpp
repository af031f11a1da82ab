#include "internal/config/decode.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <type_traits>
#include <vector>

#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/strings.hpp"

namespace config {

helpers::Result<Json> ParseFirstValue(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return helpers::Fail(helpers::Error::New("EOF"));
  }
  std::istringstream in{std::string(text)};
  Json doc;
  try {
    in >> doc;
  } catch (const Json::exception& e) {
    std::string_view what = e.what();
    // "[json.exception.parse_error.101] parse error at ..." → "parse error at ..."
    if (const auto close = what.find("] "); what.starts_with("[json.") && close != what.npos) {
      what.remove_prefix(close + 2);
    }
    return helpers::Fail(helpers::Error::New(std::string(what)));
  }
  return doc;
}

namespace {

// Where the decoder is, for the texts of wrong-kind errors:
// "json: cannot unmarshal string into Go struct field sensorConfig.Sensor.RetryCount of type uint".
struct Context {
  std::vector<std::string_view> fields;
  std::string_view structName;
  helpers::Error firstTypeError;

  void typeError(std::string_view value, std::string_view type) {
    if (firstTypeError) {
      return;
    }
    std::string path;
    for (std::string_view f : fields) {
      if (!path.empty()) {
        path += '.';
      }
      path += f;
    }
    firstTypeError = helpers::Error::New("json: cannot unmarshal " + std::string(value) +
                                         " into Go struct field " + std::string(structName) + "." +
                                         path + " of type " + std::string(type));
  }
};

// The kind of a JSON value as the errors name it.
std::string kindOf(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::object:
      return "object";
    case Json::value_t::array:
      return "array";
    case Json::value_t::null:
      return "null";
    default:
      return "number";
  }
}

// A record's fields, each decoding one JSON value into its member; a decode returns a
// stopping error (wrong-kind errors are kept in the context).
template <typename R>
struct Field {
  std::string_view name;
  std::function<helpers::Error(R&, const Json&, Context&)> decode;
};

template <typename R>
struct Record {
  std::string_view typeName;
  std::vector<Field<R>> fields;
};

template <typename R>
const Field<R>* findField(const Record<R>& record, std::string_view key) {
  for (const Field<R>& f : record.fields) {
    if (f.name == key) {
      return &f;
    }
  }
  for (const Field<R>& f : record.fields) {
    if (helpers::EqualFold(f.name, key)) {
      return &f;
    }
  }
  return nullptr;
}

template <typename R>
helpers::Error decodeRecord(const Record<R>& record, R& target, const Json& value, Context& ctx) {
  if (value.is_null()) {
    return {};
  }
  if (!value.is_object()) {
    ctx.typeError(kindOf(value), record.typeName);
    return {};
  }
  const std::string_view outer = ctx.structName;
  for (const auto& [key, item] : value.items()) {
    const Field<R>* field = findField(record, key);
    if (field == nullptr) {
      continue;
    }
    ctx.structName = record.typeName;
    ctx.fields.push_back(field->name);
    helpers::Error stop = field->decode(target, item, ctx);
    ctx.fields.pop_back();
    ctx.structName = outer;
    if (stop) {
      return stop;
    }
  }
  return {};
}

// --- Plain kinds ----------------------------------------------------------------------

template <typename T>
struct Kind;

template <>
struct Kind<std::string> {
  static constexpr std::string_view name = "string";
  static helpers::Error decode(std::string& t, const Json& v, Context& ctx) {
    if (v.is_string()) {
      // Paths and names from here reach C calls, which would cut the text at a NUL byte.
      const auto& s = v.get_ref<const std::string&>();
      if (helpers::HoldsNul(s)) {
        ctx.typeError("string holding a NUL byte", name);
      } else {
        t = s;
      }
    } else if (!v.is_null()) {
      ctx.typeError(kindOf(v), name);
    }
    return {};
  }
};

template <>
struct Kind<bool> {
  static constexpr std::string_view name = "bool";
  static helpers::Error decode(bool& t, const Json& v, Context& ctx) {
    if (v.is_boolean()) {
      t = v.get<bool>();
    } else if (!v.is_null()) {
      ctx.typeError(kindOf(v), name);
    }
    return {};
  }
};

// Whole numbers: a fraction, or a value outside the type's range, is of the wrong kind.
template <typename I>
helpers::Error decodeInteger(I& t, const Json& v, Context& ctx, std::string_view name) {
  if (v.is_null()) {
    return {};
  }
  if (!v.is_number()) {
    ctx.typeError(kindOf(v), name);
    return {};
  }
  const auto wrong = [&] { ctx.typeError("number " + v.dump(), name); };
  if (v.is_number_float()) {
    wrong();
  } else if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
      wrong();
    } else {
      t = static_cast<I>(u);
    }
  } else {
    const auto s = v.get<std::int64_t>();
    if (s < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
        (s > 0 && static_cast<std::uint64_t>(s) > std::numeric_limits<I>::max())) {
      wrong();
    } else {
      t = static_cast<I>(s);
    }
  }
  return {};
}

template <>
struct Kind<int> {
  static constexpr std::string_view name = "int";
  static helpers::Error decode(int& t, const Json& v, Context& ctx) {
    return decodeInteger(t, v, ctx, name);
  }
};

template <>
struct Kind<unsigned> {
  static constexpr std::string_view name = "uint";
  static helpers::Error decode(unsigned& t, const Json& v, Context& ctx) {
    return decodeInteger(t, v, ctx, name);
  }
};

template <>
struct Kind<float> {
  static constexpr std::string_view name = "float32";
  static helpers::Error decode(float& t, const Json& v, Context& ctx) {
    if (v.is_null()) {
      return {};
    }
    if (!v.is_number()) {
      ctx.typeError(kindOf(v), name);
      return {};
    }
    const double d = v.get<double>();
    if (std::abs(d) > std::numeric_limits<float>::max()) {
      ctx.typeError("number " + v.dump(), name);
      return {};
    }
    t = static_cast<float>(d);
    return {};
  }
};

template <>
struct Kind<tpconfig::Duration> {
  static helpers::Error decode(tpconfig::Duration& t, const Json& v, Context&) {
    auto d = DurationFromJSON(v);
    if (!d) {
      if (v.is_string()) {
        t = tpconfig::Duration{0};
      }
      return d.error();
    }
    t = *d;
    return {};
  }
};

template <>
struct Kind<logging::LogLevel> {
  static helpers::Error decode(logging::LogLevel& t, const Json& v, Context&) {
    auto level = logging::LevelFromJSON(v);
    if (!level) {
      return level.error();
    }
    t = *level;
    return {};
  }
};

// --- Records --------------------------------------------------------------------------

template <typename R>
const Record<R>& recordOf();

template <typename T>
helpers::Error decodeValue(T& target, const Json& v, Context& ctx) {
  if constexpr (requires { Kind<T>::decode; }) {
    return Kind<T>::decode(target, v, ctx);
  } else if constexpr (std::is_same_v<T, std::vector<tpconfig::PWMSeqData>>) {
    if (v.is_null()) {
      target.clear();
      return {};
    }
    if (!v.is_array()) {
      ctx.typeError(kindOf(v), "[]tpconfig.PWMSeqData");
      return {};
    }
    target.clear();
    for (const Json& item : v) {
      target.emplace_back();
      if (auto stop = decodeRecord(recordOf<tpconfig::PWMSeqData>(), target.back(), item, ctx)) {
        return stop;
      }
    }
    return {};
  } else {
    return decodeRecord(recordOf<T>(), target, v, ctx);
  }
}

template <typename R, typename T>
Field<R> field(std::string_view name, T R::*member) {
  return Field<R>{
      name, [member](R& r, const Json& v, Context& ctx) { return decodeValue(r.*member, v, ctx); }};
}

#define KESTLE_FIELD(R, name) field(#name, &R::name)

template <>
const Record<tpconfig::PWMSeqData>& recordOf<tpconfig::PWMSeqData>() {
  using R = tpconfig::PWMSeqData;
  static const Record<R> r{
      "PWMSeqData",
      {KESTLE_FIELD(R, FreqHz), KESTLE_FIELD(R, VolumePercnt), KESTLE_FIELD(R, Duration)}};
  return r;
}

template <>
const Record<tpconfig::DebugConfig>& recordOf<tpconfig::DebugConfig>() {
  using R = tpconfig::DebugConfig;
  static const Record<R> r{"debugConfig",
                           {KESTLE_FIELD(R, Level), KESTLE_FIELD(R, Conditional),
                            KESTLE_FIELD(R, SaveLcdToPNG), KESTLE_FIELD(R, SaveLcdToJPG),
                            KESTLE_FIELD(R, SaveLcdToBMP), KESTLE_FIELD(R, SaveLcdWithTime)}};
  return r;
}

template <>
const Record<tpconfig::SupportConfig>& recordOf<tpconfig::SupportConfig>() {
  using R = tpconfig::SupportConfig;
  static const Record<R> r{"supportConfig", {KESTLE_FIELD(R, Directory)}};
  return r;
}

template <>
const Record<tpconfig::UARTOptions>& recordOf<tpconfig::UARTOptions>() {
  using R = tpconfig::UARTOptions;
  static const Record<R> r{
      "OpenOptions",
      {KESTLE_FIELD(R, PortName), KESTLE_FIELD(R, BaudRate), KESTLE_FIELD(R, DataBits),
       KESTLE_FIELD(R, StopBits), KESTLE_FIELD(R, ParityMode), KESTLE_FIELD(R, RTSCTSFlowControl),
       KESTLE_FIELD(R, InterCharacterTimeout), KESTLE_FIELD(R, MinimumReadSize),
       KESTLE_FIELD(R, Rs485Enable), KESTLE_FIELD(R, Rs485RtsHighDuringSend),
       KESTLE_FIELD(R, Rs485RtsHighAfterSend), KESTLE_FIELD(R, Rs485RxDuringTx),
       KESTLE_FIELD(R, Rs485DelayRtsBeforeSend), KESTLE_FIELD(R, Rs485DelayRtsAfterSend)}};
  return r;
}

template <>
const Record<tpconfig::SensorConfig>& recordOf<tpconfig::SensorConfig>() {
  using R = tpconfig::SensorConfig;
  // Specs is never read from the files: the sensor table file (sensorSpec.csv) fills it.
  static const Record<R> r{
      "sensorConfig",
      {KESTLE_FIELD(R, PollInterval), KESTLE_FIELD(R, MinIntervalBetweenTwoCmds),
       KESTLE_FIELD(R, HVMv5IdentifyRequestFreq), KESTLE_FIELD(R, ResponseTimeout),
       KESTLE_FIELD(R, RetryCount), KESTLE_FIELD(R, DefLogInterval),
       KESTLE_FIELD(R, SensorSpecFilename), KESTLE_FIELD(R, UARTData)}};
  return r;
}

template <>
const Record<tpconfig::LCDResolution>& recordOf<tpconfig::LCDResolution>() {
  using R = tpconfig::LCDResolution;
  static const Record<R> r{"LCDResolution", {KESTLE_FIELD(R, Width), KESTLE_FIELD(R, Height)}};
  return r;
}

template <>
const Record<tpconfig::BrightnessLevels>& recordOf<tpconfig::BrightnessLevels>() {
  using R = tpconfig::BrightnessLevels;
  static const Record<R> r{
      "BrightnessLevels",
      {KESTLE_FIELD(R, Dimmed), KESTLE_FIELD(R, Level1), KESTLE_FIELD(R, Level2),
       KESTLE_FIELD(R, Level3), KESTLE_FIELD(R, Level4), KESTLE_FIELD(R, Level5)}};
  return r;
}

template <>
const Record<tpconfig::DimmingIntervals>& recordOf<tpconfig::DimmingIntervals>() {
  using R = tpconfig::DimmingIntervals;
  static const Record<R> r{
      "DimmingIntervals",
      {KESTLE_FIELD(R, Interval1), KESTLE_FIELD(R, Interval2), KESTLE_FIELD(R, Interval3),
       KESTLE_FIELD(R, Interval4), KESTLE_FIELD(R, Interval5), KESTLE_FIELD(R, Interval6)}};
  return r;
}

template <>
const Record<tpconfig::LcdConfig>& recordOf<tpconfig::LcdConfig>() {
  using R = tpconfig::LcdConfig;
  static const Record<R> r{"lcdConfig",
                           {KESTLE_FIELD(R, LCDResolution), KESTLE_FIELD(R, BrightFile),
                            KESTLE_FIELD(R, Brightness), KESTLE_FIELD(R, DimmingMinutes)}};
  return r;
}

template <>
const Record<tpconfig::DisplayConfig>& recordOf<tpconfig::DisplayConfig>() {
  using R = tpconfig::DisplayConfig;
  static const Record<R> r{
      "displayConfig",
      {KESTLE_FIELD(R, SensorValueUpdateInterval), KESTLE_FIELD(R, LongPressInterval),
       KESTLE_FIELD(R, MinPopupInterval), KESTLE_FIELD(R, CalibratingTimeout),
       KESTLE_FIELD(R, CalibrationPreparingTimeout), KESTLE_FIELD(R, ShowVerAtStartup),
       KESTLE_FIELD(R, ShowIPsAtStartup)}};
  return r;
}

template <>
const Record<tpconfig::NetworkConfig>& recordOf<tpconfig::NetworkConfig>() {
  using R = tpconfig::NetworkConfig;
  static const Record<R> r{
      "networkConfig",
      {KESTLE_FIELD(R, NetClientAppServerPortNum), KESTLE_FIELD(R, AccessPointIP),
       KESTLE_FIELD(R, AccessPointMask), KESTLE_FIELD(R, WebServerPortNum),
       KESTLE_FIELD(R, AccessPointPassword)}};
  return r;
}

template <>
const Record<tpconfig::AQIConfig>& recordOf<tpconfig::AQIConfig>() {
  using R = tpconfig::AQIConfig;
  static const Record<R> r{
      "aqiConfig",
      {KESTLE_FIELD(R, Jurisdiction), KESTLE_FIELD(R, FitMode),
       KESTLE_FIELD(R, ChangeStateCount2Beep), KESTLE_FIELD(R, ChangeBeepVolScale),
       KESTLE_FIELD(R, BlackStatusIcons), KESTLE_FIELD(R, DumpAQICurvePoints)}};
  return r;
}

template <>
const Record<tpconfig::DatabaseConfig>& recordOf<tpconfig::DatabaseConfig>() {
  using R = tpconfig::DatabaseConfig;
  static const Record<R> r{"databaseConfig",
                           {KESTLE_FIELD(R, DBFileLocation), KESTLE_FIELD(R, DBActivityHoldWeeks)}};
  return r;
}

template <>
const Record<tpconfig::SoundConfig>& recordOf<tpconfig::SoundConfig>() {
  using R = tpconfig::SoundConfig;
  static const Record<R> r{
      "soundConfig",
      {KESTLE_FIELD(R, BtnClickLow), KESTLE_FIELD(R, BtnClickMedium), KESTLE_FIELD(R, BtnClickHigh),
       KESTLE_FIELD(R, BtnClickVeryHigh), KESTLE_FIELD(R, BtnClickHeldFreqHz),
       KESTLE_FIELD(R, Beep), KESTLE_FIELD(R, MultiBeepSpacer), KESTLE_FIELD(R, Chirp),
       KESTLE_FIELD(R, MultiChirpSpacer), KESTLE_FIELD(R, AlarmBeep100), KESTLE_FIELD(R, Alarm),
       KESTLE_FIELD(R, Warning)}};
  return r;
}

template <>
const Record<tpconfig::UpgradeConfig>& recordOf<tpconfig::UpgradeConfig>() {
  using R = tpconfig::UpgradeConfig;
  static const Record<R> r{
      "upgradeConfig",
      {KESTLE_FIELD(R, MassStorageDir), KESTLE_FIELD(R, ClearUSBDirOnLumbraStartup),
       KESTLE_FIELD(R, ProgressSocketPath)}};
  return r;
}

template <>
const Record<tpconfig::USBConfig>& recordOf<tpconfig::USBConfig>() {
  using R = tpconfig::USBConfig;
  static const Record<R> r{"usbConfig",
                           {KESTLE_FIELD(R, StateFileLocation), KESTLE_FIELD(R, MountDirectory)}};
  return r;
}

template <>
const Record<tpconfig::WatchdogConfig>& recordOf<tpconfig::WatchdogConfig>() {
  using R = tpconfig::WatchdogConfig;
  static const Record<R> r{"watchdogConfig", {KESTLE_FIELD(R, MaxRetries)}};
  return r;
}

template <>
const Record<tpconfig::AlarmConfig>& recordOf<tpconfig::AlarmConfig>() {
  using R = tpconfig::AlarmConfig;
  static const Record<R> r{"alarmConfig", {KESTLE_FIELD(R, NormalizationPeriod)}};
  return r;
}

template <>
const Record<tpconfig::PowerConfig>& recordOf<tpconfig::PowerConfig>() {
  using R = tpconfig::PowerConfig;
  static const Record<R> r{"powerConfig",
                           {KESTLE_FIELD(R, WarningVoltage), KESTLE_FIELD(R, RecoveryVoltage)}};
  return r;
}

template <>
const Record<Data>& recordOf<Data>() {
  using R = Data;
  static const Record<R> r{
      "Data",
      {KESTLE_FIELD(R, Debug), KESTLE_FIELD(R, Support), KESTLE_FIELD(R, Sensor),
       KESTLE_FIELD(R, Lcd), KESTLE_FIELD(R, Display), KESTLE_FIELD(R, Network),
       KESTLE_FIELD(R, AQI), KESTLE_FIELD(R, Database), KESTLE_FIELD(R, Sound),
       KESTLE_FIELD(R, Upgrade), KESTLE_FIELD(R, USB), KESTLE_FIELD(R, Watchdog),
       KESTLE_FIELD(R, Alarm), KESTLE_FIELD(R, Power)}};
  return r;
}

#undef KESTLE_FIELD

// Go's %T of a decoded JSON value.
std::string goTypeOf(const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::object:
      return "map[string]interface {}";
    case Json::value_t::array:
      return "[]interface {}";
    case Json::value_t::null:
      return "<nil>";
    case Json::value_t::string:
      return "string";
    default:
      return "float64";
  }
}

}  // namespace

helpers::Result<tpconfig::Duration> DurationFromJSON(const Json& value) {
  if (value.is_string()) {
    return helpers::ParseDuration(value.get<std::string>());
  }
  // A number is a count of nanoseconds; one that a signed 64-bit count cannot hold is as
  // invalid as a text that does not parse.
  const auto outOfRange = [&] {
    return helpers::Fail(helpers::Errorf("invalid duration {} type float64", value.dump()));
  };
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return outOfRange();
    }
    return tpconfig::Duration{static_cast<std::int64_t>(u)};
  }
  if (value.is_number_integer()) {
    return tpconfig::Duration{value.get<std::int64_t>()};
  }
  if (value.is_number_float()) {
    const double d = std::trunc(value.get<double>());
    constexpr double kLimit = 9.2233720368547758e18;  // 2^63
    if (!std::isfinite(d) || d >= kLimit || d < -kLimit) {
      return outOfRange();
    }
    return tpconfig::Duration{static_cast<std::int64_t>(d)};
  }
  return helpers::Fail(
      helpers::Errorf("invalid duration {} type {}", value.dump(), goTypeOf(value)));
}

helpers::Error DecodeData(const Json& doc, Data& data) {
  Context ctx;
  if (!doc.is_object() && !doc.is_null()) {
    return helpers::Error::New("json: cannot unmarshal " + kindOf(doc) +
                               " into Go value of type config.Data");
  }
  if (auto stop = decodeRecord(recordOf<Data>(), data, doc, ctx)) {
    return stop;
  }
  return ctx.firstTypeError;
}

}  // namespace config
