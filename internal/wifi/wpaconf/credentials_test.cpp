/*
 * Table-driven tests of the password and credential checks: each case pairs an input with the
 * error each check must return, where an empty helpers::Error means the input is taken, and
 * SCOPED_TRACE puts the case name on any failed expectation.
 */
#include "internal/wifi/wpaconf/credentials.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.hpp"

namespace wpaconf {
namespace {

// The password keyboard's validator: the length first, then the characters, with the
// texts a save refuses with. The length alone (the station-file check's) takes any bytes.
TEST(ValidatePassword, RefusesWhatASaveRefuses) {
  struct Case {
    const char* name;
    std::string password;
    helpers::Error want;
    helpers::Error wantLength;
  };
  const std::vector<Case> cases = {
      {"empty", "", ErrInvalidPasswordLength, ErrInvalidPasswordLength},
      {"7 bytes", "1234567", ErrInvalidPasswordLength, ErrInvalidPasswordLength},
      {"8 bytes", "12345678", {}, {}},
      {"63 bytes", std::string(63, '~'), {}, {}},
      {"64 bytes", std::string(64, 'p'), ErrInvalidPasswordLength, ErrInvalidPasswordLength},
      {"printable ASCII", " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", {}, {}},
      // The keyboard's special keys beyond ASCII: each is refused whole.
      {"euro sign", "price\u20AC10", ErrInvalidPasswordCharacter, {}},
      {"pound sign", "price\u00A310", ErrInvalidPasswordCharacter, {}},
      {"micro sign", "\u03BCgrams1", ErrInvalidPasswordCharacter, {}},
      {"bullet", "dot\u2022dot1", ErrInvalidPasswordCharacter, {}},
      {"copyright", "\u00A9kestle1", ErrInvalidPasswordCharacter, {}},
      {"pilcrow", "para\u00B6graph", ErrInvalidPasswordCharacter, {}},
      {"degree", "20\u00B0Celsius", ErrInvalidPasswordCharacter, {}},
      {"broken bar", "pipe\u00A6pipe", ErrInvalidPasswordCharacter, {}},
      {"tab", "1234\t5678", ErrInvalidPasswordCharacter, {}},
      {"DEL", std::string("1234\x7F") + "5678", ErrInvalidPasswordCharacter, {}},
      // 7 bytes with a euro sign: the length is told first.
      {"short with a euro sign", "ab\u20AC12", ErrInvalidPasswordLength, ErrInvalidPasswordLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValidatePassword(c.password), c.want);
    EXPECT_EQ(CheckPasswordLength(c.password), c.wantLength);
  }
  // The messages are compared too, so a change to either text fails here.
  EXPECT_EQ(ErrInvalidPasswordLength.Message(), "invalid password length");
  EXPECT_EQ(ErrInvalidPasswordCharacter.Message(), "invalid password character");
}

// The last two cases fix the order of refusals: a length refusal comes before any character
// refusal, and the SSID's character refusal comes before the passphrase's.
TEST(CheckCredentials, Refusals) {
  struct Case {
    const char* name;
    std::string ssid;
    std::string psk;
    helpers::Error want;
  };
  // Eight bytes is the shortest passphrase taken, so the SSID cases fail only on the SSID.
  const std::string psk8 = "12345678";
  // The SSID takes UTF-8 and quotes and refuses only bytes such as LF, CR and NUL, while the
  // passphrase refuses UTF-8 as well.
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
