// The text forms of logs, dumps and files: durations, floats, quoted texts, time layouts,
// and the joined message text.
#include <date/date.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/text.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace helpers {
namespace {

using namespace std::chrono_literals;

// Each case pairs a duration with its expected text. Zero prints as "0s", and sub-second values
// use the largest fitting unit, with a µ sign for microseconds. A duration of a minute or more
// always shows its seconds ("1m0s"). Both ends of the range are included; the minimum shows a
// magnitude one nanosecond larger than the maximum.
TEST(DurationText, Format) {
  const struct {
    Duration d;
    const char* text;
  } cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {1100ns, "1.1\u00b5s"},
      {2200us, "2.2ms"},
      {100ms, "100ms"},
      {1500ms, "1.5s"},
      {3300ms, "3.3s"},
      {1min, "1m0s"},
      {2min, "2m0s"},
      {4min + 5s, "4m5s"},
      {4min + 5001ms, "4m5.001s"},
      {5h + 6min + 7001ms, "5h6m7.001s"},
      {8min + 1ns, "8m0.000000001s"},
      {1h, "1h0m0s"},
      {-1500ms, "-1.5s"},
      {-1us, "-1\u00b5s"},
      {Duration::max(), "2562047h47m16.854775807s"},
      {Duration::min(), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) {
    // The raw count in nanoseconds is attached to a failure so it shows which case went wrong.
    EXPECT_EQ(FormatDuration(c.d), c.text) << c.d.count();
  }
}

// Accepted forms include a bare zero without a unit and signs "+" and "-". A fraction may lack
// digits on one side ("5.s", ".5s"). Both the micro sign U+00B5 and the Greek mu U+03BC are
// accepted, and units may come in any order ("10.5s4m"). Each end of the range is accepted
// exactly, written either in nanoseconds or in hours, minutes and seconds.
TEST(DurationText, ParseAcceptsGoForms) {
  const struct {
    const char* text;
    Duration d;
  } cases[] = {
      {"0", 0ns},
      {"-0", 0ns},
      {"+0", 0ns},
      {"5s", 5s},
      {"-5s", -5s},
      {"+5s", 5s},
      {"5.s", 5s},
      {".5s", 500ms},
      {"1.004s", 1004ms},
      {"100.00100s", 100001ms},
      {"10ns", 10ns},
      {"11us", 11us},
      {"12\u00b5s", 12us},
      {"12\u03bcs", 12us},
      {"13ms", 13ms},
      {"15m", 15min},
      {"16h", 16h},
      {"3h30m", 3h + 30min},
      {"10.5s4m", 4min + 10500ms},
      {"-2m3.4s", -(2min + 3400ms)},
      {"1h2m3s4ms5us6ns", 1h + 2min + 3s + 4ms + 5us + 6ns},
      {"0.3333333333333333333h", 20min},
      {"9223372036854775807ns", Duration::max()},
      {"2562047h47m16.854775807s", Duration::max()},
      {"-9223372036854775808ns", Duration::min()},
      {"0.830103483285477580700h", 49min + 48s + 372539827ns},
      {"1m0s", 1min},
      {"100ms", 100ms},
  };
  for (const auto& c : cases) {
    const auto got = ParseDuration(c.text);
    // ASSERT stops the case here, since dereferencing got on the next line after a failed parse
    // would not be valid.
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().Message();
    EXPECT_EQ(*got, c.d) << c.text;
  }
}

// Every rejected text must produce its exact message, with the input quoted and non-ASCII bytes
// shown as \xNN. A number other than zero without a unit fails for the missing unit. Single terms
// past either end of the range fail, and so does a sum of terms that passes an end. The "\xff"
// literal is split so the compiler does not take the following "ff" into the hex escape.
TEST(DurationText, ParseRejectsWithGoMessages) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "time: invalid duration \"\""},
      {"3", "time: missing unit in duration \"3\""},
      {"-", "time: invalid duration \"-\""},
      {"s", "time: invalid duration \"s\""},
      {".", "time: invalid duration \".\""},
      {".s", "time: invalid duration \".s\""},
      {"1d", "time: unknown unit \"d\" in duration \"1d\""},
      {"1.5 s", "time: unknown unit \" s\" in duration \"1.5 s\""},
      {"\xff"
       "ff",
       "time: invalid duration \"\\xffff\""},
      {"9223372036854775808ns", "time: invalid duration \"9223372036854775808ns\""},
      {"-9223372036854775809ns", "time: invalid duration \"-9223372036854775809ns\""},
      {"3000000h", "time: invalid duration \"3000000h\""},
      {"2562048h", "time: invalid duration \"2562048h\""},
      {"2562047h47m16.854775808s", "time: invalid duration \"2562047h47m16.854775808s\""},
      // Two terms of 2^63 each: their sum must not wrap round to zero.
      {"9223372036854775808ns9223372036854775808ns",
       "time: invalid duration \"9223372036854775808ns9223372036854775808ns\""},
      {"-9223372036854775808ns1ns", "time: invalid duration \"-9223372036854775808ns1ns\""},
  };
  for (const auto& c : cases) {
    const auto got = ParseDuration(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().Message(), c.message);
  }
}

// Each duration must come back unchanged after FormatDuration and then ParseDuration. The picks
// cross unit boundaries (999ns to 1us, 59s to 61s) and mix hours with a lone nanosecond or
// milliseconds.
TEST(DurationText, RoundTrips) {
  for (Duration d : std::initializer_list<Duration>{1ns, 999ns, 1us, 1500us, 59s, 61s, 3601s + 1ns,
                                                    1000h + 7ms}) {
    EXPECT_EQ(ParseDuration(FormatDuration(d)).value(), d) << FormatDuration(d);
  }
}

// bits picks the width whose shortest round-tripping text is wanted. 0.1f at 32 bits reads "0.1",
// but the same float widened to double and printed at 64 bits needs "0.10000000149011612".
// Exponent form starts at 1e+06 and at 1e-05, always with at least two exponent digits.
TEST(FloatText, ShortestFormWithExponentOutsideMinus4To5) {
  const struct {
    double v;
    int bits;
    const char* text;
  } cases[] = {
      {0, 64, "0"},
      {-0.0, 64, "-0"},
      {1, 64, "1"},
      {-1.5, 64, "-1.5"},
      {0.1, 64, "0.1"},
      {100, 64, "100"},
      {123456, 64, "123456"},
      {1e6, 64, "1e+06"},
      {1234567, 64, "1.234567e+06"},
      {0.0001, 64, "0.0001"},
      {0.00001, 64, "1e-05"},
      {0.000123, 64, "0.000123"},
      {1e21, 64, "1e+21"},
      {1e100, 64, "1e+100"},
      {5e-324, 64, "5e-324"},
      {3.14159, 64, "3.14159"},
      {0.1f, 32, "0.1"},
      {3.3f, 32, "3.3"},
      {16777216.0f, 32, "1.6777216e+07"},
      {static_cast<double>(0.1f), 64, "0.10000000149011612"},
      {std::nan(""), 64, "NaN"},
      {std::numeric_limits<double>::infinity(), 64, "+Inf"},
      {-std::numeric_limits<double>::infinity(), 32, "-Inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFloat(c.v, c.bits), c.text) << c.text;
  }
}

TEST(QuotedText, GoEscapes) {
  EXPECT_EQ(Quote("abc"), "\"abc\"");
  EXPECT_EQ(Quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(Quote("\a\b\f\n\r\t\v"), "\"\\a\\b\\f\\n\\r\\t\\v\"");
  // The explicit length 3 makes the leading NUL part of the text instead of ending the C string.
  EXPECT_EQ(Quote(std::string_view("\x00\x1f\x7f", 3)), "\"\\x00\\x1f\\x7f\"");
  EXPECT_EQ(Quote("\u00b5g/m\u00b3"), "\"\u00b5g/m\u00b3\"");
  EXPECT_EQ(Quote("\u0085"), "\"\\u0085\"");
  // The literal is split so that 'a' is not read into the \xff hex escape.
  EXPECT_EQ(Quote("\xff"
                  "a"),
            "\"\\xffa\"");
  EXPECT_EQ(Quote("\xe2\x82"), "\"\\xe2\\x82\"");  // truncated sequence
  EXPECT_EQ(QuoteASCII("\u00b5s\"\\"), "\"\\xc2\\xb5s\\\"\\\\\"");
}

// Control characters escaped as in a quoted text, without quotes; every other byte kept.
TEST(EscapeControls, OnlyControlCharactersChange) {
  using namespace std::string_view_literals;
  // Each input is checked once with the default LineFeeds::Escape and once with LineFeeds::Keep;
  // the two results differ only at a line feed. A CR LF inside a value is written as "\\r\\n", so
  // the words after it stay on the same line. ESC and the two-byte U+009B appear as visible
  // escapes. A lone 0x80 to 0x9F byte is escaped, while other invalid bytes, tabs, backslashes,
  // quotes and U+00A0 pass through. The "nul" case uses an sv literal so the NUL byte is counted.
  const struct {
    std::string_view in;
    std::string_view escaped;
    std::string_view keepingLF;
  } cases[] = {
      {"plain text", "plain text", "plain text"},
      {"\x1b[2J", "\\x1b[2J", "\\x1b[2J"},
      {"a\r\nFORGED level=error", "a\\r\\nFORGED level=error", "a\\r\nFORGED level=error"},
      {"\a\b\f\v", "\\a\\b\\f\\v", "\\a\\b\\f\\v"},
      {"nul\x00"
       "end"sv,
       "nul\\x00end", "nul\\x00end"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f", "\\x01\\x1f\\x7f"},
      {"PM\xc2\x9b[31m", "PM\\u009b[31m", "PM\\u009b[31m"},  // U+009B
      {"\xc2\x80\xc2\x9f", "\\u0080\\u009f", "\\u0080\\u009f"},
      {"lone \x9b and \x80", "lone \\x9b and \\x80", "lone \\x9b and \\x80"},
      {"tab\tstays", "tab\tstays", "tab\tstays"},
      {"\u00b5g/m\u00b3 \u20ac \U0001f600", "\u00b5g/m\u00b3 \u20ac \U0001f600",
       "\u00b5g/m\u00b3 \u20ac \U0001f600"},  // continuation bytes 0x82 0x9f are in sequences
      {"back\\slash \"q\"", "back\\slash \"q\"", "back\\slash \"q\""},
      {"\xff\xfe\xa0 kept", "\xff\xfe\xa0 kept", "\xff\xfe\xa0 kept"},
      {"\xe2\x82", "\xe2\\x82", "\xe2\\x82"},  // truncated: the lead byte stays
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp", "\xc2\xa0nbsp"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // Quote(c.in) makes the control bytes of a failing input readable in the message.
    EXPECT_EQ(EscapeControls(c.in), c.escaped) << Quote(c.in);
    EXPECT_EQ(EscapeControls(c.in, LineFeeds::Keep), c.keepingLF) << Quote(c.in);
  }
}

// Every single byte at every place of a longer text: the scan that passes over printable
// ASCII in steps of several bytes misses none.
TEST(EscapeControls, EveryByteAtEveryPlace) {
  // Index b - 7 maps bytes 7 to 13 onto their escape letters. The 't' entry is never used because
  // a tab is kept.
  const std::string_view named = "abtnvfr";  // \a (7) to \r (13)
  // The expected output is a named escape for bytes 7 to 13 except tab. C0 controls, DEL and 0x80
  // to 0x9F get \xNN, since a single byte 0x80 to 0x9F is never a valid UTF-8 sequence. Any other
  // byte, 0xA0 to 0xFF included, is kept as it is.
  for (int b = 0; b < 256; ++b) {
    std::string want(1, static_cast<char>(b));
    if (b >= 7 && b <= 13 && b != '\t') {
      want = std::string("\\") + named[static_cast<std::size_t>(b - 7)];
    } else if ((b < 0x20 && b != '\t') || (b >= 0x7F && b <= 0x9F)) {
      want = fmt::format("\\x{:02x}", b);
    }
    // The byte is placed at each of positions 0 to 19 of a 24-byte filler text. This puts it at
    // every offset relative to a multi-byte scanning step, always with at least four filler bytes
    // after it.
    for (std::size_t at = 0; at < 20; ++at) {
      std::string in(24, 'x');
      in[at] = static_cast<char>(b);
      std::string out = in;
      // The escape replaces the one byte, so the expected text grows by the escape's extra length.
      out.replace(at, 1, want);
      ASSERT_EQ(EscapeControls(in), out) << b << " at " << at;
    }
  }
}

// Escaping from an offset leaves what comes before it alone.
TEST(EscapeControls, FromAnOffset) {
  // Offset 6 falls inside "kept", after the first ESC at byte 0. That ESC stays raw, while the
  // ESC, CR and LF after '|' are escaped.
  std::string s = "\x1b kept|\x1b\r\n";
  EscapeControlsFrom(s, 6);
  EXPECT_EQ(s, "\x1b kept|\\x1b\\r\\n");
  // A text with nothing to escape must come back exactly as it was.
  std::string clean = "nothing to do";
  EscapeControlsFrom(clean, 0);
  EXPECT_EQ(clean, "nothing to do");
}

TEST(Unquote, GoQuotedTexts) {
  const struct {
    std::string in;
    std::optional<std::string> want;
  } cases[] = {
      {"\"abc\"", "abc"},
      {"\"\"", ""},
      {"\"a\\\"b\\\\c\\n\"", "a\"b\\c\n"},
      {"\"\\101\\x42\\u0043\\U00000044\"", "ABCD"},
      {"\"\\xff\"", "\xff"},
      {"`a\\n\r`", "a\\n"},
      {"'x'", "x"},
      {"'\\''", "'"},
      {"'\xc3\xa9'", "\xc3\xa9"},
      {"\"\xff\"", "\xef\xbf\xbd"},  // an invalid byte reads as the replacement character
      {"abc", std::nullopt},
      {"\"abc", std::nullopt},
      {"\"", std::nullopt},
      {"\"a\"b\"", std::nullopt},
      {"\"a\nb\"", std::nullopt},
      {"\"\\q\"", std::nullopt},
      {"\"\\'\"", std::nullopt},
      {"\"\\x4\"", std::nullopt},
      {"\"\\400\"", std::nullopt},
      {"\"\\uD800\"", std::nullopt},
      {"\"\\U00110000\"", std::nullopt},
      {"'ab'", std::nullopt},
      {"''", std::nullopt},
      {"`a`b`", std::nullopt},
      {"\"abc\\\"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Unquote(c.in), c.want) << c.in;
  }
}

// What Quote writes, Unquote reads back to the same bytes, invalid UTF-8 included.
TEST(Unquote, ReadsWhatQuoteWrites) {
  // Quote writes invalid bytes as \xNN escapes, which Unquote reads back as raw bytes. That is how
  // "\xff\xe2\x82" survives the trip, unlike a raw invalid byte placed inside quotes.
  for (const std::string_view text :
       {std::string_view(""), std::string_view("a\"b\\c"), std::string_view("\a\b\f\n\r\t\v"),
        std::string_view("\x00\x1f\x7f", 3), std::string_view("\u00b5g/m\u00b3\u0085"),
        std::string_view("\xff\xe2\x82"), std::string_view("\U0001f600")}) {
    EXPECT_EQ(Unquote(Quote(text)), std::string(text)) << Quote(text);
  }
}

// Builds an instant from a UTC calendar date plus a time of day, so test instants do not depend on
// the local zone.
Time at(int y, unsigned mo, unsigned d, std::chrono::nanoseconds tod) {
  return Time{date::sys_days{date::year{y} / mo / d}} + tod;
}

// At -7h, the instant 22:04:05.123456789 UTC is the wall time 15:04:05.123456789 on 2006-01-02.
// That is the reference time, so most layouts format back to their own text. "_2" pads the day
// with a space, "002" is the day of the year, ".000" cuts the fraction to three digits, and "," is
// kept as the separator.
TEST(TimeText, Layouts) {
  const Zone mst = Zone::Fixed("MST", -7h);
  // 2006-01-02 15:04:05.123456789 -07:00
  const Time ref = at(2006, 1, 2, 22h + 4min + 5s + 123456789ns);
  const struct {
    const char* layout;
    const char* text;
  } cases[] = {
      {"2006-01-02T15:04:05Z07:00", "2006-01-02T15:04:05-07:00"},
      {"2006-01-02 15:04:05", "2006-01-02 15:04:05"},
      {"03:04 pm", "03:04 pm"},
      {"3:4:5 PM", "3:4:5 PM"},
      {"20060102-1504", "20060102-1504"},
      {"15:04", "15:04"},
      {"Jan 2/06", "Jan 2/06"},
      {"Monday, January _2 2006 MST", "Monday, January  2 2006 MST"},
      {"Mon Jan 02 002", "Mon Jan 02 002"},
      {"15:04:05.000", "15:04:05.123"},
      {"15:04:05,999999999", "15:04:05,123456789"},
      {"-0700 -07 Z0700 -07:00:00", "-0700 -07 -0700 -07:00:00"},
      {"Janx Mondays", "Janx Mondays"},  // a lower-case letter after "Jan"/"Mon" keeps them literal
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatTime(ref, c.layout, mst), c.text) << c.layout;
  }
  EXPECT_EQ(TimeText(ref, mst), "2006-01-02 15:04:05.123456789 -0700 MST");
  // With no nanoseconds left, ".999" drops all its digits and the separator too, leaving "05".
  EXPECT_EQ(FormatTime(ref - 123456789ns, "05.999", mst), "05");
}

TEST(TimeText, ZonesAndOtherInstants) {
  const Time t = at(2025, 3, 3, 1h + 5min + 6s);
  EXPECT_EQ(FormatTime(t, kRFC3339, Zone::UTC()), "2025-03-03T01:05:06Z");
  EXPECT_EQ(FormatTime(t, kRFC3339, Zone::Fixed("", 13h)), "2025-03-03T14:05:06+13:00");
  // An empty zone name makes "MST" fall back to a numeric offset; 5h30m gives "+0530".
  EXPECT_EQ(FormatTime(t, "MST", Zone::Fixed("", 5h + 30min)), "+0530");
  const auto auckland = Zone::Load("Pacific/Auckland");
  ASSERT_TRUE(auckland.has_value()) << auckland.error().Message();
  // The tz database gives the offset in force at each instant: +13:00 NZDT in March and +12:00
  // NZST in July.
  EXPECT_EQ(FormatTime(t, "2006-01-02T15:04:05Z07:00 MST", *auckland),
            "2025-03-03T14:05:06+13:00 NZDT");
  EXPECT_EQ(FormatTime(at(2025, 7, 3, 1h), "Z07:00 MST", *auckland), "+12:00 NZST");
  // 00:30 prints as hour 12 with "am", because the 12-hour clock has no hour 0.
  EXPECT_EQ(FormatTime(at(2024, 11, 9, 30min), "Jan 2/06 03:04 pm", Zone::UTC()),
            "Nov 9/24 12:30 am");
  // 2024 is a leap year, so December 31 is day 366, padded by "__2" to three places. 13:00 prints
  // as "1PM".
  EXPECT_EQ(FormatTime(at(2024, 12, 31, 13h), "__2 Jan 3PM", Zone::UTC()), "366 Dec 1PM");
  EXPECT_EQ(Zone::Load("Nowhere/City").error().Message(), "unknown time zone Nowhere/City");
}

// FormatLocal and TextOf both read the current local zone. The saved zone is put back at the end
// so later tests see it. 02:00 UTC at -3h crosses back into the previous year.
TEST(TimeText, LocalZoneIsSwappedWholeForEveryLocalText) {
  const Zone saved = LocalZone();
  SetLocalZone(Zone::Fixed("X", -3h));
  EXPECT_EQ(FormatLocal(at(2025, 1, 1, 2h), "2006-01-02 15:04 MST"), "2024-12-31 23:00 X");
  EXPECT_EQ(TextOf(at(2025, 1, 1, 2h)), "2024-12-31 23:00:00 -0300 X");
  SetLocalZone(saved);
}

// A text without an offset is read as MST wall time, so 13:45 becomes 20:45 UTC. An offset in the
// text overrides the given zone. A fraction after the seconds is read even when the layout has
// none. Month names match regardless of case. A layout without a date reads 1970-01-01, so
// 10:00:00.500 at +0100 is 09:00:00.5 UTC.
TEST(TimeText, Parse) {
  const Zone mst = Zone::Fixed("MST", -7h);
  const struct {
    const char* layout;
    const char* text;
    Time want;
  } cases[] = {
      {"2006-01-02 15:04:05", "2024-02-29 13:45:00", at(2024, 2, 29, 20h + 45min)},
      {"2006-01-02T15:04:05Z07:00", "2025-03-03T14:05:06+13:00", at(2025, 3, 3, 1h + 5min + 6s)},
      {"2006-01-02T15:04:05Z07:00", "2025-03-03T01:05:06Z", at(2025, 3, 3, 1h + 5min + 6s)},
      {"2006-01-02 15:04:05", "2024-02-29 13:45:00.25", at(2024, 2, 29, 20h + 45min + 250ms)},
      {"20060102-1504", "20240229-1345", at(2024, 2, 29, 20h + 45min)},
      {"Jan 2/06 03:04 pm", "feb 9/24 12:30 am", at(2024, 2, 9, 7h + 30min)},
      {"15:04:05.000 -0700", "10:00:00.500 +0100", at(1970, 1, 1, 9h + 500ms)},
  };
  for (const auto& c : cases) {
    const auto got = ParseTime(c.layout, c.text, mst);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
  // Range errors give a short message without the layout. A mismatch names the remaining text and
  // the layout element it failed on, and leftover text is reported as extra.
  const struct {
    const char* text;
    const char* message;
  } bad[] = {
      {"2024-13-01 00:00:00", "parsing time \"2024-13-01 00:00:00\": month out of range"},
      {"2023-02-29 00:00:00", "parsing time \"2023-02-29 00:00:00\": day out of range"},
      {"2024-01-01 25:00:00", "parsing time \"2024-01-01 25:00:00\": hour out of range"},
      {"24-01-01 00:00:00",
       "parsing time \"24-01-01 00:00:00\" as \"2006-01-02 15:04:05\": cannot parse "
       "\"24-01-01 00:00:00\" as \"2006\""},
      {"2024/01/01 00:00:00",
       "parsing time \"2024/01/01 00:00:00\" as \"2006-01-02 15:04:05\": cannot parse "
       "\"/01/01 00:00:00\" as \"-\""},
      {"2024-01-01 00:00:00x", "parsing time \"2024-01-01 00:00:00x\": extra text: \"x\""},
  };
  for (const auto& c : bad) {
    const auto got = ParseTime(kDateTime, c.text, Zone::UTC());
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().Message(), c.message);
  }
}

// Named prints through its String() member. Color has no text form of its own, so it prints as its
// number 3. Shade's free String is found by argument-dependent lookup in this namespace.
struct Named {
  std::string String() const { return "named!"; }
};
enum class Color { Red = 3 };
enum class Shade { Dark = 1 };
std::string_view String(Shade) {
  return "dark";
}

// Texts such as "%d" are copied, never interpreted. A char prints as a character, not a number,
// and a float is printed at 32 bits ("1.5"). An empty Error prints "<nil>", and an empty vector
// prints "[]".
TEST(NewString, JoinsDefaultTextsWithSingleBlanks) {
  EXPECT_EQ(NewString(), "");
  EXPECT_EQ(NewString("a", 1, true), "a 1 true");
  EXPECT_EQ(NewString("a", "b"), "a b");
  EXPECT_EQ(NewString("x:", 3), "x: 3");
  EXPECT_EQ(NewString("%d", std::string("%s")), "%d %s");
  EXPECT_EQ(NewString(1.5f, 0.1, -7LL, 'c'), "1.5 0.1 -7 c");
  EXPECT_EQ(NewString(60s, 100ms), "1m0s 100ms");
  EXPECT_EQ(NewString(Error::New("boom"), Error{}), "boom <nil>");
  EXPECT_EQ(NewString(Named{}, Color::Red, Shade::Dark), "named! 3 dark");
  EXPECT_EQ(NewString(std::vector<int>{1, 2, 3}, std::vector<std::string>{}), "[1 2 3] []");
}

}  // namespace
}  // namespace helpers
