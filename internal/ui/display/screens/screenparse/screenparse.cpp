/*
 * Screen records become ordered JSON values through the to_json overloads, keeping members in
 * declaration order. EncodeJSON then writes that tree itself instead of calling the library's
 * dump. Each string goes through the library's quoting, with invalid UTF-8 replaced, and then
 * extra web escaping. Each float is narrowed back to 32 bits and written as its shortest text. A
 * non-finite or out-of-range number stops the walk with an error, and exceptions thrown by the
 * library are turned into errors too. The String methods give plain-text forms that are separate
 * from the JSON.
 */
#include "internal/ui/display/screens/screenparse/screenparse.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "vorrel/helpers/text.hpp"

namespace screenparse {

namespace {

using Json = nlohmann::ordered_json;

// The characters that JSON readers embedded in web pages could take for markup or line
// ends, and the control characters the library leaves as they are (DEL, U+0080 to U+009F),
// written as escapes. `quoted` is the library's valid UTF-8.
void appendEscapedForWeb(std::string& out, std::string_view quoted) {
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '\x7F') {
      out += "\\u007f";
    } else if (c == '\xC2' && i + 1 < quoted.size() &&
               static_cast<unsigned char>(quoted[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(quoted[i + 1]) <= 0x9F) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(quoted[i + 1]));
      // Consumes the continuation byte, which has been written as part of the escape.
      ++i;
    } else if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < quoted.size() && quoted[i + 1] == '\x80' &&
               (quoted[i + 2] == '\xA8' || quoted[i + 2] == '\xA9')) {
      out += quoted[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out.push_back(c);
    }
  }
}

void appendString(std::string& out, const std::string& s) {
  // The library's quoting, with every invalid UTF-8 byte replaced by U+FFFD.
  const std::string quoted = Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
  appendEscapedForWeb(out, quoted);
}

// The JSON text of a 32-bit float: its shortest digits, in plain decimal from 1e-6 up to
// below 1e21 and in exponent form ("1e-7", "1.5e+22") beyond.
helpers::Result<std::string> floatText(double value) {
  // Also rejects finite doubles beyond float range, which would become infinite when cast to
  // float.
  if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
    return helpers::Fail(
        helpers::Errorf("json: unsupported value: {}", helpers::FormatFloat(value, 32)));
  }
  const auto f = static_cast<float>(value);

  // Split the shortest text ("-1.234567e+06", "0.0001", "123.5") into sign, digits and
  // the position of the decimal point relative to the first digit.
  const std::string text = helpers::FormatFloat(f, 32);
  std::string_view rest = text;
  const bool negative = !rest.empty() && rest.front() == '-';
  if (negative) {
    rest.remove_prefix(1);
  }
  std::string digits;
  // -1 means no '.' has been seen yet.
  int point = -1;
  int exponent = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '.') {
      point = static_cast<int>(digits.size());
    } else if (c == 'e') {
      // atoi reads signed exponents such as "+06" and "-07".
      exponent = std::atoi(std::string(rest.substr(i + 1)).c_str());
      break;
    } else {
      digits.push_back(c);
    }
  }
  if (point < 0) {
    point = static_cast<int>(digits.size());
  }
  // point now counts the digits before the decimal point. For example, "-1.234567e+06" gives
  // digits 1234567 with point 1+6=7.
  point += exponent;
  // Leading zeros move the point left: "0.0001" gives digits 00001 with point 1, which becomes 1
  // with point -3.
  while (digits.size() > 1 && digits.front() == '0') {
    digits.erase(0, 1);
    --point;
  }
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
  }

  std::string out = negative ? "-" : "";
  // Zero keeps its sign, so negative zero is written "-0".
  if (digits == "0") {
    return out + "0";
  }
  const float magnitude = std::fabs(f);
  if (magnitude < 1e-6f || magnitude >= 1e21f) {
    out.push_back(digits.front());
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    // Scientific form keeps one digit before the point. For 1e-7, digits 1 and point -6 give e=-7,
    // so the text is "1e-7".
    const int e = point - 1;
    out += e < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(e));
    return out;
  }
  const auto size = static_cast<int>(digits.size());
  // With point -3 and digits 1 this gives "0." plus three zeros plus "1", i.e. "0.0001". With
  // point 7 and seven digits, the whole digit string is written with no point.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= size) {
    out += digits;
    out.append(static_cast<std::size_t>(point - size), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

// Recurses through the tree and stops at the first error, leaving `out` partly written; EncodeJSON
// then returns only the error. Object keys come out in insertion order because the type is
// ordered_json.
helpers::Error appendValue(std::string& out, const Json& j) {
  switch (j.type()) {
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) {
          out.push_back(',');
        }
        first = false;
        appendString(out, it.key());
        out.push_back(':');
        if (auto err = appendValue(out, it.value())) {
          return err;
        }
      }
      out.push_back('}');
      return {};
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : j) {
        if (!first) {
          out.push_back(',');
        }
        first = false;
        if (auto err = appendValue(out, item)) {
          return err;
        }
      }
      out.push_back(']');
      return {};
    }
    case Json::value_t::string:
      appendString(out, j.get_ref<const std::string&>());
      return {};
    case Json::value_t::number_float: {
      auto text = floatText(j.get<double>());
      if (!text) {
        return text.error();
      }
      out += *text;
      return {};
    }
    default:
      // null, booleans and integers.
      out += j.dump();
      return {};
  }
}

// Leaves the key out entirely when the optional is empty, which is how absent records stay out of
// the JSON.
template <typename T>
void setIfPresent(Json& j, const char* key, const std::optional<T>& v) {
  if (v) {
    j[key] = *v;
  }
}

// The value is inserted as it is, with no escaping, and no separator is added; callers decide what
// goes between entries.
void appendQuotedEntry(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += "=\"";
  out += value;
  out += '"';
}

}  // namespace

std::string Generic::String() const {
  return Title;
}

std::string Details::String() const {
  // The first entry follows the title directly. With title "A" and {x: "1"} the result is `Ax="1"
  // `, with a trailing blank.
  std::string out = Title;
  for (const auto& [key, value] : Details) {
    appendQuotedEntry(out, key, value);
    out.push_back(' ');
  }
  return out;
}

std::string Menu::String() const {
  std::string out = Title;
  out.push_back('\n');
  if (Selection) {
    out += Selection->Name;
    out.push_back('\n');
    out += Selection->Value;
  } else {
    out.push_back('\n');
  }
  return out;
}

std::string Update::String() const {
  // The lines run progress, version, status, while the JSON starts with Version.
  return Progress + "\n" + Version + "\n" + Status;
}

std::string Dialogue::String() const {
  return Message;
}

std::string Sensor::String() const {
  std::string out = Error;
  for (const auto& [name, value] : Channels) {
    // Channel values are written through helpers::TextOf; entries run together with no separator.
    appendQuotedEntry(out, name, helpers::TextOf(value));
  }
  for (const auto& [key, value] : Info) {
    appendQuotedEntry(out, key, value);
  }
  return out;
}

void to_json(Json& j, const Generic& v) {
  j = Json{{"Title", v.Title}};
}

void to_json(Json& j, const Details& v) {
  j = Json{{"Title", v.Title}};
  if (!v.Details.empty()) {
    j["Details"] = v.Details;
  }
}

void to_json(Json& j, const MenuItem& v) {
  j = Json::object();
  if (!v.Name.empty()) {
    j["Name"] = v.Name;
  }
  if (!v.Value.empty()) {
    j["Value"] = v.Value;
  }
}

void to_json(Json& j, const Menu& v) {
  j = Json{{"Title", v.Title}};
  setIfPresent(j, "Selection", v.Selection);
  if (!v.Items.empty()) {
    j["Items"] = v.Items;
  }
}

void to_json(Json& j, const Update& v) {
  j = Json{{"Version", v.Version}};
  if (!v.Progress.empty()) {
    j["Progress"] = v.Progress;
  }
  if (!v.Status.empty()) {
    j["Status"] = v.Status;
  }
}

void to_json(Json& j, const Dialogue& v) {
  j = Json{{"Message", v.Message}};
}

void to_json(Json& j, const Sensor& v) {
  j = Json::object();
  if (!v.Error.empty()) {
    j["Error"] = v.Error;
  }
  if (!v.Channels.empty()) {
    Json channels = Json::object();
    for (const auto& [name, value] : v.Channels) {
      // Widened to double for the JSON value; floatText narrows it back, so 0.1f is written "0.1"
      // rather than its longer double digits.
      channels[name] = static_cast<double>(value);
    }
    j["Channels"] = std::move(channels);
  }
  if (!v.Info.empty()) {
    j["Info"] = v.Info;
  }
}

void to_json(Json& j, const Screen& v) {
  j = Json::object();
  setIfPresent(j, "Generic", v.Generic);
  // The Details member is written under the key "About", unlike the other members.
  setIfPresent(j, "About", v.Details);
  setIfPresent(j, "Menu", v.Menu);
  setIfPresent(j, "Update", v.Update);
  setIfPresent(j, "Dialogue", v.Dialogue);
  setIfPresent(j, "Sensor", v.Sensor);
}

helpers::Result<std::string> EncodeJSON(const Json& value) {
  std::string out;
  // The walk can still throw from inside the library, so exceptions are caught and become errors
  // like the float failures.
  try {
    if (auto err = appendValue(out, value)) {
      return helpers::Fail(err);
    }
  } catch (const std::exception& e) {
    return helpers::Fail(helpers::Errorf("json: {}", e.what()));
  }
  return out;
}

helpers::Result<std::string> Encode(const Screen& screen) {
  try {
    // Building the JSON from the records can throw before EncodeJSON runs, so this call needs its
    // own catch.
    return EncodeJSON(Json(screen));
  } catch (const std::exception& e) {
    return helpers::Fail(helpers::Errorf("json: {}", e.what()));
  }
}

}  // namespace screenparse
