/*
 * Table-driven checks of the request-field parsers: each case goes through ParseForm,
 * ParseCredentials or DecodeTimezoneBody and is compared with the expected result, with the input
 * printed on failure. The last test checks that a parse error's message reports a position but
 * holds none of the body's bytes and only printable ASCII.
 */
#include "internal/netcomms/webserver/requestFields.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "internal/testsupport/testsupport.hpp"
#include "vorrel/helpers/text.hpp"

namespace webserver {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(ParseForm, DecodesPairsInOrderAndSkipsBrokenOnes) {
  struct Case {
    std::string text;
    Pairs want;
  };
  // The cases show that order and repeated keys are kept, that a value may hold further "=", that
  // a key without "=" gets an empty value, and that "%00" decodes to a NUL byte.
  const std::vector<Case> cases = {
      {"", {}},
      {"a=1&b=two", {{"a", "1"}, {"b", "two"}}},
      {"a=x+y%21%c3%A9", {{"a", "x y!\xc3\xa9"}}},
      {"flag&=v&k=", {{"flag", ""}, {"", "v"}, {"k", ""}}},
      {"&&a=1&&", {{"a", "1"}}},
      {"a=1=2", {{"a", "1=2"}}},
      {"a=1&a=2", {{"a", "1"}, {"a", "2"}}},
      // A broken escape or a ";" in the key drops that pair only.
      {"a=%zz&b=%4&c=%&d=ok", {{"d", "ok"}}},
      {"x;y=1&z=2;3", {{"z", "2;3"}}},
      {"%00=%0a", {{std::string(1, '\0'), "\n"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseForm(c.text), c.want) << c.text;
  }
}

TEST(ParseCredentials, BodyFirstThenQueryAndOnlyFormBodies) {
  struct Case {
    std::string query, contentType, body;
    std::string ssid, password;
  };
  // Field names match exactly, so "WIFI-SSID" is not read, and a repeated query field gives its
  // first value.
  const std::vector<Case> cases = {
      {"wifi-ssid=Lab&password=secret123", "", "", "Lab", "secret123"},
      {"", "application/x-www-form-urlencoded", "wifi-ssid=Lab&password=p+w", "Lab", "p w"},
      {"", "Application/X-WWW-Form-Urlencoded ; charset=UTF-8", "wifi-ssid=A", "A", ""},
      // The body's value comes first, even an empty one; the query fills what it lacks.
      {"wifi-ssid=Q&password=fromquery", "application/x-www-form-urlencoded", "wifi-ssid=B", "B",
       "fromquery"},
      {"wifi-ssid=Q", "application/x-www-form-urlencoded", "wifi-ssid=&password=x", "", "x"},
      // Another kind of body is not read.
      {"", "text/plain", "wifi-ssid=Lab&password=secret123", "", ""},
      {"", "multipart/form-data; boundary=x", "wifi-ssid=Lab", "", ""},
      {"wifi-ssid=One&wifi-ssid=Two", "", "", "One", ""},
      {"WIFI-SSID=Lab&Password=x", "", "", "", ""},
  };
  for (const Case& c : cases) {
    const Credentials got = ParseCredentials(c.query, c.contentType, c.body);
    EXPECT_EQ(got.SSID, c.ssid) << c.query << " | " << c.body;
    EXPECT_EQ(got.Password, c.password) << c.query << " | " << c.body;
  }
}

TEST(DecodeTimezoneBody, TakesTheTimezoneMemberOfAnObject) {
  struct Case {
    std::string body;
    std::string want;
  };
  // The second case shows a nested "Timezone": 5 ignored because only depth 1 counts; the fourth,
  // that a later key in another letter case replaces the first.
  const std::vector<Case> cases = {
      {R"({"Timezone": "Europe/Berlin"})", "Europe/Berlin"},
      {R"( {"other": [1, {"Timezone": 5}], "Timezone": "UTC"} )", "UTC"},
      {R"({"timezone": "Asia/Tokyo"})", "Asia/Tokyo"},
      {R"({"Timezone": "UTC", "TIMEZONE": "Asia/Tokyo"})", "Asia/Tokyo"},
      {R"({"Timezone": "UTC"} trailing words)", "UTC"},
      {R"({"Timezone": null})", ""},
      {R"({})", ""},
      {"null", ""},
      {R"({"Timezone": "\u00e9\n"})", "\xc3\xa9\n"},
  };
  for (const Case& c : cases) {
    const helpers::Result<std::string> got = DecodeTimezoneBody(c.body);
    // ASSERT ends the test at the first refused body, since *got would then hold no value.
    ASSERT_TRUE(got) << c.body << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.body;
  }
}

TEST(DecodeTimezoneBody, RefusesWhatIsNotATimeZoneRequest) {
  // The bodies break different rules: blank, unfinished JSON, a non-text member, a body that is
  // not an object, invalid UTF-8 in a string, and 100000 "[" refused at the first bracket because
  // an array cannot be the body.
  const std::vector<std::string> bodies = {
      "",
      "  \n",
      "{",
      R"({"Timezone": "UTC")",
      R"({"Timezone": 1})",
      R"({"Timezone": ["UTC"]})",
      R"({"Timezone": {"name": "UTC"}})",
      R"({"Timezone": true})",
      R"(["UTC"])",
      R"("UTC")",
      "42",
      "{\"Timezone\": \"\xff\"}",
      std::string(100'000, '['),
  };
  for (const std::string& b : bodies) {
    EXPECT_FALSE(DecodeTimezoneBody(b)) << b.substr(0, 40);
  }
}

// The parser's errors say what and where; the bytes it read (control bytes, invalid UTF-8,
// whatever a client chose to send) stay out of the error, which the server logs.
TEST(DecodeTimezoneBody, AParseErrorHoldsNothingTheClientSent) {
  // Each body makes the parser fail on bytes the client chose: control bytes, invalid UTF-8, a raw
  // tab inside a string, a bare word.
  const std::string bodies[] = {
      "{\"T\x7f\xff\x1b\n:x}",
      "{\"Timezone\": \"Secret\t\"}",
      "{\"Timezone\": \"Secret\x1b[2J\"}",
      "{\"Timezone\": \"Secret\xff\"}",
      "{\"Timezone\": Secret}",
  };
  for (const std::string& b : bodies) {
    // Each failure is labelled with the body as helpers::Quote renders it.
    SCOPED_TRACE(helpers::Quote(b));
    const helpers::Result<std::string> got = DecodeTimezoneBody(b);
    ASSERT_FALSE(got.has_value());
    const std::string& msg = got.error().Message();
    // The message must come from the parser's own position report, not from DecodeTimezoneBody's
    // fallback texts.
    EXPECT_TRUE(msg.starts_with("parse error at line ")) << msg;
    EXPECT_EQ(msg.find("Secret"), std::string::npos) << msg;
    // Every byte of the message must lie between blank and tilde.
    for (const char c : msg) {
      EXPECT_TRUE(c >= 0x20 && c < 0x7F) << helpers::Quote(msg);
    }
  }
}

}  // namespace
}  // namespace webserver
