// Fuzz target for what the set-up server takes out of a request: the bytes are split into a
// query, a content type and a body for the credentials form, and read whole as a time-zone
// request. Nothing may crash, and no result may be longer than the text it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/netcomms/webserver/requestFields.hpp"

namespace {

// The text up to the next NUL byte, which is taken off the input.
std::string_view take(std::string_view& in) {
  const std::size_t nul = in.find('\0');
  const std::string_view part = in.substr(0, nul);
  in = nul == std::string_view::npos ? std::string_view{} : in.substr(nul + 1);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);

  std::string_view rest = all;
  const std::string_view query = take(rest);
  const std::string_view contentType = take(rest);
  const std::string_view body = rest;
  const webserver::Credentials c = webserver::ParseCredentials(query, contentType, body);
  if (c.SSID.size() > size || c.Password.size() > size) {
    std::abort();
  }
  for (const auto& [key, value] : webserver::ParseForm(all)) {
    if (key.size() + value.size() > size) {
      std::abort();
    }
  }
  // As the credentials page sends it: the whole input as a url-encoded body.
  const webserver::Credentials fromBody =
      webserver::ParseCredentials({}, "application/x-www-form-urlencoded", all);
  if (fromBody.SSID.size() > size || fromBody.Password.size() > size) {
    std::abort();
  }

  const helpers::Result<std::string> zone = webserver::DecodeTimezoneBody(all);
  if (zone && zone->size() > size) {
    std::abort();
  }
  return 0;
}
