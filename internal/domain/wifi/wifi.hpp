// The Wi-Fi types shared between the Wi-Fi station and its users: the outcome of applying
// new credentials and one network of a scan.
#pragma once

#include <string>
#include <string_view>

namespace wifi {

enum class ConnectionResult : int {
  Pending = 0,
  Unsuccessful = 1,
  Successful = 2,
};

// "pending", "unsuccessful", "successful"; empty for any other value.
std::string_view String(ConnectionResult r);

// One network of a scan.
struct Network {
  std::string SSID;
  int SigLevel = 0;        // signal level, dBm
  bool Connected = false;  // the network the unit is associated with

  friend bool operator==(const Network&, const Network&) = default;
};

}  // namespace wifi
