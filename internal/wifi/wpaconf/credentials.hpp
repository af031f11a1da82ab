// The checks on Wi-Fi credentials before they go into a configuration file.
//
// SSIDs and passphrases come from outside (the keyboard, the set-up web form, scanned
// networks) and are written into the files between double quotes without escaping. The
// checks keep every value inside its quoted field: an SSID must not hold CR, LF or NUL, a
// passphrase only printable ASCII (0x20-0x7E). Each failure is one of the shared errors
// below, returned as it is, so callers recognise it with helpers::Is.
//
// Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>

#include "vorrel/helpers/errors.hpp"

namespace wpaconf {

inline constexpr std::size_t kMinSSIDLength = 1;
inline constexpr std::size_t kMaxSSIDLength = 32;
inline constexpr std::size_t kMinPasswordLength = 8;
inline constexpr std::size_t kMaxPasswordLength = 63;

extern const helpers::Error ErrInvalidSSIDLength;         // "invalid ssid length"
extern const helpers::Error ErrInvalidPasswordLength;     // "invalid password length"
extern const helpers::Error ErrInvalidSSIDCharacter;      // "invalid ssid character"
extern const helpers::Error ErrInvalidPasswordCharacter;  // "invalid password character"

// A passphrase as a save takes it, checked as CheckCredentials checks one: first its length
// (CheckPasswordLength), then its characters (CheckPasswordCharacters). The validator of the
// password keyboard, so that it never submits what the save refuses.
helpers::Error ValidatePassword(std::string_view password);

// None for a passphrase of 8 to 63 bytes, otherwise ErrInvalidPasswordLength. The length
// only, whatever the bytes.
helpers::Error CheckPasswordLength(std::string_view password);

// None for an SSID of 1 to 32 bytes, otherwise ErrInvalidSSIDLength.
helpers::Error ValidateSSID(std::string_view ssid);

// None unless the SSID holds CR, LF or NUL (ErrInvalidSSIDCharacter).
helpers::Error CheckSSIDCharacters(std::string_view ssid);

// None unless the passphrase holds a byte outside 0x20-0x7E (ErrInvalidPasswordCharacter).
helpers::Error CheckPasswordCharacters(std::string_view password);

// The first failing check, in this order: SSID length, passphrase length, SSID characters,
// passphrase characters. The values are taken as given (trimming is the caller's).
helpers::Error CheckCredentials(std::string_view ssid, std::string_view password);

}  // namespace wpaconf
