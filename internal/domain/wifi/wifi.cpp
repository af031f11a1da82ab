/*
 * Maps each connection result to its lowercase name; values outside the enum fall through to an
 * empty view.
 */
#include "internal/domain/wifi/wifi.hpp"

namespace wifi {

std::string_view String(ConnectionResult r) {
  switch (r) {
    case ConnectionResult::Pending:
      return "pending";
    case ConnectionResult::Unsuccessful:
      return "unsuccessful";
    case ConnectionResult::Successful:
      return "successful";
  }
  return "";
}

}  // namespace wifi
