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
// limit, stricter than the tool's line buffers below. No line this program writes comes
// near it.
inline constexpr std::size_t kMaxLineLength = 510;

// Where wpa_supplicant stands in its configuration file as it reads a line. Each part is
// read into a line buffer of its own size (fgets, so at most one byte less of a line), as
// measured with wpa_supplicant 2.10: 512 bytes for the settings, 2000 in a network block,
// 256 in a cred or blob block.
enum class Section {
  Settings,  // outside the blocks, and the line that opens one
  Network,   // after "network={", through its "}"
  Cred,      // after "cred={", through its "}"
  Blob,      // after "blob-base64-<name>=...", through its "}"
};

// One line of a configuration file, as wpa_supplicant's line reader takes it.
struct ConfigLine {
  std::size_t number = 0;  // the line of the file it starts on, from 1
  // The bytes the tool consumed for it, without the LF that ends them or the CR of a CR LF
  // end: one line of the file, except where the tool skips or splits lines (see LineReader).
  std::string_view raw;
  // The start of raw that the tool takes as the line's text: up to its first NUL byte, and
  // no more than the section's buffer holds. The rest of raw is read by nothing.
  std::string_view read;
  // What wpa_supplicant makes of read: the white space (blank, tab, CR) before and after it
  // dropped, and its comment: from the first "#" that is not between a double quote and the
  // next one (a backslash escapes nothing here; a quote never closed protects nothing).
  // Empty for a line the tool skips.
  std::string_view text;
  Section section = Section::Settings;  // where the tool read it

  // Part of the line, or all of it, is read by nothing.
  bool Unread() const { return read.size() < raw.size(); }
};

// The lines of a text, in order, cut as wpa_supplicant 2.10 cuts them: it reads a line with
// fgets into the buffer of its section (Section) and takes it up to its first NUL byte.
// - A line longer than the buffer holds is cut there and the rest of it skipped.
// - A line whose first byte is NUL reads as empty and as cut, so the tool skips what follows
//   it up to the next line end: the whole next line.
// - The skip goes on, line after line, while it meets a piece that starts with NUL (it reads
//   99 bytes at a time), and stops early at a piece with a NUL later in it; a line with a NUL
//   before the end of the buffer is not cut at all, so what the buffer did not hold is read
//   as a line of its own.
// Each ConfigLine holds what the tool consumed for one line it read, with what it skipped
// after it. A CR LF pair ends a line as an LF does, since the file is stored with LF line
// ends. The section follows the lines' texts: "network={" and "cred={" open a block of
// their kind and "blob-base64-" with an "=" a blob, each outside the blocks; "}" closes it.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  // The next line, or none after the last. A text that ends with a line end has no empty
  // line after it.
  std::optional<ConfigLine> Next();

  // The text from the start of the next line on.
  std::string_view Rest() const { return rest_; }

  // The section the next line is read in: after a line that opens a block, that block's.
  Section CurrentSection() const { return section_; }

 private:
  std::string_view rest_;
  std::size_t number_ = 1;  // the line of the file rest_ starts on
  Section section_ = Section::Settings;
};

// The text wpa_supplicant makes of the bytes it read of a line (ConfigLine::text).
std::string_view MeaningfulText(std::string_view line);

// A control byte other than tab. The CR of a CR LF line end is not part of a line.
bool IsControlByte(char c);

// A control byte, tab included: what wpa_supplicant refuses in a passphrase.
bool IsControlOrTab(char c);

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
