#include "internal/power/power.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace power {

namespace {

using std::chrono::hours;
using std::chrono::minutes;

// A failure of the head supply for the log. When both switches failed, the error's text is
// its two causes' texts joined by a line break: one line each.
dbg::Lines supplyErrorLines(const helpers::Error& err) {
  dbg::Lines out;
  const std::vector<helpers::Error>& causes = err.Causes();
  std::string joined;
  for (std::size_t i = 0; i < causes.size(); ++i) {
    joined += (i == 0 ? "" : "\n") + causes[i].Message();
  }
  if (causes.size() < 2 || joined != err.Message()) {
    return out.Add(err);
  }
  for (const helpers::Error& cause : causes) {
    out.Add(cause);
  }
  return out;
}

// d rounded to the nearest multiple of m (m > 0), halves away from zero; saturates at the
// ends of the range instead of overflowing.
helpers::Duration roundHalfAway(helpers::Duration d, helpers::Duration m) {
  using Rep = helpers::Duration::rep;
  const Rep dv = d.count();
  const Rep mv = m.count();
  Rep r = dv % mv;
  if (dv < 0) {
    r = -r;
    if (r + r < mv) {
      return helpers::Duration{dv + r};
    }
    const Rep down = mv - r;
    if (dv < std::numeric_limits<Rep>::min() + down) {
      return helpers::Duration{std::numeric_limits<Rep>::min()};
    }
    return helpers::Duration{dv - down};
  }
  if (r + r < mv) {
    return helpers::Duration{dv - r};
  }
  const Rep up = mv - r;
  if (dv > std::numeric_limits<Rep>::max() - up) {
    return helpers::Duration{std::numeric_limits<Rep>::max()};
  }
  return helpers::Duration{dv + up};
}

// The readings arrive as floats, in which 1.01 and 1.00 differ by a hair less than 0.01.
// The slack lets a difference that is the threshold in decimal count as reaching it; it is
// far below any difference a reading can really show.
constexpr double kFloatSlack = 5e-6;

bool movedBy(float cur, float last, double threshold) {
  return std::fabs(static_cast<double>(cur) - static_cast<double>(last)) >= threshold - kFloatSlack;
}

const tphalpower::DiscreteStatus& discrete(const tphalpower::PowerStatus& s) {
  return s;
}

}  // namespace

helpers::Duration RoundTimeTill(helpers::Duration timeTill, int chargeCycleCount) {
  helpers::Duration step = minutes(1);
  if (timeTill > hours(4)) {
    step = minutes(5);
  } else if (timeTill > hours(1)) {
    step = minutes(2);
  }
  // A battery without a cycle count has an uncalibrated gauge: show it coarser.
  if (chargeCycleCount == 0) {
    step *= 2;
  }
  return roundHalfAway(timeTill, step);
}

Power::Power(dbg::Logger& logger, halPowerer& halPower, const platform::Clock& clock)
    : logger_(logger), halPower_(halPower), clock_(clock) {
}

void Power::InitsComplete() {
  if (const helpers::Error err = halPower_.SetSensorHeadPowerState(true)) {
    logger_.Error("Error turning on Sensor Head power:", supplyErrorLines(err));
  }
}

helpers::Error Power::Close() {
  return {};
}

helpers::Error Power::SetSensorHeadPowerState(bool on) {
  return halPower_.SetSensorHeadPowerState(on);
}

helpers::Result<bool> Power::BatteryDischarging() {
  return halPower_.BatteryDischarging();
}

helpers::Result<int> Power::BatteryPercent() {
  return halPower_.BatteryPercent();
}

helpers::Result<bool> Power::SensorHeadPowerState() {
  return halPower_.SensorHeadPowerState();
}

PowerStateResult Power::PowerState(int callerSlot, tppower::PwrParamsForChange params) {
  // The driver and the clock are asked before the lock is taken. The driver's error is not
  // examined: the status it returns holds every field it could read.
  PowerStateResult res;
  res.status = halPower_.CurrentPowerState().Value;
  res.status.TimeTill = RoundTimeTill(res.status.TimeTill, res.status.ChargeCycleCount);
  if (params == tppower::PwrParamsForChange::None || callerSlot < 0 || callerSlot >= kCallerSlots) {
    return res;
  }
  const platform::SteadyTime now = clock_.Steady();

  std::string changeLine;  // the state word and suffix of a change line to log, if any
  {
    std::lock_guard lock(m_);

    callerData& caller = callerData_[static_cast<std::size_t>(callerSlot)];
    const tphalpower::PowerStatus& cur = res.status;
    const tphalpower::PowerStatus& last = caller.lastReturnedState;

    // Exactly one of the two discharging: the direction switched since this caller's view.
    if (last.IsDischarging() != cur.IsDischarging()) {
      const bool isDis = cur.IsDischarging();
      std::string_view suffix;
      if (firstCharge_) {
        res.transition = true;
      } else if (lastDischgNowTime_ && *lastDischgNowTime_ > now - kFlappingWindow) {
        suffix = " (charge flapping?)";
      } else {
        res.transition = true;
      }
      std::string_view word;
      if (isDis) {
        lastDischgNowTime_ = now;
        word = "discharging";
      } else {
        firstCharge_ = false;
        word = "charging";
      }
      // The other caller may have seen this switch already and logged it.
      if (firstUndim_ || lastUndimDischgNow_ != isDis) {
        firstUndim_ = false;
        changeLine.append(word).append(suffix);
        lastUndimDischgNow_ = isDis;
      }
    }

    bool changed =
        !caller.beenCalled || discrete(last) != discrete(cur) || last.TimeTill != cur.TimeTill;
    if (!changed && params == tppower::PwrParamsForChange::All) {
      changed = movedBy(cur.CurrentNow, last.CurrentNow, 0.01) ||
                movedBy(cur.VoltageNow, last.VoltageNow, 0.01) ||
                movedBy(cur.PowerAverage, last.PowerAverage, 0.01) ||
                movedBy(cur.Temperature, last.Temperature, 0.1);
    }
    caller.beenCalled = true;
    // Unchanged calls keep the stored state, so slow drifts add up until they cross a
    // threshold.
    if (changed) {
      caller.lastReturnedState = cur;
    }
    res.changed = changed;
  }

  if (!changeLine.empty()) {
    logger_.Info("Charging state change, now", changeLine);
  }
  return res;
}

}  // namespace power
