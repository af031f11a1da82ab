/*
 * Matches a request path against a fixed table of route prefixes in table order, falls back to the
 * root page route, and builds redirect Locations that keep the raw query with unsafe bytes
 * percent-escaped.
 */
#include "internal/netcomms/webserver/router.hpp"

#include <algorithm>
#include <array>

namespace webserver {

namespace {

constexpr std::array<Route, 5> kRoutes = {{
    {RouteKind::Save, "/save/", false},
    {RouteKind::TurnOff, "/turnoffap/", false},
    {RouteKind::Timezone, "/timezone/", false},
    {RouteKind::WifiList, "/wifi-list/", false},
    {RouteKind::Resources, "/resources/", false},
}};

}  // namespace

std::optional<Route> Match(std::string_view path) {
  if (path.empty() || path.front() != '/' || HasControlByte(path)) {
    return std::nullopt;
  }
  for (const Route& r : kRoutes) {
    if (path.starts_with(r.Pattern)) {
      return r;
    }
    // The pattern minus its trailing slash, so "/save" matches "/save/" and returns the Save route
    // flagged for redirect; the prefix test above runs first, so "/save/" itself never redirects.
    if (path == r.Pattern.substr(0, r.Pattern.size() - 1)) {
      Route redirect = r;
      redirect.RedirectToPattern = true;
      return redirect;
    }
  }
  // Any other path starting with "/", such as "/index.html" or "/sub/", goes to the page files.
  return Route{RouteKind::Pages, "/", false};
}

bool HasControlByte(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

std::string_view RawQuery(std::string_view target) {
  const std::size_t q = target.find('?');
  return q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
}

std::string Location(std::string_view path, std::string_view rawQuery) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  auto append = [&out](std::string_view s) {
    for (const char c : s) {
      const auto b = static_cast<unsigned char>(c);
      // Space, controls, DEL and every byte from 0x80 up are escaped as two uppercase hex digits:
      // a space becomes "%20" and byte 0xC3 becomes "%C3".
      if (b <= 0x20 || b >= 0x7f) {
        out.push_back('%');
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xf]);
      } else {
        out.push_back(c);
      }
    }
  };
  append(path);
  if (!rawQuery.empty()) {
    out.push_back('?');
    append(rawQuery);
  }
  return out;
}

}  // namespace webserver
