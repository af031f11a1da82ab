// What a screen shows, as a small JSON document for the debug log and for displays other
// than the LCD.
//
// A screen fills exactly one member of Screen; the display fills Dialogue while a confirm
// dialog shows. Members marked "omitted when empty" leave their key out when the value is
// an empty text, an empty map or list, or an absent record.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "vorrel/helpers/errors.hpp"

namespace screenparse {

// A screen with only a title: {"Title": ...}.
struct Generic {
  std::string Title{};

  // The title.
  std::string String() const;
};

// A titled list of captions and values: {"Title": ..., "Details": {...} omitted when empty}.
struct Details {
  std::string Title{};
  std::map<std::string, std::string> Details{};

  // The title, then key="value" and a blank for every entry.
  std::string String() const;
};

// One menu row: {"Name": ..., "Value": ...}, each omitted when empty.
struct MenuItem {
  std::string Name{};
  std::string Value{};
};

// A menu: {"Title": ..., "Selection": {...} omitted when absent, "Items": [...] omitted when
// empty}.
struct Menu {
  std::string Title{};
  std::optional<MenuItem> Selection{};
  std::vector<MenuItem> Items{};

  // Title, selection name and selection value on three lines; an absent selection gives
  // two empty lines.
  std::string String() const;
};

// Upgrade progress: {"Version": ..., "Progress": ..., "Status": ...}, the last two omitted
// when empty.
struct Update {
  std::string Version{};
  std::string Progress{};
  std::string Status{};

  // Progress, version and status on three lines.
  std::string String() const;
};

// A confirm dialog: {"Message": ...}.
struct Dialogue {
  std::string Message{};

  // The message.
  std::string String() const;
};

// The sensor summary: {"Error": ..., "Channels": {name: value}, "Info": {...}}, each
// omitted when empty.
struct Sensor {
  std::string Error{};
  std::map<std::string, float> Channels{};
  std::map<std::string, std::string> Info{};

  // The error, then name="value" for every channel and key="value" for every info entry,
  // with nothing between the entries.
  std::string String() const;
};

// What one screen shows; every member is omitted when absent. The Details member is
// written under the key "About".
struct Screen {
  std::optional<screenparse::Generic> Generic{};
  std::optional<screenparse::Details> Details{};
  std::optional<screenparse::Menu> Menu{};
  std::optional<screenparse::Update> Update{};
  std::optional<screenparse::Dialogue> Dialogue{};
  std::optional<screenparse::Sensor> Sensor{};
};

// The records as JSON values, members in the order above (used by nlohmann's conversions:
// `nlohmann::ordered_json j = screen;`). Channel values are held as the doubles of their
// floats; Encode writes them back in their shortest float text. This header sees only
// nlohmann's declarations: a file that builds or reads the values includes
// <nlohmann/json.hpp> itself.
void to_json(nlohmann::ordered_json& j, const Generic& v);
void to_json(nlohmann::ordered_json& j, const Details& v);
void to_json(nlohmann::ordered_json& j, const MenuItem& v);
void to_json(nlohmann::ordered_json& j, const Menu& v);
void to_json(nlohmann::ordered_json& j, const Update& v);
void to_json(nlohmann::ordered_json& j, const Dialogue& v);
void to_json(nlohmann::ordered_json& j, const Sensor& v);
void to_json(nlohmann::ordered_json& j, const Screen& v);

// The compact JSON text of a value built by the conversions above. Floating-point numbers
// are written as the shortest text of their 32-bit value, in plain decimal from 1e-6 up to
// below 1e21 ("0.1", "1000000") and in exponent form beyond ("1e-7", "1e+21"); "<", ">",
// "&", U+2028 and U+2029 are escaped as \u003c and so on; invalid UTF-8 is replaced by
// U+FFFD. A number that is not finite cannot be written and gives an error.
helpers::Result<std::string> EncodeJSON(const nlohmann::ordered_json& value);

// The screen's JSON text (EncodeJSON of its conversion).
helpers::Result<std::string> Encode(const Screen& screen);

}  // namespace screenparse
