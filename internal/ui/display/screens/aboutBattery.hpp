// The About page of the battery (screen mode 15): charge, charging state, capacity level,
// current, voltage, time till flat, temperature, charge cycles and charger rating, from
// the power-state view. The rows change only when the view reports a change for this
// page's caller slot (1). UI thread only (the display's caller); no lock.
#pragma once

#include <array>
#include <string>

#include "internal/hal/halPower/tphalpower/tphalpower.hpp"
#include "internal/power/tppower/tppower.hpp"
#include "internal/ui/display/screens/aboutPage.hpp"
#include "internal/ui/display/screens/baseScreens.hpp"

namespace screens {

// What the power-state view answers a caller.
struct PowerStateView {
  tphalpower::PowerStatus status{};
  bool changed = false;  // something that counts for the caller changed since it last looked
};

// The power-state view (power::Power; powerStateAdapter wraps one).
class powerStater {
 public:
  virtual ~powerStater() = default;
  virtual PowerStateView PowerState(int callerSlot, tppower::PwrParamsForChange params) = 0;
};

// Any object whose PowerState(slot, params) answers a record with status and changed
// (power::Power) as a powerStater. The object must outlive the adapter.
template <typename Provider>
class powerStateAdapter final : public powerStater {
 public:
  explicit powerStateAdapter(Provider& provider) : provider_(provider) {}
  PowerStateView PowerState(int callerSlot, tppower::PwrParamsForChange params) override {
    const auto r = provider_.PowerState(callerSlot, params);
    return PowerStateView{r.status, r.changed};
  }

 private:
  Provider& provider_;
};

class AboutBatteryScreen final : public Screen {
 public:
  // The caller slot of this page in the power-state view.
  static constexpr int kPowerCallerSlot = 1;

  // power must outlive the screen.
  AboutBatteryScreen(const ScreenDeps& deps, powerStater& power);

  // Rows from the power state when it changed, then the frame's refresh.
  void Update() override;
  // Entering the page refreshes it at once.
  helpers::Error OnScreenChange(bool active) override;
  // {"About": {"Title": "About Battery", "Details": {caption: value, ...}}}; the time and
  // charger rows only while they are shown.
  std::string ScreenAsObject() override;

  // The rows, in the order shown.
  enum row : int {
    Charge,
    State,
    Level,
    Current,
    Voltage,
    TimeTill,
    Temperature,
    Cycles,
    Charger,
    rowCount
  };
  const aboutRow& Row(row r) const { return rows_[r]; }

 private:
  toolkit::ContainerPtr buildPage();
  void showStatus(const tphalpower::PowerStatus& status);

  powerStater& power_;
  std::array<aboutRow, rowCount> rows_;
};

// The texts of the page: the charging state ("MonitorFAIL" when the gauge is off; "Not
// Charging" shows "Charging" while charging is enabled) and the capacity level.
std::string BatteryStateText(const tphalpower::PowerStatus& status);
std::string BatteryLevelText(tphalpower::SupplyCapacityLevel level);

}  // namespace screens
