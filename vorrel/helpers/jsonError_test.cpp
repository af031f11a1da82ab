/*
 * Feeds nlohmann/json texts with a secret inside or after a broken token and checks that the
 * helper's message keeps the location and reason while no byte of the secret and no non-printable
 * byte remains.
 */
#include "vorrel/helpers/jsonError.hpp"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vorrel/helpers/text.hpp"

namespace helpers {
namespace {

using namespace std::string_literals;

// The library's own message for the text, through the helper.
std::string parseErrorOf(const std::string& text) {
  // A text that parses returns "parsed" and its dump, so it fails the prefix check with the
  // content visible.
  try {
    const nlohmann::json doc = nlohmann::json::parse(text);
    return "parsed " + doc.dump();
  } catch (const nlohmann::json::exception& e) {
    return JSONParseError(e.what()).Message();
  }
}

// Whatever byte stops the parser inside or after a secret, the error says what and where
// and holds none of the secret.
TEST(JSONParseError, SaysWhatAndWhereButNotTheTextRead) {
  // Each want is only a prefix of the message, and every text hides the same secret so one search
  // covers all cases.
  const struct {
    std::string text;
    std::string want;
  } cases[] = {
      {"{\"Key\": \"Sesame42\t\"}",
       "parse error at line 1, column 18: syntax error while parsing value - invalid string: "
       "control character U+0009 (HT) must be escaped to \\u0009 or \\t"},
      {"{\"Key\": \"Sesame42\x01\"}", "parse error at line 1, column 18: syntax error"},
      {"{\"Key\": \"Sesame42\x1b[2J\"}", "parse error at line 1, column 18: syntax error"},
      {"{\"Key\":\n \"Sesame42\n\"}", "parse error at line 3, column 0: syntax error"},
      {"{\"Key\": \"Sesame42\xff\"}",
       "parse error at line 1, column 18: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte"},
      {"{\"Key\": \"Sesame42\\q\"}", "parse error at line 1, column 19: syntax error"},
      {"{\"Key\": \"Sesame42",
       "parse error at line 1, column 18: syntax error while parsing value - invalid string: "
       "missing closing quote"},
      {"{\"Key\": Sesame42}",
       "parse error at line 1, column 9: syntax error while parsing value - invalid literal"},
      {"{\"Key\": 9e999, \"Sesame42\": 1}", "number overflow"},
      {"{\"Sesame42\" \"Key\"}",
       "parse error at line 1, column 17: syntax error while parsing object separator - "
       "unexpected string literal; expected ':'"},
      {"\x00\"Sesame42\""s, "parse error at line 1, column 1: syntax error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Quote(c.text));
    const std::string got = parseErrorOf(c.text);
    EXPECT_TRUE(got.starts_with(c.want)) << got;
    // The secret must not appear anywhere in the message.
    EXPECT_EQ(got.find("Sesame"), std::string::npos) << got;
    // Every character must be printable ASCII, so no control or high byte from the input survives.
    for (const char ch : got) {
      EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << Quote(got);
    }
  }
}

TEST(JSONParseError, KeepsAMessageWithoutQuotedInput) {
  // The tag is removed and the rest kept when no quotation follows; a message without a tag passes
  // unchanged.
  EXPECT_EQ(JSONParseError("[json.exception.type_error.302] type must be string, but is number")
                .Message(),
            "type must be string, but is number");
  EXPECT_EQ(JSONParseError("EOF").Message(), "EOF");
}

}  // namespace
}  // namespace helpers
