// Settings-menu types: the rows, pages, option lists and builders of the settings menu, the
// codes the menu engine and the menu screen exchange, and the small setting enumerations
// with their text conversions.
//
// Nothing here knows the widget toolkit or the screens: a row's icon is a named resource
// that the screens turn into an image.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace tpmenu {

// An image resource of the screens, by name, with its encoded bytes (SVG, PNG, ...).
struct Resource {
  std::string Name;
  std::string Bytes;

  friend bool operator==(const Resource&, const Resource&) = default;
};

// How a row takes part in the menu.
enum class MenuDispFlag : int {
  Shown = 0,     // shown and usable
  Disabled = 1,  // shown disabled: scrolling skips it, Ok on it is ignored
  Hidden = 2,    // not part of the menu; dropped when the pages are built
  Info = 3,      // an information row; the engine treats it like Shown
};

// One row as a builder produces it.
struct BuilderItem {
  MenuDispFlag DispFlag = MenuDispFlag::Shown;
  std::string BuildID;                   // identifier of the row within its builder
  std::string Text;                      // the row's label
  std::string DefValue;                  // default value of the setting behind the row
  bool HasValue = false;                 // the row shows a value
  bool IsState = false;                  // the value is a read-only state text
  std::shared_ptr<const Resource> Icon;  // null: no icon
  bool Spinner = false;                  // the value is edited with a spinner

  // Icons compare by identity: the rows share the resources of one table.
  friend bool operator==(const BuilderItem&, const BuilderItem&) = default;
};

// Fills a page at run time.
class Builder {
 public:
  virtual ~Builder() = default;
  // The rows to show on the page.
  virtual std::vector<BuilderItem> MenuItems() = 0;
  // Receives the row of the menu table that carries this builder.
  virtual void SetConfigMenuInfo(const BuilderItem& item) = 0;
};

// One row of the menu table. The builder row part is a base so its fields read as the
// row's own (cfg.Text); the whole part is static_cast<BuilderItem&>(cfg).
struct PageItemCfg : BuilderItem {
  std::string PageName;                      // the page the row belongs to
  std::string Purpose;                       // setting key or action key of the row
  std::string ChildPage;                     // the page the row opens; empty for none
  std::shared_ptr<tpmenu::Builder> Builder;  // null: the row does not fill its page

  friend bool operator==(const PageItemCfg&, const PageItemCfg&) = default;
};

// The rows of one page, in table order.
struct PageContentCfg {
  std::vector<PageItemCfg> PageItems;
};

// One option of a setting.
struct SettingOptParams {
  std::string Text;
  bool Hidden = false;  // kept in the list but not offered

  friend bool operator==(const SettingOptParams&, const SettingOptParams&) = default;
};

// The options of one setting.
struct SettingOptInfo {
  bool DynamicOption = false;  // the list is filled at run time
  bool IsFloat = false;        // the values are decimal numbers, shown localised
  std::vector<SettingOptParams> Options;

  friend bool operator==(const SettingOptInfo&, const SettingOptInfo&) = default;
};

// Edit actions from the engine to the menu screen.
enum class MenuAction : int {
  StartEdit = 0,     // start editing the selected row
  CancelEdit = 1,    // editing cancelled
  AcceptEdit = 2,    // editing accepted
  ValueChanged = 3,  // the edited value changed on screen (the value shown, the purpose)
};

// Queries from the engine to the menu screen.
enum class MenuQuery : int {
  IsEditing = 0,        // bool; the optional argument receives the purpose being edited
  EditedValue = 1,      // text: the value shown in the row being edited
  OnScreenSetting = 2,  // QryOnScreenSettingsResult for the setting given as argument
};

struct QryOnScreenSettingsResult {
  std::string Value;
  bool IsEditing = false;

  friend bool operator==(const QryOnScreenSettingsResult&,
                         const QryOnScreenSettingsResult&) = default;
};

// The button click volume.
enum class ButtonVolume : int { Off = 0, Low = 1, Medium = 2, High = 3, VeryHigh = 4 };
// "Off", "Low", "Medium", "High", "Very High"; any other value "Off".
std::string String(ButtonVolume v);
// The volume of a text compared without regard to case; anything unknown is Off.
ButtonVolume StringToButtonVolume(std::string_view text);

// The LCD backlight level: 1 to 5 the user levels, 0 the dimmed level.
enum class LCDBrightness : int { Dimmed = 0, Level1 = 1, Level2, Level3, Level4, Level5 };
// "Level 1" to "Level 5"; any other value, Dimmed included, "Level 5".
std::string String(LCDBrightness v);
// "Level 1" to "Level 4" (without regard to case) give Level1 to Level4; anything else
// Level5.
LCDBrightness StringToLCDBrightness(std::string_view text);

// One of the six configured auto-dim choices (0 to 5), or Never (6 and above).
enum class LCDAutoDimInterval : int {
  Choice1 = 0,
  Choice2,
  Choice3,
  Choice4,
  Choice5,
  Choice6,
  Never = 6,
};
// The choice's configured minutes: "1 minute", "5 minutes"; "Never" for 6 and above and
// for negative values.
std::string String(LCDAutoDimInterval v);

// The minutes of the six auto-dim choices, process-wide. The configuration sets them at
// every read; they default to 1, 2, 5, 10, 30 and 60 minutes. Safe from any thread (each
// minute value is read and written atomically).
inline constexpr std::array<int, 6> kDefaultAutoDimMinutes{1, 2, 5, 10, 30, 60};
void SetAutoDimMinutes(const std::array<int, 6>& minutes);
std::array<int, 6> AutoDimMinutes();

// "Never" (any case) gives 0, no auto-dim. Otherwise the text before the first blank must
// be a whole number N and gives N minutes ("10 minutes"); a text without a blank after its
// first character ("10"), or whose first word is not a number, gives 0.
helpers::Duration StringToLCDAutoDimDuration(std::string_view text);

// The first blank-separated word as a whole number N gives N minutes ("5 minutes", "5");
// a first word that is not a number ("Never") gives 0.
helpers::Duration StringToLCDDimChirpInterval(std::string_view text);

// The buzzer drive level (0 to 100) for an alarm-volume choice: "Off" and "0%" give 0,
// "10%" 2, "50%" 6, "80%" 17, "90%" 40, "100%" 100; 110 and above 100. The text around the
// number may carry "%" and blanks. Error: the number's conversion error
// (strconv.Atoi: parsing "abc": invalid syntax).
helpers::Result<int> AlarmVolumePercent(std::string_view text);

// The span of log data to export: "Today", "Today and Yesterday", "Last Week",
// "Last 2 Weeks", "Last Month", "Last 2 Months", "Last 6 Months", "Last Year", "All logs".
struct SensDataExportInterval {
  std::string Text;

  // The start of the span for the present time `now`: local midnight of now's date in the
  // application's local zone, moved back by the span's days (each 24 hours of elapsed
  // time); the zero time for "All logs"; local midnight for an unknown text.
  helpers::Time StartTimeUTC(helpers::Time now) const;

  const std::string& String() const { return Text; }

  friend bool operator==(const SensDataExportInterval&, const SensDataExportInterval&) = default;
};

}  // namespace tpmenu
