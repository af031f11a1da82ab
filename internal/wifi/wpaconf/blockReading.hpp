// What wpa_supplicant reads from one network block of its configuration file: whether it
// reads a network from it at all, and which one (its SSID, key, key management and
// priority), each value read by the tool's own rules as measured with wpa_supplicant 2.10.
// A save reads a stored block with this, so that it never writes a network the tool reads
// with another SSID, key, security or priority, and makes a record of a block only where the
// tool refuses it.
//
// Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wpaconf {

// The key management the tool holds for a block that sets none: WPA-PSK and WPA-EAP (its
// bits 0x2 and 0x1).
inline constexpr unsigned kDefaultKeyMgmt = 0x3;

// The key of a network, as the tool holds it.
struct NetworkKey {
  enum class Kind { None, Passphrase, Hex };
  Kind kind = Kind::None;
  std::string bytes;  // the passphrase, or the 32 bytes of a key given in hex digits

  friend bool operator==(const NetworkKey&, const NetworkKey&) = default;
};

// The network the tool reads from a block: each field from its last line.
struct NetworkReading {
  // None when no line sets it, or the last sets it to NULL (the tool then reads a network
  // without an SSID).
  std::optional<std::string> ssid;
  NetworkKey key;
  unsigned keyMgmt = kDefaultKeyMgmt;  // the tool's bits, as it prints them ("key_mgmt: 0x402")
  int priority = 0;

  friend bool operator==(const NetworkReading&, const NetworkReading&) = default;
};

// Whether the tool reads a network from the block.
enum class BlockVerdict {
  Reads,    // it reads `network`
  Refuses,  // it refuses the block, and with it the whole file
  // A line this reading does not decide: a field other than ssid, psk, key_mgmt and
  // priority with a value the station-file check does not take (the tool may or may not),
  // or a key_mgmt word outside the tool's list. The tool reads `network` if it reads any.
  Unsure,
};

struct BlockReading {
  BlockVerdict verdict = BlockVerdict::Reads;
  NetworkReading network;
  // For Refuses and Unsure, the line that decides it: the first line the tool refuses (the
  // block's first line for a block never closed), or the first line not decided.
  std::size_t line = 0;
};

// The block from its "network={" line on, read as the tool reads it: its lines as LineReader
// gives them, up to the "}" that ends it (or the end of the text), numbered from firstLine.
// - A line that is no "name=value" line, or whose name holds a byte other than letters,
//   digits and "_" (no field of the tool's), is refused; so is a value that starts with a
//   double quote and has no second one, whatever its field.
// - ssid: "text" (its last byte the closing quote), P"text" or an even number of hex digits,
//   0 to 32 bytes once decoded (DecodeString); NULL sets no SSID.
// - psk: a passphrase from after its first double quote up to the last one on the line,
//   whatever follows that (`"password1";` reads password1), of 8 to 63 bytes with no
//   control byte; or exactly 64 hex digits.
// - key_mgmt: words of the tool's list separated by blanks or tabs, at least one.
// - priority: a number as C's strtol reads it in base 0 (blanks first, a sign, "0x" for hex,
//   "0" for octal, the empty text as 0), taken as a long and then cut to an int.
// Each line of a field must be one the tool takes; the last one sets the field.
BlockReading ReadNetworkBlock(std::string_view blockText, std::size_t firstLine = 1);

// How the tool takes one "name=value" line of a network block on its own: a field it reads
// (for ssid, psk, key_mgmt and priority, its value set in `network`), one it refuses, or one
// this reading does not decide (see BlockVerdict::Unsure).
enum class FieldReading { Taken, Refused, Unsure };
FieldReading ReadNetworkField(std::string_view name, std::string_view value,
                              NetworkReading& network);

// The key_mgmt words the station-file check takes for these bits, in the tool's order
// ("WPA-PSK SAE"); none when a bit has no such word.
std::optional<std::string> CheckedKeyMgmtWords(unsigned bits);

// A priority value as the tool reads it (see ReadNetworkBlock); none when it refuses it.
std::optional<int> ToolInt(std::string_view value);

}  // namespace wpaconf
