/*
 * Turns the text of set-up page requests into values: url-encoded form pairs, the credentials
 * taken from them, and the zone name of a time-zone JSON body. ParseForm splits on "&" and "=" and
 * decodes each side with unescape; ParseCredentials puts the body's pairs before the query's and
 * takes each field's first match. DecodeTimezoneBody feeds the body to nlohmann's SAX parser with
 * a TimezoneReader, which tracks nesting depth, keeps only top-level Timezone text and stops the
 * parse as soon as the shape is wrong.
 */
#include "internal/netcomms/webserver/requestFields.hpp"

#include <cstdint>
#include <exception>
#include <optional>

#include <nlohmann/json.hpp>

#include "vorrel/helpers/jsonError.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/strings.hpp"

namespace webserver {

namespace {

// "+" as a blank and "%XX" as the byte; none for a "%" without two hex digits after it.
std::optional<std::string> unescape(std::string_view s) {
  // The output never outgrows the input, since each three-byte escape becomes one byte.
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Two bytes must follow the "%": for "a%4" at i 1, 1 + 2 = 3 is not below the size 3, so the
      // whole text is refused.
      if (i + 2 >= s.size()) {
        return std::nullopt;
      }
      const std::optional<int> hi = helpers::HexDigit(s[i + 1]);
      const std::optional<int> lo = helpers::HexDigit(s[i + 2]);
      if (!hi || !lo) {
        return std::nullopt;
      }
      // The two digits make one byte, as in "%c3": 12 * 16 + 3 = 195, the byte 0xC3.
      out.push_back(static_cast<char>(*hi * 16 + *lo));
      // Skips the two digits just read; the loop's own step passes the "%".
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The first value of a field in the pairs, or none.
const std::string* firstValue(const std::vector<std::pair<std::string, std::string>>& pairs,
                              std::string_view name) {
  // A repeated key yields its first value; the returned pointer points into pairs and is good only
  // while pairs lives.
  for (const auto& [key, value] : pairs) {
    if (key == name) {
      return &value;
    }
  }
  return nullptr;
}

using Json = nlohmann::json;

// Walks the parser's events without building the document: only the top level's members
// named "Timezone" are looked at, so any size or depth of JSON costs no memory beyond the
// parser's own nesting stack.
class TimezoneReader {
 public:
  bool null() { return scalar(nullptr, true); }
  bool boolean(bool) { return scalar(nullptr, false); }
  bool number_integer(Json::number_integer_t) { return scalar(nullptr, false); }
  bool number_unsigned(Json::number_unsigned_t) { return scalar(nullptr, false); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(nullptr, false); }
  bool string(Json::string_t& s) { return scalar(&s, false); }
  bool binary(Json::binary_t&) { return scalar(nullptr, false); }

  bool start_object(std::size_t) { return container(true); }
  bool end_object() {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) { return container(false); }
  bool end_array() {
    --depth_;
    return true;
  }
  bool key(Json::string_t& k) {
    // Only keys of the body's own object count, and each one resets member_, so a later "Timezone"
    // in any letter case overwrites name_ and the last one wins.
    if (depth_ == 1) {
      member_ = helpers::EqualFold(k, "Timezone");
    }
    return true;
  }
  // Keeps the first error only, and returning false stops the parse.
  bool parse_error(std::size_t, const std::string&, const Json::exception& ex) {
    if (!err_) {
      err_ = helpers::JSONParseError(ex.what());
    }
    return false;
  }

  helpers::Error Err() const { return err_; }
  const std::string& Name() const { return name_; }

 private:
  bool fail(std::string_view what) {
    err_ = helpers::Error::New(std::string(what));
    return false;
  }

  // A value that is not a container, at any depth.
  bool scalar(const std::string* text, bool isNull) {
    if (depth_ == 0) {
      // The whole body: only null (an empty request) is allowed besides an object.
      return isNull ? true : fail("the time-zone request is not a JSON object");
    }
    // A null member leaves name_ as it was, so {"Timezone": "UTC", "timezone": null} still gives
    // "UTC".
    if (depth_ == 1 && member_) {
      member_ = false;
      if (text != nullptr) {
        name_ = *text;
      } else if (!isNull) {
        return fail("the time-zone request's Timezone is not a text");
      }
    }
    return true;
  }

  // Only an object may be the whole body, and a Timezone member may not be a container; otherwise
  // depth rises, and the matching end handler lowers it again.
  bool container(bool object) {
    if (depth_ == 0 && !object) {
      return fail("the time-zone request is not a JSON object");
    }
    if (depth_ == 1 && member_) {
      return fail("the time-zone request's Timezone is not a text");
    }
    ++depth_;
    return true;
  }

  // 0 outside the body, 1 inside the top-level object, more inside nested containers.
  std::size_t depth_ = 0;
  bool member_ = false;
  std::string name_;
  helpers::Error err_;
};

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseForm(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!text.empty()) {
    const std::size_t amp = text.find('&');
    const std::string_view pair = text.substr(0, amp);
    // With no further "&" the rest is the last pair, and text becomes empty, ending the loop.
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    // Skips the empty pieces of "&&a=1&&".
    if (pair.empty()) {
      continue;
    }
    const std::size_t eq = pair.find('=');
    const std::string_view rawKey = pair.substr(0, eq);
    const std::string_view rawValue =
        eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    // The pair is dropped whole, as "x;y=1"; a ";" in the value is kept.
    if (rawKey.find(';') != std::string_view::npos) {
      continue;
    }
    std::optional<std::string> key = unescape(rawKey);
    std::optional<std::string> value = unescape(rawValue);
    // A broken escape on either side drops only this pair.
    if (!key || !value) {
      continue;
    }
    pairs.emplace_back(std::move(*key), std::move(*value));
  }
  return pairs;
}

bool IsFormContentType(std::string_view contentType) {
  // Parameters after the first ";" are cut and blanks or tabs trimmed, so
  // "Application/X-WWW-Form-Urlencoded ; charset=UTF-8" compares as the bare type, ignoring letter
  // case.
  const std::string_view media = contentType.substr(0, contentType.find(';'));
  std::size_t b = 0;
  std::size_t e = media.size();
  while (b < e && (media[b] == ' ' || media[b] == '\t')) {
    ++b;
  }
  while (e > b && (media[e - 1] == ' ' || media[e - 1] == '\t')) {
    --e;
  }
  return helpers::EqualFold(media.substr(b, e - b), "application/x-www-form-urlencoded");
}

Credentials ParseCredentials(std::string_view query, std::string_view contentType,
                             std::string_view body) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // An empty body or another content type adds no pairs, leaving only the query's.
  if (!body.empty() && IsFormContentType(contentType)) {
    pairs = ParseForm(body);
  }
  // Query pairs go after the body's, so the body's value wins even when empty: body "wifi-ssid="
  // with query "wifi-ssid=Q" gives an empty SSID.
  std::vector<std::pair<std::string, std::string>> fromQuery = ParseForm(query);
  pairs.insert(pairs.end(), std::make_move_iterator(fromQuery.begin()),
               std::make_move_iterator(fromQuery.end()));
  Credentials c;
  if (const std::string* v = firstValue(pairs, kSSIDField)) {
    c.SSID = *v;
  }
  if (const std::string* v = firstValue(pairs, kPasswordField)) {
    c.Password = *v;
  }
  return c;
}

helpers::Result<std::string> DecodeTimezoneBody(std::string_view body) {
  // A blank body is refused here with its own message rather than reaching the parser.
  if (helpers::TrimSpace(body).empty()) {
    return helpers::Fail(helpers::Error::New("the time-zone request is empty"));
  }
  TimezoneReader reader;
  bool ok = false;
  try {
    // Not strict: the first JSON value counts and whatever follows it is left unread.
    ok = Json::sax_parse(body.begin(), body.end(), &reader, nlohmann::json::input_format_t::json,
                         false);
  } catch (const std::exception& ex) {
    // Any exception the parser throws becomes a wrapped parse error instead of escaping.
    return helpers::Fail(
        helpers::Wrap(helpers::JSONParseError(ex.what()), "reading the time-zone request"));
  }
  // ok is false when a handler stopped the parse; the reader's error says why, with a general
  // message if it kept none.
  if (!ok || reader.Err()) {
    helpers::Error err = reader.Err();
    return helpers::Fail(err ? err : helpers::Error::New("the time-zone request is not JSON"));
  }
  // Empty when the body was null or its object had no text Timezone member.
  return reader.Name();
}

}  // namespace webserver
