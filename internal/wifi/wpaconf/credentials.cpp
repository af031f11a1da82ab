/*
 * Checks Wi-Fi credentials by length and by byte before they are written between quotes, and
 * returns one shared error value for each kind of failure. ValidatePassword and CheckCredentials
 * run the same passphrase checks in the same order, so the keyboard and the save agree.
 */
#include "internal/wifi/wpaconf/credentials.hpp"

namespace wpaconf {

const helpers::Error ErrInvalidSSIDLength = helpers::Error::New("invalid ssid length");
const helpers::Error ErrInvalidPasswordLength = helpers::Error::New("invalid password length");
const helpers::Error ErrInvalidSSIDCharacter = helpers::Error::New("invalid ssid character");
const helpers::Error ErrInvalidPasswordCharacter =
    helpers::Error::New("invalid password character");

helpers::Error ValidatePassword(std::string_view password) {
  if (helpers::Error err = CheckPasswordLength(password)) {
    return err;
  }
  return CheckPasswordCharacters(password);
}

helpers::Error CheckPasswordLength(std::string_view password) {
  // Both bounds are inclusive: 8 and 63 bytes pass, while 7 and 64 fail.
  if (password.size() < kMinPasswordLength || password.size() > kMaxPasswordLength) {
    return ErrInvalidPasswordLength;
  }
  return {};
}

helpers::Error ValidateSSID(std::string_view ssid) {
  if (ssid.size() < kMinSSIDLength || ssid.size() > kMaxSSIDLength) {
    return ErrInvalidSSIDLength;
  }
  return {};
}

helpers::Error CheckSSIDCharacters(std::string_view ssid) {
  for (const char c : ssid) {
    if (c == '\r' || c == '\n' || c == '\0') {
      return ErrInvalidSSIDCharacter;
    }
  }
  return {};
}

helpers::Error CheckPasswordCharacters(std::string_view password) {
  for (const char c : password) {
    // The cast compares bytes 0x80-0xFF as 128-255, so every non-ASCII byte fails the upper bound.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7E) {
      return ErrInvalidPasswordCharacter;
    }
  }
  return {};
}

// Both lengths are checked before any characters. An SSID that is too long and holds a CR gives
// the length error.
helpers::Error CheckCredentials(std::string_view ssid, std::string_view password) {
  if (helpers::Error err = ValidateSSID(ssid)) {
    return err;
  }
  if (helpers::Error err = CheckPasswordLength(password)) {
    return err;
  }
  if (helpers::Error err = CheckSSIDCharacters(ssid)) {
    return err;
  }
  return CheckPasswordCharacters(password);
}

}  // namespace wpaconf
