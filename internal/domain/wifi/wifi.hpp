// The outcome of applying new Wi-Fi credentials.
#pragma once

#include <string_view>

namespace wifi {

enum class ConnectionResult : int {
  Pending = 0,
  Unsuccessful = 1,
  Successful = 2,
};

// "pending", "unsuccessful", "successful"; empty for any other value.
std::string_view String(ConnectionResult r);

}  // namespace wifi
