/*
 * Table tests for NetShortName, ParseCIDR and IPNet::Contains, plus a check of SystemNetworkInfo
 * limited to what holds on any machine.
 */
#include "internal/common/netInfo.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace common {
namespace {

TEST(NetShortName, Table) {
  const struct {
    const char* name;
    const char* label;
  } cases[] = {
      {"wlan0", "wlan0"},
      {"eth0", "eth0"},
      {"wlan12", "wlan1"},
      {"p2p-dev-wlan0", "p2pd"},
      {"lo", "lo"},
      {"usb0", "usb0"},
      {"enp0s3", "enp0"},
      {"wwan-x1", "wwan1"},
      {"bridge", "brid"},
      {"br-lan7", "brla7"},
      {"", ""},
      {"-", ""},
  };
  for (const auto& c : cases) {
    NetIntfData intf;
    intf.IntfName = c.name;
    EXPECT_EQ(intf.NetShortName(), c.label) << c.name;
  }
}

TEST(ParseCIDR, NetworkOfAnAddress) {
  const struct {
    const char* text;
    std::optional<const char*> network;
  } cases[] = {
      {"192.168.1.20/24", "192.168.1.0/24"},
      {"10.1.2.3/8", "10.0.0.0/8"},
      {"10.1.2.3/0", "0.0.0.0/0"},
      {"10.1.2.3/32", "10.1.2.3/32"},
      {"172.16.5.4/20", "172.16.0.0/20"},
      {"fe80::1234:5678:9abc:def0/64", "fe80::/64"},
      {"2001:db8::1/128", "2001:db8::1/128"},
      {"2001:db8:1:2::1/47", "2001:db8::/47"},
      {"10.1.2.3", std::nullopt},
      {"10.1.2.3/", std::nullopt},
      {"10.1.2.3/33", std::nullopt},
      {"10.1.2.3/-1", std::nullopt},
      {"10.1.2.3/+24", std::nullopt},
      {"10.1.2.3/24x", std::nullopt},
      {"10.1.2/24", std::nullopt},
      {"fe80::1/129", std::nullopt},
      {"fe80::1%eth0/64", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto net = ParseCIDR(c.text);
    ASSERT_EQ(net.has_value(), c.network.has_value()) << c.text;
    if (net) {
      EXPECT_EQ(net->String(), *c.network) << c.text;
      // Whatever the family, the network and the mask have the same length.
      EXPECT_EQ(net->IP.size(), net->Mask.size()) << c.text;
    }
  }
  const auto v4 = ParseCIDR("192.168.1.20/23");
  ASSERT_TRUE(v4);
  EXPECT_EQ(v4->IP, (std::vector<std::uint8_t>{192, 168, 0, 0}));
  EXPECT_EQ(v4->Mask, (std::vector<std::uint8_t>{255, 255, 254, 0}));
}

TEST(IPNet, Contains) {
  const IPNet v4 = ParseCIDR("192.168.1.20/24").value();
  const IPNet v6 = ParseCIDR("fe80::1/64").value();
  using Bytes = std::vector<std::uint8_t>;
  const Bytes mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 168, 1, 7};
  const Bytes linkLocal{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};
  // Differs from linkLocal in byte 7, inside the /64 prefix.
  const Bytes otherV6{0xfe, 0x80, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9};

  EXPECT_TRUE(v4.Contains(Bytes{192, 168, 1, 1}));
  EXPECT_TRUE(v4.Contains(Bytes{192, 168, 1, 255}));
  EXPECT_FALSE(v4.Contains(Bytes{192, 168, 2, 1}));
  EXPECT_TRUE(v4.Contains(mapped));
  EXPECT_FALSE(v4.Contains(linkLocal));
  EXPECT_FALSE(v4.Contains(Bytes{}));
  EXPECT_TRUE(v6.Contains(linkLocal));
  EXPECT_FALSE(v6.Contains(otherV6));
  // A 4-byte address never matches a 16-byte network.
  EXPECT_FALSE(v6.Contains(Bytes{192, 168, 1, 1}));
}

// Only what holds on every machine: no loopback, every interface listed has an address and
// a network that holds its first address, and upOnly keeps only interfaces that are up.
TEST(SystemNetworkInfo, ListsAddressedNonLoopbackInterfaces) {
  const auto all = SystemNetworkInfo(false);
  const auto up = SystemNetworkInfo(true);
  std::set<std::string> names;
  for (const auto& intf : all) {
    SCOPED_TRACE(intf.IntfName);
    names.insert(intf.IntfName);
    EXPECT_NE(intf.IntfName, "lo");
    // An index of 0 would mean if_nametoindex found no such interface.
    EXPECT_GT(intf.IntfIndex, 0);
    ASSERT_FALSE(intf.IP4s.empty() && intf.IP6s.empty());
    for (const auto& a : intf.IP4s) {
      EXPECT_EQ(a.find(':'), std::string::npos) << a;
      EXPECT_TRUE(ParseCIDR(a)) << a;
    }
    for (const auto& a : intf.IP6s) {
      EXPECT_NE(a.find(':'), std::string::npos) << a;
    }
    ASSERT_TRUE(intf.IPNet);
    const std::string& first = intf.IP4s.empty() ? intf.IP6s.front() : intf.IP4s.front();
    // IPNet has to match a fresh parse of the first IPv4 address, or of the first IPv6 one when
    // there is no IPv4 address.
    EXPECT_EQ(intf.IPNet, ParseCIDR(first));
  }
  for (const auto& intf : up) {
    EXPECT_TRUE(intf.IntfUp) << intf.IntfName;
    EXPECT_TRUE(names.contains(intf.IntfName)) << intf.IntfName;
  }
}

}  // namespace
}  // namespace common
