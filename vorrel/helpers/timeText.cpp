/*
 * Converts instants to and from text using Go-style layouts, and keeps the process-wide local
 * zone. A Zone holds either a fixed name and offset or a tz database zone; Lookup gives the offset
 * and abbreviation at an instant, and FromWallClock maps wall-clock seconds back to an instant.
 * FormatTime and ParseTime both walk the layout with nextChunk, which splits off the literal text
 * before the next reference element. Formatting computes calendar Fields once and appends each
 * element in turn. Parsing matches each literal, reads each element into locals, and builds the
 * instant only after the whole text is consumed.
 */
#include "vorrel/helpers/timeText.hpp"

#include <date/date.h>
#include <date/tz.h>

#include <array>
#include <cstdint>
#include <exception>
#include <mutex>

#include "vorrel/helpers/text.hpp"

namespace helpers {

using std::chrono::seconds;

// ---------------------------------------------------------------------------------------
// Zones

Zone::Zone() = default;

// UTC is a default-constructed Zone with no tz database zone, so Lookup answers from its fixed
// fields.
Zone Zone::UTC() {
  return Zone();
}

// With tz_ left unset, Lookup returns this same offset and name at every instant.
Zone Zone::Fixed(std::string name, seconds offset) {
  Zone z;
  z.name_ = std::move(name);
  z.fixedOffset_ = offset;
  return z;
}

// An empty name and "UTC" both give UTC without consulting the database. Any std::exception from
// locate_zone becomes the "unknown time zone" error.
Result<Zone> Zone::Load(std::string_view name) {
  if (name.empty() || name == "UTC") {
    return UTC();
  }
  try {
    Zone z;
    z.tz_ = date::locate_zone(name);
    z.name_ = std::string(name);
    return z;
  } catch (const std::exception&) {
    return Fail(Error::New("unknown time zone " + std::string(name)));
  }
}

// If current_zone throws a std::exception, the process falls back to UTC instead of failing.
Zone Zone::System() {
  try {
    const date::time_zone* tz = date::current_zone();
    Zone z;
    z.tz_ = tz;
    z.name_ = std::string(tz->name());
    return z;
  } catch (const std::exception&) {
    return UTC();
  }
}

// The instant is floored to whole seconds because the tz database lookup takes seconds-precision
// system time.
Zone::Info Zone::Lookup(Time t) const {
  if (tz_ == nullptr) {
    return Info{fixedOffset_, name_};
  }
  const date::sys_info info = tz_->get_info(std::chrono::floor<seconds>(t));
  return Info{info.offset, info.abbrev};
}

// wall counts seconds since the epoch as read on this zone's clock, and subtracting the offset
// gives UTC. For a fixed -7h zone, a wall time of 13:45 becomes 20:45 UTC.
Time Zone::FromWallClock(seconds wall) const {
  if (tz_ == nullptr) {
    return Time{wall - fixedOffset_};
  }
  const date::local_seconds local{wall};
  const date::local_info info = tz_->get_info(local);
  // In a gap (nonexistent) or an overlap (ambiguous) take the first offset.
  return Time{wall - info.first.offset};
}

namespace {

// The zone sits behind an atomic shared_ptr, so a replacement is a single store. A concurrent
// reader loads either the old zone or the new one, never a mix. The constructor reads the system
// zone once.
struct LocalZoneHolder {
  std::atomic<std::shared_ptr<const Zone>> zone;
  LocalZoneHolder() : zone(std::make_shared<const Zone>(Zone::System())) {}
};

// As a function-local static, the holder is built on first use, and the language makes that
// initialization thread-safe.
LocalZoneHolder& localHolder() {
  static LocalZoneHolder holder;
  return holder;
}

}  // namespace

// Returns a copy, so the caller keeps one consistent zone even if SetLocalZone runs straight
// after.
Zone LocalZone() {
  return *localHolder().zone.load();
}

// A fresh shared object is stored. Readers that already loaded the old pointer keep the old zone
// alive until they finish.
void SetLocalZone(Zone zone) {
  localHolder().zone.store(std::make_shared<const Zone>(std::move(zone)));
}

// ---------------------------------------------------------------------------------------
// Layout chunks

namespace {

enum class Std {
  None,
  LongMonth,              // "January"
  Month,                  // "Jan"
  NumMonth,               // "1"
  ZeroMonth,              // "01"
  LongWeekDay,            // "Monday"
  WeekDay,                // "Mon"
  Day,                    // "2"
  UnderDay,               // "_2"
  ZeroDay,                // "02"
  UnderYearDay,           // "__2"
  ZeroYearDay,            // "002"
  Hour,                   // "15"
  Hour12,                 // "3"
  ZeroHour12,             // "03"
  Minute,                 // "4"
  ZeroMinute,             // "04"
  Second,                 // "5"
  ZeroSecond,             // "05"
  LongYear,               // "2006"
  Year,                   // "06"
  PM,                     // "PM"
  pm,                     // "pm"
  TZ,                     // "MST"
  ISO8601TZ,              // "Z0700"
  ISO8601SecondsTZ,       // "Z070000"
  ISO8601ShortTZ,         // "Z07"
  ISO8601ColonTZ,         // "Z07:00"
  ISO8601ColonSecondsTZ,  // "Z07:00:00"
  NumTZ,                  // "-0700"
  NumSecondsTz,           // "-070000"
  NumShortTZ,             // "-07"
  NumColonTZ,             // "-07:00"
  NumColonSecondsTZ,      // "-07:00:00"
  FracSecond0,            // ".0", ".00", ...
  FracSecond9,            // ".9", ".99", ...
};

// Splits a layout around its first reference element. When no element is found, prefix holds the
// whole layout and std is None. fracDigits counts the digits of a fraction element, and
// fracSeparator keeps its '.' or ','.
struct Chunk {
  std::string_view prefix;
  Std std = Std::None;
  std::string_view token;  // the layout text of the element
  int fracDigits = 0;
  char fracSeparator = '.';
  std::string_view suffix;
};

// Keeps "Jan" and "Mon" literal when a lower-case letter follows, as in "Janx" or "Mondays".
bool startsWithLower(std::string_view s) {
  return !s.empty() && s[0] >= 'a' && s[0] <= 'z';
}
bool isDigitAt(std::string_view s, std::size_t i) {
  return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

// Scans left to right, and the first element found wins. Longer forms sharing a start are tried
// first: January before Jan, and -070000 before -0700 before -07. The digits 1 to 5 always start
// an element. For example, "20060102-1504" yields 2006, 01 and 02; the '-' then stays literal
// because "-15" matches no offset form, and 15 and 04 follow.
Chunk nextChunk(std::string_view layout) {
  auto make = [&](std::size_t i, Std std, std::size_t len) {
    return Chunk{layout.substr(0, i), std, layout.substr(i, len), 0, '.', layout.substr(i + len)};
  };
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const std::string_view rest = layout.substr(i);
    switch (layout[i]) {
      case 'J':
        if (rest.starts_with("Jan")) {
          if (rest.starts_with("January")) return make(i, Std::LongMonth, 7);
          if (!startsWithLower(rest.substr(3))) return make(i, Std::Month, 3);
        }
        break;
      case 'M':
        if (rest.starts_with("Mon")) {
          if (rest.starts_with("Monday")) return make(i, Std::LongWeekDay, 6);
          if (!startsWithLower(rest.substr(3))) return make(i, Std::WeekDay, 3);
        }
        if (rest.starts_with("MST")) return make(i, Std::TZ, 3);
        break;
      case '0':
        // In a "0" followed by 1 to 6, the second digit indexes the table: 01 month, 02 day, 03
        // 12-hour, 04 minute, 05 second, 06 two-digit year.
        if (rest.size() >= 2 && rest[1] >= '1' && rest[1] <= '6') {
          static constexpr std::array<Std, 6> kZero{Std::ZeroMonth,  Std::ZeroDay,
                                                    Std::ZeroHour12, Std::ZeroMinute,
                                                    Std::ZeroSecond, Std::Year};
          return make(i, kZero[static_cast<std::size_t>(rest[1] - '1')], 2);
        }
        // "002" is reached only when the digit after '0' is not 1 to 6.
        if (rest.starts_with("002")) return make(i, Std::ZeroYearDay, 3);
        break;
      case '1':
        if (rest.starts_with("15")) return make(i, Std::Hour, 2);
        return make(i, Std::NumMonth, 1);
      case '2':
        if (rest.starts_with("2006")) return make(i, Std::LongYear, 4);
        return make(i, Std::Day, 1);
      case '_':
        if (rest.size() >= 2 && rest[1] == '2') {
          // A "_" before "2006" stays a literal prefix, so the chunk starts one byte later.
          if (rest.substr(1).starts_with("2006")) {
            // "_2006" is a literal underscore followed by the year.
            return make(i + 1, Std::LongYear, 4);
          }
          return make(i, Std::UnderDay, 2);
        }
        // "__2" is reached only when the second byte is not '2'.
        if (rest.starts_with("__2")) return make(i, Std::UnderYearDay, 3);
        break;
      case '3':
        return make(i, Std::Hour12, 1);
      case '4':
        return make(i, Std::Minute, 1);
      case '5':
        return make(i, Std::Second, 1);
      case 'P':
        if (rest.starts_with("PM")) return make(i, Std::PM, 2);
        break;
      case 'p':
        if (rest.starts_with("pm")) return make(i, Std::pm, 2);
        break;
      case '-':
        // Longer offset forms are tested first so that "-0700" is never cut short to "-07".
        if (rest.starts_with("-070000")) return make(i, Std::NumSecondsTz, 7);
        if (rest.starts_with("-07:00:00")) return make(i, Std::NumColonSecondsTZ, 9);
        if (rest.starts_with("-0700")) return make(i, Std::NumTZ, 5);
        if (rest.starts_with("-07:00")) return make(i, Std::NumColonTZ, 6);
        if (rest.starts_with("-07")) return make(i, Std::NumShortTZ, 3);
        break;
      case 'Z':
        if (rest.starts_with("Z070000")) return make(i, Std::ISO8601SecondsTZ, 7);
        if (rest.starts_with("Z07:00:00")) return make(i, Std::ISO8601ColonSecondsTZ, 9);
        if (rest.starts_with("Z0700")) return make(i, Std::ISO8601TZ, 5);
        if (rest.starts_with("Z07:00")) return make(i, Std::ISO8601ColonTZ, 6);
        if (rest.starts_with("Z07")) return make(i, Std::ISO8601ShortTZ, 3);
        break;
      case '.':
      case ',':
        // A run of one repeated digit, 0 or 9, after a separator is a fraction, unless another
        // digit follows the run. ".000" counts, but ".0009" stays literal.
        if (rest.size() >= 2 && (rest[1] == '0' || rest[1] == '9')) {
          const char ch = rest[1];
          std::size_t j = 1;
          while (j < rest.size() && rest[j] == ch) {
            ++j;
          }
          if (!isDigitAt(rest, j)) {
            Chunk c = make(i, ch == '0' ? Std::FracSecond0 : Std::FracSecond9, j);
            // j - 1 leaves the separator out of the digit count.
            c.fracDigits = static_cast<int>(j - 1);
            c.fracSeparator = layout[i];
            return c;
          }
        }
        break;
      default:
        break;
    }
  }
  return Chunk{layout, Std::None, {}, 0, '.', {}};
}

constexpr std::array<std::string_view, 12> kLongMonths{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kLongDays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};

// Pads to width with pad after writing any minus sign: -5 at width 4 gives "-0005", and width 0
// adds no padding. The magnitude is computed as -(x+1)+1 so the most negative value does not
// overflow when negated.
void appendInt(std::string& b, std::int64_t x, int width, char pad = '0') {
  std::uint64_t u =
      x < 0 ? static_cast<std::uint64_t>(-(x + 1)) + 1 : static_cast<std::uint64_t>(x);
  if (x < 0) {
    b.push_back('-');
  }
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u > 0);
  for (int i = n; i < width; ++i) {
    b.push_back(pad);
  }
  while (n > 0) {
    b.push_back(digits[--n]);
  }
}

// The wall-clock parts of one instant in one zone, computed once per FormatTime call.
struct Fields {
  std::int64_t year;
  int month;  // 1..12
  int day;
  int yday;     // 1..366
  int weekday;  // 0 Sunday
  int hour, minute, second;
  std::int64_t nanos;
  std::int64_t offset;  // seconds east of UTC
  std::string abbrev;
};

// The offset is added to get wall time before splitting into days and time of day. floor rounds
// days down for instants before 1970, so the time of day is never negative. yday counts days since
// January 1, plus one, so 2024-12-31 gives 366. c_encoding numbers Sunday as 0, matching
// kLongDays.
Fields fieldsOf(Time t, const Zone& zone) {
  const Zone::Info info = zone.Lookup(t);
  const auto wall = t + info.offset;
  const auto days = std::chrono::floor<date::days>(wall);
  const date::year_month_day ymd{days};
  const auto tod = wall - days;
  Fields f{};
  f.year = static_cast<int>(ymd.year());
  f.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  f.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  f.yday =
      static_cast<int>(
          (days - date::sys_days{date::year_month_day{ymd.year(), date::January, date::day{1}}})
              .count()) +
      1;
  f.weekday = static_cast<int>(date::weekday{days}.c_encoding());
  const auto secs = std::chrono::floor<seconds>(tod);
  f.hour = static_cast<int>(secs.count() / 3600);
  f.minute = static_cast<int>(secs.count() / 60 % 60);
  f.second = static_cast<int>(secs.count() % 60);
  f.nanos = (tod - secs).count();
  f.offset = info.offset.count();
  f.abbrev = info.abbrev;
  return f;
}

// Writes an offset given in seconds east of UTC. ISO forms print a zero offset as 'Z'. Hours and
// minutes come from whole minutes: 19800 seconds gives 330 minutes, printed as "+0530" or
// "+05:30". Short forms stop after the hours, and seconds forms add abs % 60.
void appendZone(std::string& b, Std std, std::int64_t offset) {
  const bool iso = std == Std::ISO8601TZ || std == Std::ISO8601SecondsTZ ||
                   std == Std::ISO8601ShortTZ || std == Std::ISO8601ColonTZ ||
                   std == Std::ISO8601ColonSecondsTZ;
  if (iso && offset == 0) {
    b.push_back('Z');
    return;
  }
  std::int64_t zone = offset / 60;
  std::int64_t abs = offset;
  if (zone < 0) {
    b.push_back('-');
    zone = -zone;
    abs = -abs;
  } else {
    b.push_back('+');
  }
  appendInt(b, zone / 60, 2);
  const bool colon = std == Std::ISO8601ColonTZ || std == Std::NumColonTZ ||
                     std == Std::ISO8601ColonSecondsTZ || std == Std::NumColonSecondsTZ;
  if (colon) {
    b.push_back(':');
  }
  if (std != Std::NumShortTZ && std != Std::ISO8601ShortTZ) {
    appendInt(b, zone % 60, 2);
  }
  if (std == Std::ISO8601SecondsTZ || std == Std::NumSecondsTz || std == Std::NumColonSecondsTZ ||
      std == Std::ISO8601ColonSecondsTZ) {
    if (std == Std::NumColonSecondsTZ || std == Std::ISO8601ColonSecondsTZ) {
      b.push_back(':');
    }
    appendInt(b, abs % 60, 2);
  }
}

}  // namespace

// The prefix is appended before the element test, so a chunk without an element has already
// written the rest of the layout.
std::string FormatTime(Time t, std::string_view layout, const Zone& zone) {
  const Fields f = fieldsOf(t, zone);
  std::string b;
  b.reserve(layout.size() + 10);
  while (!layout.empty()) {
    const Chunk c = nextChunk(layout);
    b.append(c.prefix);
    if (c.std == Std::None) {
      break;
    }
    layout = c.suffix;
    switch (c.std) {
      case Std::None:
        break;
      case Std::Year: {
        // The two-digit year uses the magnitude of year % 100, so a negative year still prints two
        // digits.
        std::int64_t y = f.year % 100;
        if (y < 0) y = -y;
        appendInt(b, y, 2);
        break;
      }
      case Std::LongYear:
        appendInt(b, f.year, 4);
        break;
      case Std::Month:
        // A short month name is the first three letters of its long name; the same rule applies to
        // weekdays.
        b.append(kLongMonths[static_cast<std::size_t>(f.month - 1)].substr(0, 3));
        break;
      case Std::LongMonth:
        b.append(kLongMonths[static_cast<std::size_t>(f.month - 1)]);
        break;
      case Std::NumMonth:
        appendInt(b, f.month, 0);
        break;
      case Std::ZeroMonth:
        appendInt(b, f.month, 2);
        break;
      case Std::WeekDay:
        b.append(kLongDays[static_cast<std::size_t>(f.weekday)].substr(0, 3));
        break;
      case Std::LongWeekDay:
        b.append(kLongDays[static_cast<std::size_t>(f.weekday)]);
        break;
      case Std::Day:
        appendInt(b, f.day, 0);
        break;
      case Std::UnderDay:
        appendInt(b, f.day, 2, ' ');
        break;
      case Std::ZeroDay:
        appendInt(b, f.day, 2);
        break;
      case Std::UnderYearDay:
        appendInt(b, f.yday, 3, ' ');
        break;
      case Std::ZeroYearDay:
        appendInt(b, f.yday, 3);
        break;
      case Std::Hour:
        appendInt(b, f.hour, 2);
        break;
      case Std::Hour12:
      case Std::ZeroHour12: {
        // Hours 0 and 12 both print as 12, and 13 prints as 1.
        int hr = f.hour % 12;
        if (hr == 0) hr = 12;
        appendInt(b, hr, c.std == Std::Hour12 ? 0 : 2);
        break;
      }
      case Std::Minute:
        appendInt(b, f.minute, 0);
        break;
      case Std::ZeroMinute:
        appendInt(b, f.minute, 2);
        break;
      case Std::Second:
        appendInt(b, f.second, 0);
        break;
      case Std::ZeroSecond:
        appendInt(b, f.second, 2);
        break;
      case Std::PM:
        b.append(f.hour >= 12 ? "PM" : "AM");
        break;
      case Std::pm:
        b.append(f.hour >= 12 ? "pm" : "am");
        break;
      // An empty abbreviation falls back to the numeric "-0700" form.
      case Std::TZ:
        if (!f.abbrev.empty()) {
          b.append(f.abbrev);
        } else {
          appendZone(b, Std::NumTZ, f.offset);
        }
        break;
      case Std::FracSecond0:
      case Std::FracSecond9: {
        // The nanoseconds are padded to nine digits and then truncated, not rounded: .123456789
        // under ".000" gives "123". The 9 form trims trailing zeros and drops the separator when
        // nothing remains.
        std::string digits;
        appendInt(digits, f.nanos, 9);
        digits.resize(static_cast<std::size_t>(c.fracDigits));
        if (c.std == Std::FracSecond9) {
          while (!digits.empty() && digits.back() == '0') {
            digits.pop_back();
          }
          if (digits.empty()) {
            break;
          }
        }
        b.push_back(c.fracSeparator);
        b.append(digits);
        break;
      }
      // Every element kind left to reach here is a zone offset form.
      default:
        appendZone(b, c.std, f.offset);
        break;
    }
  }
  return b;
}

std::string FormatLocal(Time t, std::string_view layout) {
  return FormatTime(t, layout, LocalZone());
}

// This layout is Go's default text form, with the fraction trimmed of trailing zeros.
std::string TimeText(Time t, const Zone& zone) {
  return FormatTime(t, "2006-01-02 15:04:05.999999999 -0700 MST", zone);
}

// ---------------------------------------------------------------------------------------
// Parsing

namespace {

// Reads a decimal number of 1 or 2 digits (exactly 2 when fixed).
bool getNum(std::string_view& s, bool fixed, int& out) {
  // Leaves s unchanged on failure. A third digit is not consumed and is left for the next chunk.
  if (!isDigitAt(s, 0)) {
    return false;
  }
  if (!isDigitAt(s, 1)) {
    if (fixed) {
      return false;
    }
    out = s[0] - '0';
    s.remove_prefix(1);
    return true;
  }
  out = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return true;
}

// Needs exactly n digits, and leaves s unchanged when any of them is missing.
bool getNumN(std::string_view& s, std::size_t n, int& out) {
  if (s.size() < n) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!isDigitAt(s, i)) return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  s.remove_prefix(n);
  return true;
}

// Matches ASCII letters regardless of case. len 3 matches abbreviations and len 0 matches whole
// names, and the first table entry that matches wins. out gets a 0-based index, and s and out are
// untouched when nothing matches.
bool lookupName(std::string_view& s, std::size_t len, const auto& names, int& out) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = len == 0 ? names[i] : names[i].substr(0, len);
    if (s.size() >= name.size()) {
      bool equal = true;
      for (std::size_t k = 0; k < name.size(); ++k) {
        const auto lower = [](char ch) {
          return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
        };
        if (lower(s[k]) != lower(name[k])) {
          equal = false;
          break;
        }
      }
      if (equal) {
        out = static_cast<int>(i);
        s.remove_prefix(name.size());
        return true;
      }
    }
  }
  return false;
}

}  // namespace

Result<Time> ParseTime(std::string_view layout, std::string_view text, const Zone& zone) {
  const std::string_view origLayout = layout;
  const std::string_view origText = text;
  // Builds the mismatch message from the full text, the full layout, the remaining value and the
  // layout element. Each part is quoted so non-ASCII bytes stay visible.
  auto cannot = [&](std::string_view valueElem, std::string_view layoutElem) {
    return Fail(Error::New("parsing time " + QuoteASCII(origText) + " as " +
                           QuoteASCII(origLayout) + ": cannot parse " + QuoteASCII(valueElem) +
                           " as " + QuoteASCII(layoutElem)));
  };
  auto outOfRange = [&](std::string_view what) {
    return Fail(Error::New("parsing time " + QuoteASCII(origText) + ": " + std::string(what) +
                           " out of range"));
  };

  // Go's default year 0 lies outside what Time holds; a layout without a year reads 1970.
  std::int64_t year = 1970;
  // -1 marks month, day and yday as unset, so the defaults and the day-of-year conversion below
  // can tell.
  int month = -1, day = -1, yday = -1, hour = 0, minute = 0, second = 0;
  std::int64_t nanos = 0;
  bool pmSet = false, amSet = false;
  bool haveOffset = false;
  std::int64_t offset = 0;
  std::string_view value = text;

  while (true) {
    const Chunk c = nextChunk(layout);
    // The literal prefix must match.
    if (!value.starts_with(c.prefix)) {
      return cannot(value, c.prefix);
    }
    value.remove_prefix(c.prefix.size());
    if (c.std == Std::None) {
      if (!value.empty()) {
        return Fail(Error::New("parsing time " + QuoteASCII(origText) +
                               ": extra text: " + QuoteASCII(value)));
      }
      break;
    }
    layout = c.suffix;
    // hold keeps the value from where the element starts. A reader may consume part of the text
    // before failing, and the message should still show that part.
    const std::string_view hold = value;
    bool ok = true;
    int n = 0;
    switch (c.std) {
      case Std::Year:
        ok = getNumN(value, 2, n);
        // Two-digit years 69 to 99 become 1969 to 1999, and 00 to 68 become 2000 to 2068.
        year = n >= 69 ? n + 1900 : n + 2000;
        break;
      case Std::LongYear:
        ok = getNumN(value, 4, n);
        year = n;
        break;
      case Std::Month:
        ok = lookupName(value, 3, kLongMonths, month);
        // lookupName yields 0 to 11, and adding one gives the calendar month.
        month += 1;
        break;
      case Std::LongMonth:
        ok = lookupName(value, 0, kLongMonths, month);
        month += 1;
        break;
      case Std::NumMonth:
      case Std::ZeroMonth:
        ok = getNum(value, c.std == Std::ZeroMonth, month);
        if (ok && (month <= 0 || month > 12)) return outOfRange("month");
        break;
      // A weekday is only checked for its form and then dropped; it is never compared with the
      // date.
      case Std::WeekDay:
        ok = lookupName(value, 3, kLongDays, n);
        break;
      case Std::LongWeekDay:
        ok = lookupName(value, 0, kLongDays, n);
        break;
      case Std::Day:
      case Std::UnderDay:
      case Std::ZeroDay:
        // "_2" accepts one leading space, so " 9" reads as 9.
        if (c.std == Std::UnderDay && !value.empty() && value[0] == ' ') {
          value.remove_prefix(1);
        }
        ok = getNum(value, c.std == Std::ZeroDay, day);
        break;
      case Std::UnderYearDay:
      case Std::ZeroYearDay:
        while (c.std == Std::UnderYearDay && !value.empty() && value[0] == ' ') {
          value.remove_prefix(1);
        }
        // Three digits are tried first, then one or two, so "366" and "9" both read.
        ok = getNumN(value, 3, yday) || getNum(value, false, yday);
        break;
      case Std::Hour:
        ok = getNum(value, false, hour);
        if (ok && (hour < 0 || hour >= 24)) return outOfRange("hour");
        break;
      case Std::Hour12:
      case Std::ZeroHour12:
        ok = getNum(value, c.std == Std::ZeroHour12, hour);
        // Any hour from 0 to 12 is accepted here; AM and PM are applied after the loop.
        if (ok && (hour < 0 || hour > 12)) return outOfRange("hour");
        break;
      case Std::Minute:
      case Std::ZeroMinute:
        ok = getNum(value, c.std == Std::ZeroMinute, minute);
        if (ok && (minute < 0 || minute >= 60)) return outOfRange("minute");
        break;
      case Std::Second:
      case Std::ZeroSecond:
        ok = getNum(value, c.std == Std::ZeroSecond, second);
        if (ok && (second < 0 || second >= 60)) return outOfRange("second");
        // A fractional second may follow even when the layout has none.
        if (ok && value.size() >= 2 && (value[0] == '.' || value[0] == ',') &&
            isDigitAt(value, 1) && nextChunk(layout).std != Std::FracSecond0 &&
            nextChunk(layout).std != Std::FracSecond9) {
          // Only the first nine digits count; more are consumed but ignored, and fewer are padded
          // with zeros, so ".25" gives 250000000.
          std::size_t i = 1;
          while (isDigitAt(value, i)) ++i;
          std::int64_t frac = 0;
          for (std::size_t k = 1; k < 10; ++k) {
            frac = frac * 10 + (k < i ? value[k] - '0' : 0);
          }
          nanos = frac;
          value.remove_prefix(i);
        }
        break;
      case Std::PM:
      case Std::pm:
        // Either case is accepted whichever of "PM" or "pm" the layout used.
        if (value.size() < 2) {
          ok = false;
        } else if (value.substr(0, 2) == "PM" || value.substr(0, 2) == "pm") {
          pmSet = true;
          value.remove_prefix(2);
        } else if (value.substr(0, 2) == "AM" || value.substr(0, 2) == "am") {
          amSet = true;
          value.remove_prefix(2);
        } else {
          ok = false;
        }
        break;
      case Std::FracSecond0:
      case Std::FracSecond9: {
        if (value.empty() || (value[0] != '.' && value[0] != ',')) {
          // A 0 form needs exactly its digit count. A 9 form may be absent, in which case nanos
          // stays 0.
          ok = c.std == Std::FracSecond9;  // the optional form may be absent
          break;
        }
        std::size_t i = 1;
        while (isDigitAt(value, i)) ++i;
        if (c.std == Std::FracSecond0 && i - 1 != static_cast<std::size_t>(c.fracDigits)) {
          ok = false;
          break;
        }
        std::int64_t frac = 0;
        for (std::size_t k = 1; k < 10; ++k) {
          frac = frac * 10 + (k < i ? value[k] - '0' : 0);
        }
        nanos = frac;
        value.remove_prefix(i);
        break;
      }
      case Std::TZ: {
        // Only "UTC" and numeric offsets can be read back; other abbreviations are
        // ambiguous and read as the given zone's wall time.
        std::size_t i = 0;
        while (i < value.size() && value[i] >= 'A' && value[i] <= 'Z') ++i;
        // Any run of at least three capitals is consumed. Only "UTC" sets an offset; other names
        // leave the given zone to place the wall time.
        if (i < 3) {
          ok = false;
          break;
        }
        if (value.substr(0, i) == "UTC") {
          haveOffset = true;
          offset = 0;
        }
        value.remove_prefix(i);
        break;
      }
      default: {
        // Numeric and ISO 8601 zone offsets.
        const bool iso = c.token.starts_with("Z");
        if (iso && !value.empty() && value[0] == 'Z') {
          value.remove_prefix(1);
          haveOffset = true;
          offset = 0;
          break;
        }
        if (value.empty() || (value[0] != '+' && value[0] != '-')) {
          ok = false;
          break;
        }
        const int sign = value[0] == '-' ? -1 : 1;
        value.remove_prefix(1);
        int hh = 0, mm = 0, ss = 0;
        // shape is the token without its leading sign or Z, walked after the two hour digits. In
        // "07:00:00", ':' at position 2 needs a colon, the digits at 3 are minutes, and the digits
        // at 6 are seconds. In "070000", minutes sit at 2 and seconds at 4.
        const std::string_view shape = c.token.substr(1);  // e.g. "07:00"
        ok = getNumN(value, 2, hh);
        std::size_t pos = 2;
        while (ok && pos < shape.size()) {
          if (shape[pos] == ':') {
            ok = !value.empty() && value[0] == ':';
            if (ok) value.remove_prefix(1);
            ++pos;
            continue;
          }
          int part = 0;
          ok = getNumN(value, 2, part);
          if (pos <= 3) {
            mm = part;
          } else {
            ss = part;
          }
          pos += 2;
        }
        if (ok) {
          haveOffset = true;
          // "+0100" gives 3600 and "-07:00" gives -25200.
          offset = sign * (hh * 3600 + mm * 60 + ss);
        }
        break;
      }
    }
    if (!ok) {
      return cannot(hold, c.token);
    }
  }

  // 12 PM stays 12, 1 PM becomes 13, and 12 AM becomes 0.
  if (pmSet && hour < 12) {
    hour += 12;
  } else if (amSet && hour == 12) {
    hour = 0;
  }
  // The day of the year is used only when the month or day is missing. A value of 0, or one past
  // the end of the year, lands in another year and is rejected.
  if (yday >= 0 && (month < 0 || day < 0)) {
    const date::sys_days start{date::year{static_cast<int>(year)} / date::January / 1};
    const date::year_month_day ymd{start + date::days{yday - 1}};
    if (yday < 1 || static_cast<int>(ymd.year()) != year) return outOfRange("day-of-year");
    month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  }
  // A missing month or day defaults to 1, so a layout without a date reads January 1.
  if (month < 0) month = 1;
  if (day < 0) day = 1;
  const date::year_month_day ymd{date::year{static_cast<int>(year)},
                                 date::month{static_cast<unsigned>(month)},
                                 date::day{static_cast<unsigned>(day)}};
  // This catches dates such as February 29 in a year that is not a leap year, reported as "day out
  // of range".
  if (!ymd.ok()) {
    return outOfRange("day");
  }
  const seconds wall =
      date::sys_days{ymd}.time_since_epoch() + seconds{hour * 3600 + minute * 60 + second};
  // An offset read from the text takes precedence; otherwise the zone maps the wall time, taking
  // the first offset in a gap or overlap.
  Time t = haveOffset ? Time{wall - seconds{offset}} : zone.FromWallClock(wall);
  return t + std::chrono::nanoseconds{nanos};
}

}  // namespace helpers
