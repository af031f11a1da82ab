/*
 * Reads a head profile from JSON into a Profile, checking it as it goes, and provides the name
 * tables and small constructors that the rest of the simulator uses. ParseProfile parses the text,
 * then readProfile walks the tree through one reader per section. Each reader takes the JSON node
 * and a dotted path such as "channels[1].value.ramp". Any problem throws invalid carrying that
 * path, and ParseProfile turns it into an error result. Optional members are read only when
 * present, so a missing member keeps the default from profile.hpp, and members a reader does not
 * know are refused. LoadProfile reads the whole file and hands the text to ParseProfile.
 */
#include "tools/headsim/profile.hpp"

#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace headsim {

namespace {

using nlohmann::json;

// Position i in each table is the enumerator with value i: readEnum casts the matched position to
// the enum and String() looks an enum up by the same position, so the order must follow the enum
// numbers.
constexpr std::array<std::string_view, 3> kSensorTypes = {"SENSORTYPE_UNKNOWN", "CUBIC_PM", "KVX"};
constexpr std::array<std::string_view, 3> kChannelTypes = {"CHANNELTYPE_UNKNOWN", "GAS", "PM"};
constexpr std::array<std::string_view, 6> kUnits = {
    "SENSORUNIT_UNKNOWN", "MG_M3", "PPM", "PERCENT", "CELSIUS", "PCS_L"};

// A failure while reading; turned into an error at the top.
struct invalid {
  std::string message;
};

// The path is put in front when there is one: fail("fan", "x") throws "fan: x", while fail("",
// "x") throws just "x", which is what the root-level checks produce.
[[noreturn]] void fail(const std::string& where, std::string_view what) {
  throw invalid{where.empty() ? std::string(what) : where + ": " + std::string(what)};
}

// Builds the dotted path of a member, using the key alone at the root: member("", "fan") is "fan"
// and member("fan", "speedHz") is "fan.speedHz".
std::string member(const std::string& where, std::string_view key) {
  return where.empty() ? std::string(key) : where + "." + std::string(key);
}

// The object members a profile reads; anything unknown is refused so that a misspelt key
// does not go unnoticed.
void onlyKeys(const json& obj, const std::string& where,
              std::initializer_list<std::string_view> keys) {
  for (const auto& [k, v] : obj.items()) {
    bool known = false;
    for (auto key : keys) {
      known = known || k == key;
    }
    if (!known) {
      fail(where, "unknown member " + helpers::Quote(k));
    }
  }
}

// Returns null when the key is absent, so callers can tell a missing member from one set to JSON
// null, which the typed readers then refuse.
const json* find(const json& obj, std::string_view key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

void readObject(const json& v, const std::string& where) {
  if (!v.is_object()) fail(where, "not an object");
}

// Integers are accepted too and widened to double; non-finite values are refused.
double readNumber(const json& v, const std::string& where) {
  if (!v.is_number()) fail(where, "not a number");
  const double d = v.get<double>();
  if (!std::isfinite(d)) fail(where, "not a finite number");
  return d;
}

template <typename I>
I readInt(const json& v, const std::string& where) {
  if (!v.is_number_integer()) fail(where, "not an integer");
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) fail(where, "out of range");
    return static_cast<I>(u);
  }
  const auto i = v.get<std::int64_t>();
  if (i < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
      i > static_cast<std::int64_t>(std::numeric_limits<I>::max())) {
    fail(where, "out of range");
  }
  return static_cast<I>(i);
}

bool readBool(const json& v, const std::string& where) {
  if (!v.is_boolean()) fail(where, "not true or false");
  return v.get<bool>();
}

std::string readString(const json& v, const std::string& where) {
  if (!v.is_string()) fail(where, "not a string");
  return v.get<std::string>();
}

// Text such as "10s" goes through helpers::ParseDuration and its message is kept after the path,
// so "10" reports the parser's own wording; zero is allowed, negative is not.
helpers::Duration readDuration(const json& v, const std::string& where) {
  auto d = helpers::ParseDuration(readString(v, where));
  if (!d) fail(where, d.error().Message());
  if (*d < helpers::Duration::zero()) fail(where, "negative duration");
  return *d;
}

// Matches case-insensitively and returns the table position as the enumerator, so "cubic_pm" reads
// as CUBIC_PM.
template <typename E, std::size_t N>
E readEnum(const json& v, const std::string& where, const std::array<std::string_view, N>& names) {
  const std::string s = readString(v, where);
  for (std::size_t i = 0; i < N; ++i) {
    if (helpers::EqualFold(s, names[i])) return static_cast<E>(i);
  }
  // fail never returns, so no value is needed after the loop.
  fail(where, "unknown value " + helpers::Quote(s));
}

// Calls f with the member and its path only when the key is present; an absent member leaves
// whatever the caller set before.
template <typename F>
void ifMember(const json& obj, std::string_view key, const std::string& where, F&& f) {
  if (const json* v = find(obj, key)) f(*v, member(where, key));
}

// Accepts either the protocol number (0 or 1, the enum values) or its name in any case; anything
// else that is not an integer, such as true, fails in readString as "not a string".
Protocol readProtocol(const json& v, const std::string& where) {
  if (v.is_number_integer()) {
    const int i = readInt<int>(v, where);
    if (i == 0 || i == 1) return static_cast<Protocol>(i);
    fail(where, "protocol must be 0 or 1");
  }
  const std::string s = readString(v, where);
  if (helpers::EqualFold(s, "legacy")) return Protocol::Legacy;
  if (helpers::EqualFold(s, "framed")) return Protocol::Framed;
  fail(where, "unknown protocol " + helpers::Quote(s) + " (legacy or framed)");
}

// Only the members present are written, on top of the identity passed in; readProfile relies on
// this to build the swap identity from a copy of the first one. "version" is a nested object of up
// to three integers.
void readIdentity(const json& v, const std::string& where, Identity& id) {
  readObject(v, where);
  onlyKeys(v, where, {"productType", "serial", "name", "version", "legacyVersion", "legacyName"});
  ifMember(v, "productType", where, [&](const json& m, const std::string& w) {
    id.ProductType = readEnum<SensorType>(m, w, kSensorTypes);
  });
  ifMember(v, "serial", where,
           [&](const json& m, const std::string& w) { id.Serial = readString(m, w); });
  ifMember(v, "name", where,
           [&](const json& m, const std::string& w) { id.Name = readString(m, w); });
  ifMember(v, "version", where, [&](const json& m, const std::string& w) {
    readObject(m, w);
    onlyKeys(m, w, {"major", "minor", "build"});
    ifMember(m, "major", w,
             [&](const json& x, const std::string& y) { id.Major = readInt<int>(x, y); });
    ifMember(m, "minor", w,
             [&](const json& x, const std::string& y) { id.Minor = readInt<int>(x, y); });
    ifMember(m, "build", w,
             [&](const json& x, const std::string& y) { id.Build = readInt<int>(x, y); });
  });
  ifMember(v, "legacyVersion", where, [&](const json& m, const std::string& w) {
    id.LegacyVersion = readInt<std::uint8_t>(m, w);
  });
  ifMember(v, "legacyName", where,
           [&](const json& m, const std::string& w) { id.LegacyName = readString(m, w); });
}

// A bare number is the constant shorthand. An object must have exactly one member, so
// {"constant":1,"list":[2]} fails the size check, while a single misspelt key such as {"const":1}
// passes it, matches no branch and reaches the last fail.
ValueSource readSource(const json& v, const std::string& where) {
  if (v.is_number()) return ValueSource::Constant(readNumber(v, where));
  readObject(v, where);
  if (v.size() != 1) fail(where, "needs exactly one of \"constant\", \"ramp\", \"list\"");
  if (const json* c = find(v, "constant")) {
    return ValueSource::Constant(readNumber(*c, member(where, "constant")));
  }
  if (const json* r = find(v, "ramp")) {
    const std::string w = member(where, "ramp");
    readObject(*r, w);
    onlyKeys(*r, w, {"start", "step", "max", "wrap"});
    double start = 0, step = 0;
    std::optional<double> max;
    bool wrap = false;
    ifMember(*r, "start", w,
             [&](const json& m, const std::string& x) { start = readNumber(m, x); });
    // Without this check a missing step would stay 0, giving a ramp that never moves; start
    // defaults to 0 and max to unset.
    if (!find(*r, "step")) fail(w, "needs a number \"step\"");
    ifMember(*r, "step", w, [&](const json& m, const std::string& x) { step = readNumber(m, x); });
    ifMember(*r, "max", w, [&](const json& m, const std::string& x) { max = readNumber(m, x); });
    ifMember(*r, "wrap", w, [&](const json& m, const std::string& x) { wrap = readBool(m, x); });
    return ValueSource::Ramp(start, step, max, wrap);
  }
  if (const json* l = find(v, "list")) {
    const std::string w = member(where, "list");
    // Each element must be a finite number, and its index goes into the path, e.g.
    // "channels[0].value.list[2]".
    if (!l->is_array() || l->empty()) fail(w, "needs a non-empty array of numbers");
    std::vector<double> values;
    for (std::size_t i = 0; i < l->size(); ++i) {
      values.push_back(readNumber((*l)[i], w + "[" + std::to_string(i) + "]"));
    }
    return ValueSource::List(std::move(values));
  }
  fail(where, "needs exactly one of \"constant\", \"ramp\", \"list\"");
}

// rawName is the only required member and must not be empty; displayName is copied from it first,
// so it defaults to rawName unless given.
Channel readChannel(const json& v, const std::string& where) {
  readObject(v, where);
  onlyKeys(v, where,
           {"rawName", "displayName", "type", "unit", "decimalPlaces", "conversionFactor", "value",
            "failed", "userSpan"});
  Channel c;
  if (!find(v, "rawName")) fail(where, "needs a string \"rawName\"");
  // The find above guarantees the key exists before the const operator[] reads it.
  c.RawName = readString(v["rawName"], member(where, "rawName"));
  if (c.RawName.empty()) fail(member(where, "rawName"), "empty");
  c.DisplayName = c.RawName;
  ifMember(v, "displayName", where,
           [&](const json& m, const std::string& w) { c.DisplayName = readString(m, w); });
  ifMember(v, "type", where, [&](const json& m, const std::string& w) {
    c.Type = readEnum<ChannelType>(m, w, kChannelTypes);
  });
  ifMember(v, "unit", where, [&](const json& m, const std::string& w) {
    c.Unit = readEnum<SensorUnit>(m, w, kUnits);
  });
  ifMember(v, "decimalPlaces", where, [&](const json& m, const std::string& w) {
    c.DecimalPlaces = readInt<int>(m, w);
    // Accepted range is 0 to 9 inclusive.
    if (c.DecimalPlaces < 0 || c.DecimalPlaces > 9) fail(w, "must be 0-9");
  });
  ifMember(v, "conversionFactor", where, [&](const json& m, const std::string& w) {
    // Read as double and narrowed to float, as are the user span values below.
    c.ConversionFactor = static_cast<float>(readNumber(m, w));
  });
  ifMember(v, "value", where,
           [&](const json& m, const std::string& w) { c.Source = readSource(m, w); });
  ifMember(v, "failed", where,
           [&](const json& m, const std::string& w) { c.Failed = readBool(m, w); });
  ifMember(v, "userSpan", where, [&](const json& m, const std::string& w) {
    readObject(m, w);
    onlyKeys(m, w, {"gain", "offset"});
    ifMember(m, "gain", w, [&](const json& x, const std::string& y) {
      c.UserSpan.Gain = static_cast<float>(readNumber(x, y));
    });
    ifMember(m, "offset", w, [&](const json& x, const std::string& y) {
      c.UserSpan.Offset = static_cast<float>(readNumber(x, y));
    });
  });
  return c;
}

// There is no fixed key list here. The three counters are read as 32-bit unsigned integers and
// every other key is taken as a flag name. The value is read as a boolean before the name is
// looked up, so {"sleepy": 1} reports "not true or false" while {"sleepy": true} reports the
// unknown member; SetStatusFlag returns a non-empty error for an unknown name.
void readStatus(const json& v, const std::string& where, StatusFlags& s) {
  readObject(v, where);
  for (const auto& [k, m] : v.items()) {
    const std::string w = member(where, k);
    if (k == "runningTime") {
      s.RunningTime = readInt<std::uint32_t>(m, w);
    } else if (k == "powerUpCount") {
      s.PowerUpCount = readInt<std::uint32_t>(m, w);
    } else if (k == "eepromWriteCycles") {
      s.EepromWriteCycles = readInt<std::uint32_t>(m, w);
    } else if (SetStatusFlag(s, k, readBool(m, w))) {
      fail(where, "unknown member " + helpers::Quote(k));
    }
  }
}

// Each key must be one of the twelve names, matched case-sensitively. Its position in names is the
// index into Values(), so names must stay in the order Values() uses. Keys not given keep their
// current value, because the array starts from p's own values.
void readParameters(const json& v, const std::string& where, Parameters& p) {
  static constexpr std::array<std::string_view, 12> names = {
      "HTR", "H3", "TEMA", "TIMA", "TEMR", "TIMR", "H0", "H1", "H2", "PWMH", "PWML", "Gain"};
  readObject(v, where);
  auto values = p.Values();
  for (const auto& [k, m] : v.items()) {
    std::size_t i = 0;
    while (i < names.size() && names[i] != k) ++i;
    if (i == names.size()) fail(where, "unknown member " + helpers::Quote(k));
    values[i] = static_cast<float>(readNumber(m, member(where, k)));
  }
  p = Parameters::FromValues(values);
}

// Sections are read in a fixed order because some depend on others: the swap identity is derived
// after the identity, and the Gain link runs last, once channels and parameters both exist.
// channels is checked by hand because ifMember would let it be absent.
Profile readProfile(const json& root) {
  readObject(root, "");
  onlyKeys(root, "",
           {"protocols", "identity", "swapIdentity", "channels", "status", "warmUp", "fan",
            "zeroCalibration", "parameters"});
  Profile p;
  ifMember(root, "protocols", "", [&](const json& v, const std::string& w) {
    if (!v.is_array() || v.empty()) fail(w, "needs a non-empty array");
    // Replaces the default list (Legacy only) instead of appending to it.
    p.Protocols.clear();
    for (std::size_t i = 0; i < v.size(); ++i) {
      p.Protocols.push_back(readProtocol(v[i], w + "[" + std::to_string(i) + "]"));
    }
  });
  ifMember(root, "identity", "",
           [&](const json& v, const std::string& w) { readIdentity(v, w, p.Id); });
  // Set first so that a profile without swapIdentity still gets the derived one.
  p.SwapId = DefaultSwapIdentity(p.Id);
  ifMember(root, "swapIdentity", "", [&](const json& v, const std::string& w) {
    // Starts from a copy of the identity and overlays the given fields. Only the serial falls back
    // to the derived value when absent; every other missing field, the legacy name included, stays
    // the first identity's, without the trailing "2".
    p.SwapId = p.Id;
    readIdentity(v, w, p.SwapId);
    if (!find(v, "serial")) p.SwapId.Serial = DefaultSwapIdentity(p.Id).Serial;
  });
  const json* channels = find(root, "channels");
  if (!channels || !channels->is_array() || channels->empty()) {
    fail("channels", "needs a non-empty array");
  }
  for (std::size_t i = 0; i < channels->size(); ++i) {
    p.Channels.push_back(readChannel((*channels)[i], "channels[" + std::to_string(i) + "]"));
  }
  ifMember(root, "status", "",
           [&](const json& v, const std::string& w) { readStatus(v, w, p.Status); });
  ifMember(root, "warmUp", "",
           [&](const json& v, const std::string& w) { p.WarmUp = readDuration(v, w); });
  ifMember(root, "fan", "", [&](const json& v, const std::string& w) {
    readObject(v, w);
    onlyKeys(v, w, {"speedHz", "settable"});
    p.Fan.Present = true;
    ifMember(v, "speedHz", w, [&](const json& m, const std::string& x) {
      p.Fan.SpeedHz = readInt<std::uint32_t>(m, x);
    });
    ifMember(v, "settable", w,
             [&](const json& m, const std::string& x) { p.Fan.Settable = readBool(m, x); });
  });
  ifMember(root, "zeroCalibration", "",
           [&](const json& v, const std::string& w) { p.ZeroCalibration = readDuration(v, w); });
  ifMember(root, "parameters", "",
           [&](const json& v, const std::string& w) { readParameters(v, w, p.Params); });
  // The legacy Gain and the first channel's user span gain are one value.
  const json* params = find(root, "parameters");
  // Channels.front() exists because the channel array was required to be non-empty above. A given
  // parameters.Gain wins over channel 0's userSpan.gain; otherwise the span gain (default 1)
  // becomes the legacy Gain, so {"userSpan":{"gain":1.5}} yields Params.Gain 1.5.
  if (params && params->contains("Gain")) {
    p.Channels.front().UserSpan.Gain = p.Params.Gain;
  } else {
    p.Params.Gain = p.Channels.front().UserSpan.Gain;
  }
  return p;
}

}  // namespace

// TableText is given a fallback text for values outside the table.
std::string_view String(Protocol p) {
  static constexpr std::array<std::string_view, 2> texts = {"legacy", "framed"};
  return helpers::TableText(texts, p, "unknown");
}

std::string_view String(SensorType t) {
  return helpers::TableText(kSensorTypes, t, "SENSORTYPE_UNKNOWN");
}

std::string_view String(ChannelType t) {
  return helpers::TableText(kChannelTypes, t, "CHANNELTYPE_UNKNOWN");
}

std::string_view String(SensorUnit u) {
  return helpers::TableText(kUnits, u, "SENSORUNIT_UNKNOWN");
}

// Each factory sets the kind and only the fields that kind uses; the others keep their defaults.
ValueSource ValueSource::Constant(double v) {
  ValueSource s;
  s.Type = Kind::Constant;
  s.Value = v;
  return s;
}

ValueSource ValueSource::Ramp(double start, double step, std::optional<double> max, bool wrap) {
  ValueSource s;
  s.Type = Kind::Ramp;
  s.Start = start;
  s.Step = step;
  s.Max = max;
  s.Wrap = wrap;
  return s;
}

ValueSource ValueSource::List(std::vector<double> values) {
  ValueSource s;
  s.Type = Kind::List;
  s.Values = std::move(values);
  return s;
}

// Looks the name up case-insensitively in a table of pointers to members and writes through the
// match; an empty Error means success. So "WARMINGUP" sets WarmingUp, while the three counters are
// not in the table and come back as unknown.
helpers::Error SetStatusFlag(StatusFlags& s, std::string_view name, bool on) {
  const std::pair<std::string_view, bool StatusFlags::*> flags[] = {
      {"warmingUp", &StatusFlags::WarmingUp},
      {"standby", &StatusFlags::Standby},
      {"failed", &StatusFlags::Failed},
      {"aging", &StatusFlags::Aging},
      {"calibrating", &StatusFlags::Calibrating},
      {"resetting", &StatusFlags::Resetting},
      {"laserTubeFailure", &StatusFlags::LaserTubeFailure},
      {"fouling", &StatusFlags::Fouling},
      {"lowTemperatureAlarm", &StatusFlags::LowTemperatureAlarm},
      {"highTemperatureAlarm", &StatusFlags::HighTemperatureAlarm},
  };
  for (const auto& [flag, field] : flags) {
    if (helpers::EqualFold(flag, name)) {
      s.*field = on;
      return {};
    }
  }
  return helpers::Errorf("unknown status flag {}", helpers::Quote(name));
}

bool Profile::Speaks(Protocol p) const {
  for (Protocol q : Protocols) {
    if (q == p) return true;
  }
  return false;
}

// Serial "PM-1" becomes "PM-1-2" and an empty serial becomes "2". The legacy name keeps at most
// its first six bytes before the "2", so "ABCDEFG" becomes "ABCDEF2" and stays within the seven
// bytes that go on the wire.
Identity DefaultSwapIdentity(const Identity& id) {
  Identity swap = id;
  swap.Serial = id.Serial.empty() ? "2" : id.Serial + "-2";
  swap.LegacyName = id.LegacyName.substr(0, 6) + "2";
  return swap;
}

// Two stages give different messages: a syntax error reads "profile is not JSON: ...", and a
// structural problem reads "profile: " plus the path and reason. Library exceptions thrown while
// converting values are caught in the second stage too.
helpers::Result<Profile> ParseProfile(std::string_view text) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {
    return helpers::Fail(helpers::Errorf("profile is not JSON: {}", e.what()));
  }
  try {
    return readProfile(root);
  } catch (const invalid& e) {
    return helpers::Fail(helpers::Errorf("profile: {}", e.message));
  } catch (const json::exception& e) {
    return helpers::Fail(helpers::Errorf("profile: {}", e.what()));
  }
}

helpers::Result<Profile> LoadProfile(const std::string& path) {
  // Binary mode keeps the bytes unchanged, and the whole file is read into memory before parsing.
  // errno is taken right after the failing call, so a missing file reports "open <path>: no such
  // file or directory".
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return helpers::Fail(helpers::PathError("open", path, errno));
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    return helpers::Fail(helpers::PathError("read", path, errno));
  }
  auto p = ParseProfile(text.str());
  if (!p) {
    // Parse errors are wrapped with the path so the message names the file.
    return helpers::Fail(helpers::Wrap(p.error(), path));
  }
  return p;
}

}  // namespace headsim
