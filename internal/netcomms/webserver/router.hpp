// Which route answers a request path: the set-up server's routing table and its rules.
//
// Routes are path prefixes ending in "/": a route takes its own path and every longer path
// beginning with it, the root "/" takes every path no other route takes, and the path of a
// route without its trailing "/" (such as "/save") is sent there by a redirect. Pure
// functions, no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace webserver {

enum class RouteKind { Pages, Save, TurnOff, Timezone, WifiList, Resources };

struct Route {
  RouteKind Kind = RouteKind::Pages;
  // The route's path ("/save/").
  std::string_view Pattern;
  // The request named the route without its trailing "/": answer with a redirect to
  // Pattern instead.
  bool RedirectToPattern = false;
};

// The route of a request path (already percent-decoded); none for a path that does not begin
// with "/" or that holds a control byte.
std::optional<Route> Match(std::string_view path);

// True when s holds a byte below 0x20 (NUL included), which no path of the server may hold.
bool HasControlByte(std::string_view s);

// The query of a request target (the text after the first "?"), empty when there is none.
std::string_view RawQuery(std::string_view target);

// The Location of a redirect to path keeping the request's raw query; bytes that may not
// stand in a header (controls, blanks, non-ASCII) are percent-escaped.
std::string Location(std::string_view path, std::string_view rawQuery);

}  // namespace webserver
