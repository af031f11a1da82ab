#include "internal/wifi/wpaconf/credentials.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.hpp"

namespace wpaconf {
namespace {

TEST(ValidatePassword, Lengths) {
  struct Case {
    std::size_t len;
    bool ok;
  };
  for (const Case c :
       {Case{0, false}, Case{7, false}, Case{8, true}, Case{63, true}, Case{64, false}}) {
    SCOPED_TRACE(c.len);
    const helpers::Error err = ValidatePassword(std::string(c.len, 'p'));
    if (c.ok) {
      EXPECT_FALSE(err);
    } else {
      EXPECT_EQ(err, ErrInvalidPasswordLength);
      EXPECT_EQ(err.Message(), "invalid password length");
    }
  }
}

TEST(CheckCredentials, Refusals) {
  struct Case {
    const char* name;
    std::string ssid;
    std::string psk;
    helpers::Error want;
  };
  const std::string psk8 = "12345678";
  const std::vector<Case> cases = {
      {"1-byte SSID", "a", psk8, {}},
      {"32-byte SSID, 63-byte passphrase", std::string(32, 's'), std::string(63, 'p'), {}},
      {"UTF-8 and quotes in the SSID", "Caf\xC3\xA9 \"x\"", psk8, {}},
      {"printable ASCII passphrase", "a", " !~\"\\{}=#", {}},
      {"empty SSID", "", psk8, ErrInvalidSSIDLength},
      {"33-byte SSID", std::string(33, 's'), psk8, ErrInvalidSSIDLength},
      {"7-byte passphrase", "a", "1234567", ErrInvalidPasswordLength},
      {"64-byte passphrase", "a", std::string(64, 'p'), ErrInvalidPasswordLength},
      {"LF in the SSID", "a\nb", psk8, ErrInvalidSSIDCharacter},
      {"CR in the SSID", "a\rb", psk8, ErrInvalidSSIDCharacter},
      {"NUL in the SSID", std::string("a\0b", 3), psk8, ErrInvalidSSIDCharacter},
      {"LF in the passphrase", "a", "1234\n5678", ErrInvalidPasswordCharacter},
      {"tab in the passphrase", "a", "1234\t5678", ErrInvalidPasswordCharacter},
      {"DEL in the passphrase", "a",
       "1234\x7F"
       "5678",
       ErrInvalidPasswordCharacter},
      {"UTF-8 in the passphrase", "a", "passw\xC3\xB6rd", ErrInvalidPasswordCharacter},
      {"length is checked before characters", "a\n", "1234567", ErrInvalidPasswordLength},
      {"SSID before passphrase", "a\n", "1234\n5678", ErrInvalidSSIDCharacter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckCredentials(c.ssid, c.psk), c.want);
  }
}

}  // namespace
}  // namespace wpaconf
