/*
 * Reads one text control line and applies it to the simulator's fault settings or status flags.
 * ApplyControl splits the line into words and skips blank lines and lines starting with "#". It
 * then sends "fault" lines to fault and "status" lines to SetStatusFlag. Both work on a copy that
 * is stored only on success, so a line that fails leaves the state as it was. Keywords are matched
 * without regard to case.
 */
#include "tools/headsim/control.hpp"

#include <vector>

#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace headsim {

namespace {

// Words split on blanks, tabs and CR, so a CRLF line leaves no CR on its last word. There is no
// quoting.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

helpers::Result<bool> onOff(std::string_view w) {
  if (helpers::EqualFold(w, "on")) return true;
  if (helpers::EqualFold(w, "off")) return false;
  return helpers::Fail(helpers::Errorf("want on or off, got {}", helpers::Quote(w)));
}

// A time in milliseconds ("1500") or as a duration text ("1.5s").
helpers::Result<std::chrono::milliseconds> millis(std::string_view w) {
  // A plain integer counts as milliseconds, and anything else must be duration text, so "1500" and
  // "1.5s" both give 1500 ms. Negative values are refused either way, and duration_cast drops any
  // fraction of a millisecond.
  if (auto n = helpers::Atoi(w)) {
    if (*n < 0) return helpers::Fail(helpers::Errorf("negative time {}", w));
    return std::chrono::milliseconds(*n);
  }
  auto d = helpers::ParseDuration(w);
  if (!d) return helpers::Fail(d.error());
  if (*d < helpers::Duration::zero()) return helpers::Fail(helpers::Errorf("negative time {}", w));
  return std::chrono::duration_cast<std::chrono::milliseconds>(*d);
}

helpers::Error fault(const std::vector<std::string_view>& w, Faults& f) {
  if (w.size() < 2) return helpers::Errorf("fault needs a name");
  // The name is lowercased, so "Delay" and "delay" match alike. "clear" is accepted only as the
  // whole line and resets every fault.
  const std::string name = helpers::ToLower(w[1]);
  if (name == "clear" && w.size() == 2) {
    f = Faults{};
    return {};
  }
  if (w.size() < 3) return helpers::Errorf("fault {} needs on or off", name);
  if (name == "delay") {
    if (w.size() != 3) return helpers::Errorf("fault delay takes one value");
    // "off" restores the default delay instead of being read as a time.
    if (helpers::EqualFold(w[2], "off")) {
      f.Delay = {};
      return {};
    }
    auto ms = millis(w[2]);
    if (!ms) return helpers::Wrap(ms.error(), "fault delay");
    f.Delay = *ms;
    return {};
  }
  auto on = onOff(w[2]);
  if (!on) return helpers::Wrapf(on.error(), "fault {}", name);
  // split and noise take an optional fourth word: a pause for split, or a byte count of 1 to 4096
  // for noise, where the default is 8. A given split pause is stored even when turning split off,
  // while noise off always sets the count to 0.
  if (name == "split" || name == "noise") {
    if (w.size() > 4) return helpers::Errorf("fault {} takes at most two values", name);
    if (name == "split") {
      if (w.size() == 4) {
        auto ms = millis(w[3]);
        if (!ms) return helpers::Wrap(ms.error(), "fault split");
        f.SplitPause = *ms;
      }
      f.Split = *on;
      return {};
    }
    int count = 8;
    if (w.size() == 4) {
      auto n = helpers::Atoi(w[3]);
      if (!n || *n <= 0 || *n > 4096) return helpers::Errorf("fault noise: bad count {}", w[3]);
      count = static_cast<int>(*n);
    }
    f.NoiseBytes = *on ? count : 0;
    return {};
  }
  if (w.size() != 3) return helpers::Errorf("fault {} takes only on or off", name);
  // The pointer to member picks one bool field, so the single assignment below serves all six
  // switches.
  bool Faults::*field = nullptr;
  if (name == "silence") {
    field = &Faults::Silence;
  } else if (name == "badchecksum") {
    field = &Faults::BadChecksum;
  } else if (name == "badcrc") {
    field = &Faults::BadCrc;
  } else if (name == "badheadercrc") {
    field = &Faults::BadHeaderCrc;
  } else if (name == "wrongreply") {
    field = &Faults::WrongReply;
  } else if (name == "swap") {
    field = &Faults::SwapIdentity;
  } else {
    return helpers::Errorf("unknown fault {}", helpers::Quote(name));
  }
  f.*field = *on;
  return {};
}

}  // namespace

helpers::Error ApplyControl(std::string_view line, Faults& faults, StatusFlags& status) {
  const auto w = words(line);
  // A "#" only counts as a comment at the start of the first word.
  if (w.empty() || w[0].starts_with('#')) return {};
  if (helpers::EqualFold(w[0], "fault")) {
    // Changes go to a copy, which replaces faults only when fault returns no error.
    Faults f = faults;
    if (auto err = fault(w, f)) return err;
    faults = f;
    return {};
  }
  if (helpers::EqualFold(w[0], "status")) {
    // status takes exactly a flag name and on or off. An unknown flag is refused by SetStatusFlag,
    // and the flags change only when it succeeds.
    if (w.size() != 3) return helpers::Errorf("status needs a flag and on or off");
    auto on = onOff(w[2]);
    if (!on) return helpers::Wrap(on.error(), "status");
    StatusFlags s = status;
    if (auto err = SetStatusFlag(s, w[1], *on)) return err;
    status = s;
    return {};
  }
  return helpers::Errorf("unknown control {}", helpers::Quote(w[0]));
}

}  // namespace headsim
