// What the set-up pages send, taken out of a request: the form fields of the credentials
// form (from the query or a url-encoded form body) and the time-zone request body.
//
// Pure functions on untrusted text: any bytes give a value or an error, never a crash, and
// the results are never longer than their input. No threads, no state.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorrel/helpers/errors.hpp"

namespace webserver {

// The field names of the credentials form.
inline constexpr std::string_view kSSIDField = "wifi-ssid";
inline constexpr std::string_view kPasswordField = "password";

// The pairs of url-encoded form text ("a=1&b=x+y%21"), in order: pairs are separated by
// "&", the key ends at the first "=" (no "=": an empty value), "+" is a blank and "%XX" a
// byte. Empty pairs are skipped, and so are pairs with a broken escape or a ";" in the key.
std::vector<std::pair<std::string, std::string>> ParseForm(std::string_view text);

// True when the Content-Type value names a url-encoded form, whatever its parameters and
// letter case ("application/x-www-form-urlencoded; charset=UTF-8").
bool IsFormContentType(std::string_view contentType);

struct Credentials {
  std::string SSID;
  std::string Password;
};

// The credentials form's fields: each field's first value, looked up first in the form body
// (used only when contentType names a url-encoded form; pass an empty body for requests
// whose method carries none) and then in the query. A missing field is empty.
Credentials ParseCredentials(std::string_view query, std::string_view contentType,
                             std::string_view body);

// The zone name of a time-zone request body: one JSON value, an object whose member
// "Timezone" (the name matched regardless of letter case; the last such member counts) is
// a text. Other members and anything after the value are ignored; a missing or null member,
// or the value null, gives the empty name. An empty body, broken JSON, another kind of
// value, or a member that is neither text nor null is an error.
helpers::Result<std::string> DecodeTimezoneBody(std::string_view body);

}  // namespace webserver
