/*
 * Reads and writes wpa_supplicant configuration text. Parse runs the block pattern over the whole
 * text, then the key pattern over each block's body through forEachMatch, and fills one
 * NetworkConfig per block. NetworkBlock and Serialise go the other way: they check the
 * credentials, then write each value quoted where QuotedValue allows and otherwise as hex or as a
 * derived key. HotspotFile uses the same value writers after its character checks. No state is
 * shared between calls apart from the two patterns, each built once on first use.
 */
#include "internal/wifi/wpaconf/wpaconf.hpp"

#include <charconv>
#include <optional>
#include <system_error>

#include <re2/re2.h>

#include "internal/wifi/wpaconf/byteRegex.hpp"
#include "internal/wifi/wpaconf/credentials.hpp"
#include "internal/wifi/wpaconf/passphraseKey.hpp"
#include "internal/wifi/wpaconf/wpaSyntax.hpp"

namespace wpaconf {

const helpers::Error ErrKeyDerivation =
    helpers::Error::New("deriving the key of the passphrase failed");

namespace {

const RE2& blockPattern() {
  // Group 1 is the block's body between the braces; Parse drops a match whose body is empty.
  static const RE2 re(R"(network\=\{((?:\s*\w+\=(?:.*)\s*)*)\})", ByteRegexOptions());
  return re;
}

const RE2& keyPattern() {
  // Group 2 holds a quoted value and group 3 an unquoted one; a line must end in a newline to
  // match, so a last line without one is not read.
  static const RE2 re(R"((\w*)\=(?:\"(.*)\"|([\w -]*))\s*\n)", ByteRegexOptions());
  return re;
}

std::string_view view(const re2::StringPiece& p) {
  // A group that took no part in the match has null data and becomes the empty view, so an
  // unquoted ssid reads as "".
  return p.data() == nullptr ? std::string_view() : std::string_view(p.data(), p.size());
}

// Calls fn with the submatches of each of the first `limit` non-overlapping matches, left
// to right. Neither pattern matches the empty text, so each search starts where the last
// match ended.
template <int N, typename Fn>
void forEachMatch(const RE2& re, std::string_view text, std::size_t limit, Fn fn) {
  const re2::StringPiece input(text.data(), text.size());
  re2::StringPiece groups[N];
  std::size_t pos = 0;
  for (std::size_t found = 0; found < limit && pos <= text.size(); ++found) {
    if (!re.Match(input, pos, input.size(), RE2::UNANCHORED, groups, N)) {
      return;
    }
    fn(groups);
    // The next search starts at the end of the whole match: a match at offset 5 of length 10 gives
    // pos 15.
    pos = static_cast<std::size_t>(groups[0].data() - input.data()) + groups[0].size();
  }
}

// A decimal integer as a whole, an optional minus sign first.
bool parseInt(std::string_view s, int& out) {
  if (s.empty()) {
    return false;
  }
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first non-digit, so "12x" leaves end short and is refused; a value too
  // large for an int fails with ec set, and in both cases out stays unchanged.
  if (ec != std::errc() || end != s.data() + s.size()) {
    return false;
  }
  out = v;
  return true;
}

NetworkConfig parseBlock(std::string_view body) {
  NetworkConfig rec;
  forEachMatch<4>(keyPattern(), body, kMaxKeys, [&](const re2::StringPiece* g) {
    const std::string_view key = view(g[1]);
    if (key == "ssid") {
      rec.SSID = std::string(view(g[2]));
    } else if (key == "psk") {
      rec.PSK = std::string(view(g[2]));
    } else if (key == "priority") {
      // A refused value leaves Priority as it was, 0 or an earlier line's value, and a later valid
      // priority line overrides an earlier one.
      parseInt(view(g[3]), rec.Priority);
    }
  });
  return rec;
}

bool writable(const NetworkConfig& n) {
  // A non-empty error from CheckCredentials means the record cannot be written.
  return !CheckCredentials(n.SSID, n.PSK);
}

// The ssid field's value: the SSID between quotes when that reads back, else hex digits.
std::string ssidValue(std::string_view ssid) {
  if (std::optional<std::string> quoted = QuotedValue("ssid", ssid)) {
    return *quoted;
  }
  return HexDigits(ssid);
}

// The psk field's value: the passphrase between quotes when that reads back, else the key
// derived from it for the SSID.
std::optional<std::string> pskValue(std::string_view ssid, std::string_view passphrase) {
  if (std::optional<std::string> quoted = QuotedValue("psk", passphrase)) {
    return quoted;
  }
  // An empty result makes NetworkBlock return nothing and HotspotFile fail with ErrKeyDerivation.
  return PassphraseKey(ssid, passphrase);
}

}  // namespace

std::vector<NetworkConfig> Parse(std::string_view text) {
  std::vector<NetworkConfig> out;
  forEachMatch<2>(blockPattern(), text, kMaxBlocks, [&](const re2::StringPiece* g) {
    const std::string_view body = view(g[1]);
    if (!body.empty()) {
      out.push_back(parseBlock(body));
    }
  });
  return out;
}

std::string NetworkBlock(const NetworkConfig& n) {
  if (!writable(n)) {
    return {};
  }
  const std::optional<std::string> psk = pskValue(n.SSID, n.PSK);
  if (!psk) {
    return {};
  }
  std::string out = "\nnetwork={\n\tssid=";
  out += ssidValue(n.SSID);
  out += "\n\tpsk=";
  out += *psk;
  out += "\n\tpriority=";
  out += std::to_string(n.Priority);
  out += "\n}\n";
  return out;
}

std::string Serialise(const std::vector<NetworkConfig>& networks) {
  // The header comes first even for an empty list, so Serialise({}) equals kStationHeader.
  std::string out(kStationHeader);
  for (const NetworkConfig& n : networks) {
    out += NetworkBlock(n);
  }
  return out;
}

helpers::Result<std::string> HotspotFile(std::string_view ssid, std::string_view password) {
  // Only characters are checked here, not lengths, unlike writable.
  if (helpers::Error err = CheckSSIDCharacters(ssid)) {
    return helpers::Fail(err);
  }
  if (helpers::Error err = CheckPasswordCharacters(password)) {
    return helpers::Fail(err);
  }
  const std::optional<std::string> psk = pskValue(ssid, password);
  if (!psk) {
    return helpers::Fail(ErrKeyDerivation);
  }
  std::string out =
      "ctrl_interface=/var/run/wpa_supplicant\nctrl_interface_group=0\nupdate_config=1\n"
      "network={\n\twps_disabled=1\n\tmode=2\n\tssid=";
  out += ssidValue(ssid);
  out += "\n\tpsk=";
  out += *psk;
  out += "\n\tkey_mgmt=WPA-PSK\n\tfrequency=2437\n}\n";
  return out;
}

}  // namespace wpaconf
