/*
 * Wraps the timedatectl tool: every call goes through run with kCommandTimeout, list-timezones
 * output is split into names, show output is parsed for its single Timezone= line, and zones are
 * loaded with helpers::Zone and looked up at the clock's present moment. SetTimezone checks the
 * name against the list, runs set-timezone, and only then replaces the process's local zone.
 */
#include "internal/timedatectl/timedatectl.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>

#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace timedatectl {

const helpers::Error ErrUnexpectedShowResponse =
    helpers::Error::New("unexpected timezone show response");

namespace {

// Lines of the zone list longer than this end the list.
constexpr std::size_t kMaxListLine = 64 * 1024;

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// The name in "show" output: the rest of the line after the only "Timezone=".
helpers::Result<std::string> parseShow(std::string_view output) {
  // RE2's dot stops at a newline, so the group takes the rest of one line; whitespace before the
  // key is allowed.
  static const RE2 re(R"(\s*Timezone=(.*))");
  re2::StringPiece input(output.data(), output.size());
  std::string name;
  std::string group;
  int matches = 0;
  while (RE2::FindAndConsume(&input, re, &group)) {
    // Stopping at the second match is enough to know the output holds more than one Timezone=
    // line.
    if (++matches > 1) {
      break;
    }
    name = group;
  }
  if (matches != 1) {
    return helpers::Fail(ErrUnexpectedShowResponse);
  }
  return name;
}

}  // namespace

TimeDateControl::TimeDateControl(platform::CommandRunner& commander, const platform::Clock& clock)
    : commander_(&commander), clock_(&clock) {
}

platform::CommandResult TimeDateControl::run(std::vector<std::string> argv) const {
  return commander_->Run(platform::Command{std::move(argv), kCommandTimeout});
}

helpers::Error TimeDateControl::SetTimezone(std::string_view name) const {
  // The name reaches the tool only when it is one the tool itself offers.
  auto zones = TimezoneNames();
  if (!zones) {
    return zones.error();
  }
  // Exact, case-sensitive comparison: a differently cased name, an empty one, or one such as
  // "--help" is refused before any set-timezone call.
  if (std::find(zones->begin(), zones->end(), name) == zones->end()) {
    return helpers::Errorf("timezone: unknown time zone name {}", helpers::Quote(name));
  }
  const platform::CommandResult set = run({"timedatectl", "set-timezone", std::string(name)});
  if (set.err) {
    return helpers::Wrap(set.err, "timedatectl set-timezone returned");
  }
  // The local zone is switched only after the tool succeeded and the zone loads, so every failure
  // above leaves it untouched.
  auto zone = helpers::Zone::Load(name);
  if (!zone) {
    return helpers::Wrapf(zone.error(), "timezone: unable to load location: {}", name);
  }
  helpers::SetLocalZone(std::move(*zone));
  return {};
}

helpers::Result<std::string> TimeDateControl::CurrentTimeZoneName() const {
  const platform::CommandResult show = run({"timedatectl", "show"});
  if (show.err) {
    return helpers::Fail(helpers::Wrap(show.err, "timedatectl show returned"));
  }
  return parseShow(show.output);
}

helpers::Result<domain::timezone::Timezone> TimeDateControl::CurrentTimeZone() const {
  auto name = CurrentTimeZoneName();
  if (!name) {
    return helpers::Fail(name.error());
  }
  auto zone = helpers::Zone::Load(*name);
  if (!zone) {
    return helpers::Fail(helpers::Wrap(zone.error(), "CurrentTimeZone.LoadLocation err"));
  }
  // Location stays default-constructed; abbreviation and offset are those in force at
  // clock_->Now().
  const helpers::Zone::Info info = zone->Lookup(clock_->Now());
  domain::timezone::Timezone tz;
  tz.Name = std::move(*name);
  tz.Zone = info.abbrev;
  tz.Offset = info.offset;
  return tz;
}

helpers::Result<std::vector<std::string>> TimeDateControl::TimezoneNames() const {
  const platform::CommandResult list = run({"timedatectl", "list-timezones"});
  if (list.err) {
    return helpers::Fail(helpers::Wrap(list.err, "timedatectl list-timezones returned"));
  }
  std::vector<std::string> names;
  std::string_view rest = list.output;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // An over-long line ends the list: names before it are kept and everything after it is
    // dropped.
    if (line.size() > kMaxListLine) {
      break;
    }
    // Padding and a trailing carriage return are trimmed, and lines that end up empty are skipped.
    if (const std::string_view name = helpers::TrimSpace(line); !name.empty()) {
      names.emplace_back(name);
    }
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  return names;
}

std::vector<domain::timezone::Timezone> TimeDateControl::FilteredTimeZoneList(
    std::string_view filter) const {
  std::vector<domain::timezone::Timezone> out;
  auto names = TimezoneNames();
  if (!names) {
    return out;
  }
  const std::string lowFilter = helpers::ToLower(filter);
  const helpers::Time now = clock_->Now();
  for (std::string& name : *names) {
    auto zone = helpers::Zone::Load(name);
    if (!zone) {
      continue;
    }
    const helpers::Zone::Info info = zone->Lookup(now);
    const helpers::Duration offset = info.offset;
    const std::string zoneText =
        info.abbrev + " " + domain::timezone::FormatOffset(offset, "15:04");
    const std::string shortOffset = domain::timezone::FormatOffset(offset, "3:04");
    // Name and zone text are compared in lower case; the short offset is compared with the filter
    // as given.
    if (filter.empty() || contains(helpers::ToLower(name), lowFilter) ||
        contains(helpers::ToLower(zoneText), lowFilter) || contains(shortOffset, filter)) {
      // name and the loaded zone are moved into the record, since neither is used again in this
      // iteration.
      out.push_back(
          domain::timezone::Timezone{std::move(name), info.abbrev, offset, std::move(*zone)});
    }
  }
  return out;
}

}  // namespace timedatectl
