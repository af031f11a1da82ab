/*
 * Reads the machine's interfaces through getifaddrs and groups its per-family entries into one
 * NetIntfData per interface. Link-layer entries supply the MAC, and IPv4 and IPv6 entries supply
 * prefix-notation texts. Flags, index and MTU are then filled in for the interfaces that are kept.
 * The texts are parsed back through ParseCIDR to set IPNet, so its rules on text decide that
 * field.
 */
#include "internal/common/netInfo.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "internal/platform/uniqueFd.hpp"

namespace common {

namespace {

// The text of a 4- or 16-byte address.
std::string addressText(std::span<const std::uint8_t> ip) {
  // INET6_ADDRSTRLEN fits the longest text of either family; a failing inet_ntop yields an empty
  // string.
  char buf[INET6_ADDRSTRLEN] = {};
  const int family = ip.size() == 4 ? AF_INET : AF_INET6;
  if (::inet_ntop(family, ip.data(), buf, sizeof buf) == nullptr) {
    return {};
  }
  return buf;
}

// The length of the mask's leading run of one bits.
int prefixLength(std::span<const std::uint8_t> mask) {
  int ones = 0;
  for (const std::uint8_t b : mask) {
    ones += std::countl_one(b);
    if (b != 0xff) {
      break;
    }
  }
  return ones;
}

// The IPv4 address within an IPv4-mapped IPv6 address; the address itself otherwise.
std::span<const std::uint8_t> to4(std::span<const std::uint8_t> ip) {
  // The ::ffff:0:0/96 prefix of IPv4-mapped addresses; the last four bytes are the IPv4 address.
  static constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (ip.size() == 16 && std::equal(ip.begin(), ip.begin() + 12, std::begin(kMappedPrefix))) {
    return ip.subspan(12);
  }
  return ip;
}

// The bytes of an IPv4 or IPv6 socket address; empty for other families.
std::span<const std::uint8_t> sockaddrBytes(const sockaddr* sa) {
  if (sa == nullptr) {
    return {};
  }
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    return {reinterpret_cast<const std::uint8_t*>(&in->sin_addr), 4};
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    return {reinterpret_cast<const std::uint8_t*>(&in6->sin6_addr), 16};
  }
  return {};
}

// The interface's MTU, 0 when it cannot be read.
int interfaceMTU(int sock, const std::string& name) {
  // ifr_name must end in a NUL within IFNAMSIZ; req is zeroed, so copying a shorter name leaves
  // that NUL in place.
  if (sock < 0 || name.size() >= IFNAMSIZ) {
    return 0;
  }
  ifreq req{};
  std::memcpy(req.ifr_name, name.data(), name.size());
  if (::ioctl(sock, SIOCGIFMTU, &req) != 0) {
    return 0;
  }
  return req.ifr_mtu;
}

}  // namespace

bool IPNet::Contains(std::span<const std::uint8_t> ip) const {
  std::span<const std::uint8_t> network = to4(IP);
  std::span<const std::uint8_t> mask = Mask;
  // A 16-byte mask paired with a mapped network is cut to its last four bytes, matching to4's cut
  // of the network.
  if (network.size() == 4 && mask.size() == 16) {
    mask = mask.subspan(12);
  }
  ip = to4(ip);
  // A size mismatch, such as a 16-byte unmapped address against a 4-byte network, or an empty
  // address, is never contained.
  if (ip.size() != network.size() || mask.size() != network.size()) {
    return false;
  }
  for (std::size_t i = 0; i < ip.size(); ++i) {
    if ((ip[i] & mask[i]) != (network[i] & mask[i])) {
      return false;
    }
  }
  return true;
}

std::string IPNet::String() const {
  return fmt::format("{}/{}", addressText(IP), prefixLength(Mask));
}

std::optional<IPNet> ParseCIDR(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  // Copied into a std::string because inet_pton needs a NUL-terminated text.
  const std::string address(text.substr(0, slash));
  const std::string_view prefixText = text.substr(slash + 1);

  std::array<std::uint8_t, 16> bytes{};
  std::size_t size = 0;
  // IPv4 is tried first; inet_pton rejects scope suffixes such as "%eth0" and short forms such as
  // "10.1.2".
  if (::inet_pton(AF_INET, address.c_str(), bytes.data()) == 1) {
    size = 4;
  } else if (::inet_pton(AF_INET6, address.c_str(), bytes.data()) == 1) {
    size = 16;
  } else {
    return std::nullopt;
  }

  int prefix = -1;
  // from_chars rejects a leading '+' and takes "-1" as -1, which the range test then refuses. The
  // end check refuses trailing text such as "24x".
  const auto [end, ec] =
      std::from_chars(prefixText.data(), prefixText.data() + prefixText.size(), prefix);
  if (prefixText.empty() || ec != std::errc{} || end != prefixText.data() + prefixText.size() ||
      prefix < 0 || prefix > static_cast<int>(size * 8)) {
    return std::nullopt;
  }

  IPNet net;
  net.IP.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
  net.Mask.assign(size, 0);
  for (std::size_t i = 0; i < size; ++i) {
    const int bits = std::clamp(prefix - static_cast<int>(i * 8), 0, 8);
    net.Mask[i] = static_cast<std::uint8_t>(0xff00 >> bits);
    net.IP[i] &= net.Mask[i];
  }
  return net;
}

std::string NetIntfData::NetShortName() const {
  std::string name = IntfName;
  std::erase(name, '-');
  const std::size_t cut = std::min<std::size_t>(name.size(), 4);
  const std::size_t digit = name.find_first_of("0123456789");
  std::string label = name.substr(0, cut);
  // A digit inside the cut adds nothing. For "p2pdevwlan0" the first digit is the '2' at index 1,
  // so the label stays "p2pd".
  if (digit != std::string::npos && digit >= cut) {
    label.push_back(name[digit]);
  }
  return label;
}

std::vector<NetIntfData> SystemNetworkInfo(bool upOnly) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    return {};
  }
  // Frees the list on every return path below.
  const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> listOwner(list, &::freeifaddrs);

  // The list holds one entry per interface and address family; gather them per interface
  // in the order the interfaces first appear (the kernel's link order).
  struct Gathered {
    NetIntfData data;
    unsigned flags = 0;
  };
  // A linear search per entry keeps the interfaces in the order they first appear.
  std::vector<Gathered> interfaces;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr) {
      continue;
    }
    // IPv4 address labels ("eth0:1") belong to their interface; names never hold ':'.
    std::string_view name = entry->ifa_name;
    name = name.substr(0, name.find(':'));
    auto it = std::find_if(interfaces.begin(), interfaces.end(),
                           [name](const Gathered& g) { return g.data.IntfName == name; });
    if (it == interfaces.end()) {
      Gathered g;
      g.data.IntfName = std::string(name);
      // The flags come from the interface's first entry only.
      g.flags = entry->ifa_flags;
      interfaces.push_back(std::move(g));
      it = std::prev(interfaces.end());
    }
    const sockaddr* addr = entry->ifa_addr;
    // An entry without an address still created its interface above, so its place in the order
    // holds even if later entries add addresses.
    if (addr == nullptr) {
      continue;
    }
    if (addr->sa_family == AF_PACKET) {
      const auto* ll = reinterpret_cast<const sockaddr_ll*>(addr);
      // sll_halen is capped at the size of sll_addr before the bytes are read.
      const std::size_t len = std::min<std::size_t>(ll->sll_halen, sizeof ll->sll_addr);
      // An all-zero hardware address (loopback, tunnels) is no address.
      if (std::any_of(ll->sll_addr, ll->sll_addr + len, [](unsigned char b) { return b != 0; })) {
        it->data.MAC.assign(ll->sll_addr, ll->sll_addr + len);
      }
      continue;
    }
    const auto ip = sockaddrBytes(addr);
    if (ip.empty()) {
      continue;
    }
    const auto mask = sockaddrBytes(entry->ifa_netmask);
    // A missing mask or one of the other family gives the full length, /32 or /128.
    const std::string text = fmt::format(
        "{}/{}", addressText(ip),
        mask.size() == ip.size() ? prefixLength(mask) : static_cast<int>(ip.size() * 8));
    (ip.size() == 4 ? it->data.IP4s : it->data.IP6s).push_back(text);
  }

  // For the MTU requests; without it the MTUs stay unknown.
  const platform::UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  std::vector<NetIntfData> out;
  for (auto& [data, flags] : interfaces) {
    if (data.IP4s.empty() && data.IP6s.empty()) {
      continue;
    }
    if ((flags & IFF_LOOPBACK) != 0 || (upOnly && (flags & IFF_UP) == 0)) {
      continue;
    }
    if (!data.IP4s.empty()) {
      // IPNet comes from the text just built, so an IPv4 text that fails ParseCIDR falls through
      // to the first IPv6 one.
      data.IPNet = ParseCIDR(data.IP4s.front());
    }
    if (!data.IPNet && !data.IP6s.empty()) {
      data.IPNet = ParseCIDR(data.IP6s.front());
    }
    // if_nametoindex gives 0 when the name is not found.
    data.IntfIndex = static_cast<int>(::if_nametoindex(data.IntfName.c_str()));
    data.IntfUp = (flags & IFF_UP) != 0;
    data.MTU = interfaceMTU(sock.Get(), data.IntfName);
    data.Broadcast = (flags & IFF_BROADCAST) != 0;
    data.Multicast = (flags & IFF_MULTICAST) != 0;
    data.PtToPt = (flags & IFF_POINTOPOINT) != 0;
    out.push_back(std::move(data));
  }
  return out;
}

}  // namespace common
