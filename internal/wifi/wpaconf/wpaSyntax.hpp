// How wpa_supplicant reads its configuration file, line by line and value by value: what the
// station-file check and the rewrite of the station file both rely on, so that neither reads
// a file differently from the tool that consumes it.
//
// Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wpaconf {

// The longest line (without its LF) the station-file check takes. It is the check's own
// limit, stricter than the tool's: wpa_supplicant 2.10 reads lines of up to 1,999 bytes and
// refuses a file with a longer one. No line this program writes comes near either.
inline constexpr std::size_t kMaxLineLength = 510;

// One line of a configuration file.
struct ConfigLine {
  std::size_t number = 0;  // from 1
  std::string_view raw;    // the whole line, without its LF or the CR of a CR LF end
  // What wpa_supplicant makes of it: the white space (blank, tab, CR) before and after it
  // dropped, and its comment: from the first "#" that is not between a double quote and the
  // next one (a backslash escapes nothing here; a quote never closed protects nothing).
  // Empty for a line the tool skips.
  std::string_view text;
};

// The lines of a text, in order. A CR LF pair ends a line as an LF does, since the file is
// stored with LF line ends.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  // The next line, or none after the last. A text that ends with a line end has no empty
  // line after it.
  std::optional<ConfigLine> Next();

  // The text from the start of the next line on.
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
  std::size_t number_ = 0;
};

// The text of a line as wpa_supplicant reads it (ConfigLine::text).
std::string_view MeaningfulText(std::string_view line);

// A control byte other than tab. The CR of a CR LF line end is not part of a line.
bool IsControlByte(char c);

// A line the station-file check takes as bytes: no control byte but tab, and at most
// kMaxLineLength bytes.
bool CleanLine(std::string_view raw);

// Letters, digits and "_": the bytes of every field and setting name wpa_supplicant knows.
bool PlainName(std::string_view name);

// A text value as wpa_supplicant decodes it: "text" (the closing quote the last byte of the
// value), P"text" with printf escapes decoded (PrintfDecode), or an even number of hex
// digits (none giving the empty text). None for anything else.
std::optional<std::string> DecodeString(std::string_view value);

// The printf escapes of P"..." text decoded as wpa_supplicant decodes them: \\ \" \n \r \t
// \e; \x with two hex digits, or with one when no second follows; one to three octal
// digits (the value taken modulo 256). A backslash before any other byte is dropped and
// the byte kept; a backslash at the end, or \x with no hex digit after it, gives nothing.
std::string PrintfDecode(std::string_view escaped);

// The value of a text field (ssid, psk) as this program writes it, when it reads back:
// the bytes between double quotes, provided the line "<tab>name=<that value>" holds no
// control byte and wpa_supplicant reads it (MeaningfulText, DecodeString) as exactly these
// bytes. None otherwise: a quote followed by a "#" would start a comment, a CR or LF would
// end the line. The caller then writes another form (hex digits).
std::optional<std::string> QuotedValue(std::string_view name, std::string_view bytes);

// The bytes as lower-case hex digits, two per byte: a form of a text value that always
// reads back.
std::string HexDigits(std::string_view bytes);

// A decimal integer as this program writes one: an optional minus sign and digits without
// a leading zero (but "0"), within int. wpa_supplicant also reads octal and hexadecimal
// forms; a value in one of those is not taken for a decimal one here.
std::optional<int> DecimalInt(std::string_view value);

}  // namespace wpaconf
