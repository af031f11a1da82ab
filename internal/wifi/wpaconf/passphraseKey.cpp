/*
 * Derives the WPA pre-shared key with OpenSSL's PBKDF2-HMAC-SHA1 into a fixed 32-byte buffer and
 * returns it as text through HexDigits.
 */
#include "internal/wifi/wpaconf/passphraseKey.hpp"

#include <openssl/evp.h>

#include <array>
#include <limits>

#include "internal/wifi/wpaconf/wpaSyntax.hpp"

namespace wpaconf {

namespace {

constexpr int kRounds = 4096;
constexpr std::size_t kKeyLength = 32;
// This is the largest size the int length parameters can carry; the casts below rely on this
// bound.
constexpr std::size_t kMaxInput = std::numeric_limits<int>::max();

}  // namespace

std::optional<std::string> PassphraseKey(std::string_view ssid, std::string_view passphrase) {
  // The library takes int lengths; no passphrase or SSID comes near that bound.
  if (passphrase.size() > kMaxInput || ssid.size() > kMaxInput) {
    return std::nullopt;
  }
  std::array<unsigned char, kKeyLength> key{};
  // OpenSSL returns 1 on success; any other result yields no key, rather than digits made from the
  // zeroed buffer.
  if (PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), static_cast<int>(passphrase.size()),
                             reinterpret_cast<const unsigned char*>(ssid.data()),
                             static_cast<int>(ssid.size()), kRounds, static_cast<int>(key.size()),
                             key.data()) != 1) {
    return std::nullopt;
  }
  return HexDigits(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

}  // namespace wpaconf
