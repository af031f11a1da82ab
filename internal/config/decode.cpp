/*
 * Decodes a parsed JSON document into the configuration sections by walking a table of fields for
 * each record type. DecodeData starts at the Data record, and decodeRecord matches each object key
 * to a field. The field's closure then calls decodeValue, which picks a plain-kind decoder, the
 * PWMSeqData list case or a nested record. One Context is passed down the whole walk: it holds the
 * current field path and struct name, and it keeps only the first wrong-kind error while decoding
 * goes on. An error returned by a decoder stops the walk instead, so ParseFirstValue must first
 * turn text into the Json that DecodeData reads.
 */
#include "internal/config/decode.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <type_traits>
#include <vector>

#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/jsonError.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/strings.hpp"

namespace config {

helpers::Result<Json> ParseFirstValue(std::string_view text) {
  // Empty or whitespace-only text, such as "  \n", fails with "EOF" before any parsing is
  // attempted.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return helpers::Fail(helpers::Error::New("EOF"));
  }
  // The stream works on its own copy of the text; operator>> reads one JSON value and leaves
  // whatever follows unread.
  std::istringstream in{std::string(text)};
  Json doc;
  try {
    in >> doc;
  } catch (const Json::exception& e) {
    // Where and what, never the text read: the file may hold a passphrase.
    return helpers::Fail(helpers::JSONParseError(e.what()));
  }
  return doc;
}

namespace {

// Where the decoder is, for the texts of wrong-kind errors:
// "json: cannot unmarshal string into Go struct field sensorConfig.Sensor.RetryCount of type uint".
struct Context {
  // Field names from the outermost record down to the field being decoded; decodeRecord pushes one
  // before each field and pops it after.
  std::vector<std::string_view> fields;
  // Type name of the record that holds the innermost field; decodeRecord sets it for each field
  // and restores the caller's value afterwards.
  std::string_view structName;
  // Stays empty until the first wrong-kind error; every later one is dropped.
  helpers::Error firstTypeError;

  // With fields {"Sensor","RetryCount"}, structName "sensorConfig", value "string" and type
  // "uint", this produces exactly the message shown above the struct.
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
  // The default branch covers integer, unsigned and float numbers alike, so all of them read as
  // "number".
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
  // Built by field(): it receives the whole record but writes only its own member.
  std::function<helpers::Error(R&, const Json&, Context&)> decode;
};

// typeName serves both as the struct name in error paths and as the expected type when the value
// is not an object.
template <typename R>
struct Record {
  std::string_view typeName;
  std::vector<Field<R>> fields;
};

template <typename R>
const Field<R>* findField(const Record<R>& record, std::string_view key) {
  // Exact names are tried first, so an exact match wins over a case-insensitive one; a key such as
  // "retrycount" is then matched to RetryCount by the second pass, which takes the first field in
  // declaration order.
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
  // Keys that match no field come back as null and are skipped by decodeRecord.
  return nullptr;
}

template <typename R>
helpers::Error decodeRecord(const Record<R>& record, R& target, const Json& value, Context& ctx) {
  // Null leaves every member of the record as it was.
  if (value.is_null()) {
    return {};
  }
  // Any other non-object is recorded as a wrong kind under the record's type name; the record is
  // left unchanged and decoding carries on.
  if (!value.is_object()) {
    ctx.typeError(kindOf(value), record.typeName);
    return {};
  }
  // Nested records overwrite structName, so the caller's value is saved here and put back after
  // each field.
  const std::string_view outer = ctx.structName;
  // ordered_json yields keys in document order, so when a stop occurs, the keys before it stay
  // applied.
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
    // The path and struct name are restored before the stop is returned, so the caller's context
    // is already intact.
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
      // A string that holds a NUL byte is recorded as a wrong kind, and the field keeps its
      // earlier value.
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
  // Null leaves the integer unchanged, and a non-number is recorded with its kind name.
  if (v.is_null()) {
    return {};
  }
  if (!v.is_number()) {
    ctx.typeError(kindOf(v), name);
    return {};
  }
  const auto wrong = [&] { ctx.typeError("number " + v.dump(), name); };
  // Any float is rejected, even a whole one: 2.0 gives "number 2.0".
  if (v.is_number_float()) {
    wrong();
  } else if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // For int, 3000000000 parses as unsigned and exceeds the int maximum, so it is rejected.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
      wrong();
    } else {
      t = static_cast<I>(u);
    }
  } else {
    const auto s = v.get<std::int64_t>();
    // For uint, -1 is below a minimum of 0 and is rejected; positive values are compared as
    // unsigned so the comparison never mixes signedness.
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
    // Integers and floats both pass through double; a magnitude beyond the float maximum, such as
    // 1e39, is a wrong kind, while smaller values are rounded by the cast.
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
    // Every failure here is a stopping error, null included ("invalid duration null type <nil>");
    // only a failing string also resets the field to zero first.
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
    // A level that cannot be decoded stops the whole walk, and the field keeps its earlier value.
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
  // Kind<T> is only declared for types without a specialisation, so this requirement holds only
  // for the plain kinds defined above; every other record type needs its own KESTLE_RECORD.
  if constexpr (requires { Kind<T>::decode; }) {
    return Kind<T>::decode(target, v, ctx);
  } else if constexpr (std::is_same_v<T, std::vector<tpconfig::PWMSeqData>>) {
    // Unlike the plain kinds, null empties the list.
    if (v.is_null()) {
      target.clear();
      return {};
    }
    if (!v.is_array()) {
      ctx.typeError(kindOf(v), "[]tpconfig.PWMSeqData");
      return {};
    }
    // The list is replaced rather than merged: each element starts value-initialised, so
    // [{"FreqHz":440}] gives one element whose other members keep their defaults.
    target.clear();
    for (const Json& item : v) {
      target.emplace_back();
      // A stop inside an element leaves the list holding the elements decoded so far, including
      // the partly filled one.
      if (auto stop = decodeRecord(recordOf<tpconfig::PWMSeqData>(), target.back(), item, ctx)) {
        return stop;
      }
    }
    return {};
  } else {
    return decodeRecord(recordOf<T>(), target, v, ctx);
  }
}

// The member pointer is captured by value, and the member's type T decides which decodeValue
// branch runs.
template <typename R, typename T>
Field<R> field(std::string_view name, T R::*member) {
  return Field<R>{
      name, [member](R& r, const Json& v, Context& ctx) { return decodeValue(r.*member, v, ctx); }};
}

// One field of the record being defined (R, inside KESTLE_RECORD), named as its member.
#define KESTLE_FIELD(name) field(#name, &R::name)

// The record of type T, named `name` in the errors, of the fields given as KESTLE_FIELD.
#define KESTLE_RECORD(T, name, ...)                \
  template <>                                      \
  const Record<T>& recordOf<T>() {                 \
    using R = T;                                   \
    static const Record<R> r{name, {__VA_ARGS__}}; \
    return r;                                      \
  }

// Each recordOf specialisation builds its table once, in a function-local static, on first use;
// the field names are the member names that findField matches against.
KESTLE_RECORD(tpconfig::PWMSeqData, "PWMSeqData", KESTLE_FIELD(FreqHz), KESTLE_FIELD(VolumePercnt),
              KESTLE_FIELD(Duration))

KESTLE_RECORD(tpconfig::DebugConfig, "debugConfig", KESTLE_FIELD(Level), KESTLE_FIELD(Conditional),
              KESTLE_FIELD(SaveLcdToPNG), KESTLE_FIELD(SaveLcdToJPG), KESTLE_FIELD(SaveLcdToBMP),
              KESTLE_FIELD(SaveLcdWithTime))

KESTLE_RECORD(tpconfig::SupportConfig, "supportConfig", KESTLE_FIELD(Directory))

KESTLE_RECORD(tpconfig::UARTOptions, "OpenOptions", KESTLE_FIELD(PortName), KESTLE_FIELD(BaudRate),
              KESTLE_FIELD(DataBits), KESTLE_FIELD(StopBits), KESTLE_FIELD(ParityMode),
              KESTLE_FIELD(RTSCTSFlowControl), KESTLE_FIELD(InterCharacterTimeout),
              KESTLE_FIELD(MinimumReadSize), KESTLE_FIELD(Rs485Enable),
              KESTLE_FIELD(Rs485RtsHighDuringSend), KESTLE_FIELD(Rs485RtsHighAfterSend),
              KESTLE_FIELD(Rs485RxDuringTx), KESTLE_FIELD(Rs485DelayRtsBeforeSend),
              KESTLE_FIELD(Rs485DelayRtsAfterSend))

// Specs is never read from the files: the sensor table file (sensorSpec.csv) fills it.
KESTLE_RECORD(tpconfig::SensorConfig, "sensorConfig", KESTLE_FIELD(PollInterval),
              KESTLE_FIELD(MinIntervalBetweenTwoCmds), KESTLE_FIELD(HVMv5IdentifyRequestFreq),
              KESTLE_FIELD(ResponseTimeout), KESTLE_FIELD(RetryCount), KESTLE_FIELD(DefLogInterval),
              KESTLE_FIELD(SensorSpecFilename), KESTLE_FIELD(UARTData))

KESTLE_RECORD(tpconfig::LCDResolution, "LCDResolution", KESTLE_FIELD(Width), KESTLE_FIELD(Height))

KESTLE_RECORD(tpconfig::BrightnessLevels, "BrightnessLevels", KESTLE_FIELD(Dimmed),
              KESTLE_FIELD(Level1), KESTLE_FIELD(Level2), KESTLE_FIELD(Level3),
              KESTLE_FIELD(Level4), KESTLE_FIELD(Level5))

KESTLE_RECORD(tpconfig::DimmingIntervals, "DimmingIntervals", KESTLE_FIELD(Interval1),
              KESTLE_FIELD(Interval2), KESTLE_FIELD(Interval3), KESTLE_FIELD(Interval4),
              KESTLE_FIELD(Interval5), KESTLE_FIELD(Interval6))

KESTLE_RECORD(tpconfig::LcdConfig, "lcdConfig", KESTLE_FIELD(LCDResolution),
              KESTLE_FIELD(BrightFile), KESTLE_FIELD(Brightness), KESTLE_FIELD(DimmingMinutes))

KESTLE_RECORD(tpconfig::DisplayConfig, "displayConfig", KESTLE_FIELD(SensorValueUpdateInterval),
              KESTLE_FIELD(LongPressInterval), KESTLE_FIELD(MinPopupInterval),
              KESTLE_FIELD(CalibratingTimeout), KESTLE_FIELD(CalibrationPreparingTimeout),
              KESTLE_FIELD(ShowVerAtStartup), KESTLE_FIELD(ShowIPsAtStartup))

KESTLE_RECORD(tpconfig::NetworkConfig, "networkConfig", KESTLE_FIELD(NetClientAppServerPortNum),
              KESTLE_FIELD(AccessPointIP), KESTLE_FIELD(AccessPointMask),
              KESTLE_FIELD(WebServerPortNum), KESTLE_FIELD(AccessPointPassword))

KESTLE_RECORD(tpconfig::AQIConfig, "aqiConfig", KESTLE_FIELD(Jurisdiction), KESTLE_FIELD(FitMode),
              KESTLE_FIELD(ChangeStateCount2Beep), KESTLE_FIELD(ChangeBeepVolScale),
              KESTLE_FIELD(BlackStatusIcons), KESTLE_FIELD(DumpAQICurvePoints))

KESTLE_RECORD(tpconfig::DatabaseConfig, "databaseConfig", KESTLE_FIELD(DBFileLocation),
              KESTLE_FIELD(DBActivityHoldWeeks))

KESTLE_RECORD(tpconfig::SoundConfig, "soundConfig", KESTLE_FIELD(BtnClickLow),
              KESTLE_FIELD(BtnClickMedium), KESTLE_FIELD(BtnClickHigh),
              KESTLE_FIELD(BtnClickVeryHigh), KESTLE_FIELD(BtnClickHeldFreqHz), KESTLE_FIELD(Beep),
              KESTLE_FIELD(MultiBeepSpacer), KESTLE_FIELD(Chirp), KESTLE_FIELD(MultiChirpSpacer),
              KESTLE_FIELD(AlarmBeep100), KESTLE_FIELD(Alarm), KESTLE_FIELD(Warning))

KESTLE_RECORD(tpconfig::UpgradeConfig, "upgradeConfig", KESTLE_FIELD(MassStorageDir),
              KESTLE_FIELD(ClearUSBDirOnLumbraStartup), KESTLE_FIELD(ProgressSocketPath))

KESTLE_RECORD(tpconfig::USBConfig, "usbConfig", KESTLE_FIELD(StateFileLocation),
              KESTLE_FIELD(MountDirectory))

KESTLE_RECORD(tpconfig::WatchdogConfig, "watchdogConfig", KESTLE_FIELD(MaxRetries))

KESTLE_RECORD(tpconfig::AlarmConfig, "alarmConfig", KESTLE_FIELD(NormalizationPeriod))

KESTLE_RECORD(tpconfig::PowerConfig, "powerConfig", KESTLE_FIELD(WarningVoltage),
              KESTLE_FIELD(RecoveryVoltage))

KESTLE_RECORD(Data, "Data", KESTLE_FIELD(Debug), KESTLE_FIELD(Support), KESTLE_FIELD(Sensor),
              KESTLE_FIELD(Lcd), KESTLE_FIELD(Display), KESTLE_FIELD(Network), KESTLE_FIELD(AQI),
              KESTLE_FIELD(Database), KESTLE_FIELD(Sound), KESTLE_FIELD(Upgrade), KESTLE_FIELD(USB),
              KESTLE_FIELD(Watchdog), KESTLE_FIELD(Alarm), KESTLE_FIELD(Power))

#undef KESTLE_RECORD
#undef KESTLE_FIELD

// Go's %T of a decoded JSON value.
std::string goTypeOf(const Json& v) {
  // Used only for the wrong-type message in DurationFromJSON; every number is reported as
  // "float64".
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
  // An unsigned value above the int64 maximum, such as 9223372036854775808, fails.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return outOfRange();
    }
    return tpconfig::Duration{static_cast<std::int64_t>(u)};
  }
  // Any signed integer already fits the signed 64-bit nanosecond count.
  if (value.is_number_integer()) {
    return tpconfig::Duration{value.get<std::int64_t>()};
  }
  if (value.is_number_float()) {
    // Truncation goes toward zero: 2.9 becomes 2 ns, -2.9 becomes -2 ns, and 1e9 becomes one
    // second.
    const double d = std::trunc(value.get<double>());
    // 2^63 is exact as a double while the int64 maximum is not, so values at or above 2^63 are
    // rejected and -2^63 itself is accepted.
    constexpr double kLimit = 9.2233720368547758e18;  // 2^63
    if (!std::isfinite(d) || d >= kLimit || d < -kLimit) {
      return outOfRange();
    }
    return tpconfig::Duration{static_cast<std::int64_t>(d)};
  }
  // The remaining kinds fail here; for example, true gives "invalid duration true type bool".
  return helpers::Fail(
      helpers::Errorf("invalid duration {} type {}", value.dump(), goTypeOf(value)));
}

helpers::Error DecodeData(const Json& doc, Data& data) {
  Context ctx;
  // A top-level value that is neither an object nor null is rejected outright, naming config.Data;
  // null decodes nothing.
  if (!doc.is_object() && !doc.is_null()) {
    return helpers::Error::New("json: cannot unmarshal " + kindOf(doc) +
                               " into Go value of type config.Data");
  }
  if (auto stop = decodeRecord(recordOf<Data>(), data, doc, ctx)) {
    return stop;
  }
  // A stopping error takes precedence over this one; if nothing went wrong, the error is empty.
  return ctx.firstTypeError;
}

}  // namespace config
