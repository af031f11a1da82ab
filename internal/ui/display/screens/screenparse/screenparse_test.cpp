/*
 * Checks that Encode writes a Screen as compact JSON, and that each member's String gives its
 * plain-text form. The Encode cases cover member order and which empty fields are left out, float
 * channel values written as their shortest text, the error for values that are not finite, and the
 * escaping of quotes, controls, HTML-sensitive characters and invalid UTF-8 in both values and
 * keys. Most tests are tables of cases run in a loop, each failure labelled with its case through
 * SCOPED_TRACE.
 */
#include "internal/ui/display/screens/screenparse/screenparse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace screenparse {
namespace {

// The message is streamed only when the check fails, so error() is read only when there is no
// value; the empty fallback then makes the caller's comparison fail as well, rather than crash.
std::string encoded(const Screen& screen) {
  const auto text = Encode(screen);
  EXPECT_TRUE(text.has_value()) << text.error().Message();
  return text.value_or("");
}

// The cases show which fields are always written and which are left out: Generic's Title, Update's
// Version and Menu's Title always appear, even when empty. Menu's Selection appears whenever it is
// set, even as {}. Empty maps, item lists and other empty strings are left out. Details keys come
// out sorted by byte, so "IP" comes before "wlan0".
TEST(Encode, MembersAndOmittedKeys) {
  struct Case {
    const char* name;
    Screen screen;
    std::string json;
  };
  const Case cases[] = {
      {"nothing", Screen{}, "{}"},
      {"generic only", Screen{.Generic = Generic{"Shutting down"}},
       R"({"Generic":{"Title":"Shutting down"}})"},
      {"generic empty title is still written", Screen{.Generic = Generic{}},
       R"({"Generic":{"Title":""}})"},
      {"details under the About key, empty map left out", Screen{.Details = Details{"About", {}}},
       R"({"About":{"Title":"About"}})"},
      {"details with entries in key order",
       Screen{.Details = Details{"Network", {{"wlan0", "10.0.0.2"}, {"IP", "none"}}}},
       R"({"About":{"Title":"Network","Details":{"IP":"none","wlan0":"10.0.0.2"}}})"},
      {"update with only a version", Screen{.Update = Update{"v1.2.3", "", ""}},
       R"({"Update":{"Version":"v1.2.3"}})"},
      {"update in full", Screen{.Update = Update{"", "50%", "Installing"}},
       R"({"Update":{"Version":"","Progress":"50%","Status":"Installing"}})"},
      {"dialogue", Screen{.Dialogue = Dialogue{"Turn off?"}},
       R"({"Dialogue":{"Message":"Turn off?"}})"},
      {"menu without selection or items", Screen{.Menu = Menu{"Settings", std::nullopt, {}}},
       R"({"Menu":{"Title":"Settings"}})"},
      {"menu items with empty texts",
       Screen{.Menu = Menu{"Units", MenuItem{}, {MenuItem{"ppm", ""}, MenuItem{"", "x"}, {}}}},
       R"({"Menu":{"Title":"Units","Selection":{},"Items":[{"Name":"ppm"},{"Value":"x"},{}]}})"},
      {"sensor with nothing", Screen{.Sensor = Sensor{}}, R"({"Sensor":{}})"},
      {"sensor in full",
       Screen{.Sensor = Sensor{"No values from head yet", {{"PM2.5", 12.5f}}, {{"Unit", "ug"}}}},
       R"({"Sensor":{"Error":"No values from head yet","Channels":{"PM2.5":12.5},)"
       R"("Info":{"Unit":"ug"}}})"},
      {"members in their fixed order",
       Screen{.Generic = Generic{"g"},
              .Details = Details{"d", {}},
              .Menu = Menu{"m", std::nullopt, {}},
              .Update = Update{"u", "", ""},
              .Dialogue = Dialogue{"q"},
              .Sensor = Sensor{}},
       R"({"Generic":{"Title":"g"},"About":{"Title":"d"},"Menu":{"Title":"m"},)"
       R"("Update":{"Version":"u"},"Dialogue":{"Message":"q"},"Sensor":{}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encoded(c.screen), c.json);
  }
}

// A float is written as the shortest text that reads back as the same float, not as its double:
// 1.0f/3.0f gives the 8 digits "0.33333334". Plain decimals are used from 1e-6 up to 1e20, and
// exponent form outside that range, as 1e21f gives "1e+21" and 1e-7f gives "1e-7". Negative zero
// keeps its sign.
TEST(Encode, ChannelValuesInShortestFloatText) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.1f, "0.1"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {1.0f, "1"},
      {-2.5f, "-2.5"},
      {123456.0f, "123456"},
      {1e6f, "1000000"},
      {16777216.0f, "16777216"},
      {3.4028235e38f, "3.4028235e+38"},
      {1e20f, "100000000000000000000"},
      {1e21f, "1e+21"},
      {0.0001f, "0.0001"},
      {1e-5f, "0.00001"},
      {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},
      {1.5e-10f, "1.5e-10"},
      {1e-45f, "1e-45"},
      {400.123f, "400.123"},
      {1.0f / 3.0f, "0.33333334"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(encoded(Screen{.Sensor = Sensor{"", {{"c", c.value}}, {}}}),
              std::string(R"({"Sensor":{"Channels":{"c":)") + c.text + "}}}");
  }
}

TEST(Encode, NumbersThatAreNotFiniteAreAnError) {
  for (float v : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity()}) {
    const auto text = Encode(Screen{.Sensor = Sensor{"", {{"c", v}}, {}}});
    ASSERT_FALSE(text.has_value());
    // rfind with position 0 matches only at the start, so this is a prefix test on the message.
    EXPECT_EQ(text.error().Message().rfind("json: unsupported value: ", 0), 0u)
        << text.error().Message();
  }
  // A double beyond the float range cannot be written either.
  EXPECT_FALSE(EncodeJSON(nlohmann::ordered_json{{"x", 1e300}}).has_value());
}

TEST(Encode, TextEscapes) {
  struct Case {
    std::string in;
    std::string out;  // the encoded title, with its quotes
  };
  const Case cases[] = {
      {"plain \"quoted\" back\\slash", R"("plain \"quoted\" back\\slash")"},
      {"line\nbreak\ttab\x01", R"("line\nbreak\ttab\u0001")"},
      {"<b>&amp;</b>", R"("\u003cb\u003e\u0026amp;\u003c/b\u003e")"},
      {"a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"µg/m³ ✓", "\"µg/m³ ✓\""},
      // Invalid UTF-8 is replaced, never refused.
      {"bad\xff"
       "byte",
       "\"bad\xEF\xBF\xBD"
       "byte\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(encoded(Screen{.Generic = Generic{c.in}}), R"({"Generic":{"Title":)" + c.out + "}}");
  }
  // Keys too.
  EXPECT_EQ(encoded(Screen{.Details = Details{"t", {{"k\xfe<", "v"}}}}),
            "{\"About\":{\"Title\":\"t\",\"Details\":{\"k\xEF\xBF\xBD\\u003c\":\"v\"}}}");
}

// DEL and the C1 controls, which the library writes as they are, are escaped too; the text
// stays valid JSON that reads back as the same names.
TEST(Encode, EightBitControlsAreEscaped) {
  // The last two bytes encode a character just past the C1 range, so they are written raw, as the
  // expected text shows.
  const std::string name = "PM\x7f\xc2\x9b[31m\xc2\x80\xc2\x9f\xc2\xa0";
  const std::string text = encoded(Screen{.Sensor = Sensor{"\xc2\x85", {{name, 1.5f}}, {}}});
  EXPECT_EQ(text,
            "{\"Sensor\":{\"Error\":\"\\u0085\",\"Channels\":{\"PM\\u007f\\u009b["
            "31m\\u0080\\u009f\xc2\xa0\":"
            "1.5}}}");
  // Parsing back with the library checks that every escape decodes to the original bytes, in the
  // value and in the key.
  const auto back = nlohmann::json::parse(text);
  EXPECT_EQ(back["Sensor"]["Error"], "\xc2\x85");
  EXPECT_TRUE(back["Sensor"]["Channels"].contains(name));
}

// Converting a Screen to ordered_json gives the same structure Encode writes, with Details under
// "About".
TEST(Encode, ConversionGivesTheOrderedValue) {
  const nlohmann::ordered_json j = Screen{.Details = Details{"t", {{"a", "1"}}}};
  ASSERT_TRUE(j.contains("About"));
  EXPECT_FALSE(j.contains("Details"));
  EXPECT_EQ(j["About"]["Details"]["a"], "1");
  // The encoding reads back as the same value.
  const auto text = EncodeJSON(j);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(nlohmann::ordered_json::parse(*text), j);
}

// Menu joins title, selection name and selection value with newlines and ignores its items. Update
// puts Progress first. Details appends key="value" plus a space per sorted entry. Sensor
// concatenates error, channels and info with no separators, and formats floats differently from
// Encode: 1e6f gives "1e+06" here but "1000000" in JSON.
TEST(TextForms, EachMember) {
  EXPECT_EQ(Generic{"Title"}.String(), "Title");
  EXPECT_EQ(Dialogue{"Sure?"}.String(), "Sure?");
  EXPECT_EQ((Menu{"Units", MenuItem{"Gas", "ppm"}, {}}.String()), "Units\nGas\nppm");
  EXPECT_EQ((Menu{"Units", std::nullopt, {MenuItem{"Gas", "ppm"}}}.String()), "Units\n\n");
  EXPECT_EQ((Update{"v2", "40%", "Copying"}.String()), "40%\nv2\nCopying");
  EXPECT_EQ((Update{"v2", "", ""}.String()), "\nv2\n");
  EXPECT_EQ((Details{"About", {}}.String()), "About");
  EXPECT_EQ((Details{"About", {{"IP", "1.2.3.4"}, {"Host", "box"}}}.String()),
            "AboutHost=\"box\" IP=\"1.2.3.4\" ");
  EXPECT_EQ((Sensor{"", {}, {}}.String()), "");
  EXPECT_EQ(
      (Sensor{"err", {{"CO2", 400.5f}, {"PM1", 0.1f}, {"T", 1e6f}}, {{"Unit", "ppm"}}}.String()),
      "errCO2=\"400.5\"PM1=\"0.1\"T=\"1e+06\"Unit=\"ppm\"");
}

}  // namespace
}  // namespace screenparse
