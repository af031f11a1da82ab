// The machine's network interfaces and their addresses, for the About screen.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// An IP network: the address masked by its prefix, and the mask. Both are 4 bytes for an
// IPv4 network and 16 bytes for an IPv6 one.
struct IPNet {
  std::vector<std::uint8_t> IP;
  std::vector<std::uint8_t> Mask;

  // True when the address (4 or 16 bytes; an IPv4-mapped IPv6 address counts as IPv4)
  // lies in the network.
  bool Contains(std::span<const std::uint8_t> ip) const;
  // Prefix notation of the network: "192.168.1.0/24", "fe80::/64".
  std::string String() const;

  friend bool operator==(const IPNet&, const IPNet&) = default;
};

// The network of an address in prefix notation ("192.168.1.20/24" gives 192.168.1.0/24);
// none when the text is not an IPv4 or IPv6 address, a slash and a prefix length in range.
std::optional<IPNet> ParseCIDR(std::string_view text);

// One network interface.
struct NetIntfData {
  std::string IntfName;                // the name the operating system gives it
  int IntfIndex = 0;                   // the operating system's interface index
  bool IntfUp = false;                 // administratively up
  std::vector<std::uint8_t> MAC;       // hardware address; empty when there is none
  int MTU = 0;                         // maximum transmission unit
  bool Broadcast = false;              // supports broadcast
  bool Multicast = false;              // supports multicast
  bool PtToPt = false;                 // point-to-point link
  std::vector<std::string> IP4s;       // IPv4 addresses in prefix notation, in system order
  std::vector<std::string> IP6s;       // IPv6 addresses, likewise
  std::optional<common::IPNet> IPNet;  // network of the first IPv4 address, else of the
                                       // first IPv6 address; none when neither parses

  // A label of at most five characters: the name without "-", cut to its first four
  // characters, followed by its first digit when that digit lies beyond the cut
  // ("wlan12" gives "wlan1", "p2p-dev-wlan0" gives "p2pd", "eth0" stays "eth0").
  std::string NetShortName() const;
};

// The interfaces that have at least one IP address, in the system's order, loopback left
// out; only those that are up when upOnly is set. Empty when the system cannot list them.
std::vector<NetIntfData> SystemNetworkInfo(bool upOnly);

}  // namespace common
