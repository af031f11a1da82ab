/*
 * Tests the route-table reader by writing route files into a temporary directory and checking the
 * address or exact error text each one gives. RouteFile gives every test a fresh directory, and
 * each case overwrites the same "route" file in it. The row helpers build lines laid out as the
 * kernel writes them, so each case changes only the fields it is about.
 */
#include "internal/common/gateway/gateway.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "internal/testsupport/testsupport.hpp"

namespace gateway {
namespace {

namespace fs = std::filesystem;

// The kernel's header line, trailing spaces included; the reader passes over it as the first line.
const std::string kHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT"
    "                                                       \n";

// One route as the kernel writes it, without and with its newline.
std::string row(const std::string& iface, const std::string& destination, const std::string& gw,
                const std::string& mask = "00000000") {
  // Eleven tab-separated columns: name, destination, gateway, flags, refcount, use, metric, mask,
  // MTU, window, IRTT. The spaces after the last column stay part of the row, so every case also
  // shows that they leave the field count at 11.
  return iface + "\t" + destination + "\t" + gw + "\t0003\t0\t0\t600\t" + mask +
         "\t0\t0\t0                                                                   ";
}
std::string route(const std::string& iface, const std::string& destination, const std::string& gw,
                  const std::string& mask = "00000000") {
  return row(iface, destination, gw, mask) + "\n";
}

// The temporary directory is per test, so files from one test never reach another.
class RouteFile : public ::testing::Test {
 protected:
  std::string write(const std::string& text) {
    const std::string path = (dir_ / "route").string();
    // Truncating lets each case in a loop reuse one path. Binary mode writes "\r\n" and a missing
    // final newline exactly as given.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }

  // Declared before dir_ because dir_ is initialised from it, and members initialise in
  // declaration order.
  testsupport::TempDir tmp_{"gatewayTest"};
  const fs::path dir_{tmp_.Path()};
};

TEST_F(RouteFile, FirstDefaultRouteGivesTheGateway) {
  const struct {
    const char* name;
    std::string text;
    IPv4 want;
  } cases[] = {
      {"default route after another",
       kHeader + route("wlan0", "0001A8C0", "00000000", "00FFFFFF") +
           route("wlan0", "00000000", "0101A8C0"),
       {192, 168, 1, 1}},
      {"only the first default route counts",
       kHeader + route("eth0", "00000000", "FE00000A") + route("wlan0", "00000000", "0101A8C0"),
       {10, 0, 0, 254}},
      {"lines after the default route are not read",
       kHeader + route("eth0", "00000000", "0101a8c0") + "garbage\n",
       {192, 168, 1, 1}},
      {"no final newline", kHeader + row("eth0", "00000000", "0102A8C0"), {192, 168, 2, 1}},
      {"only the low 32 bits of the column",
       kHeader + route("eth0", "0", "1FFFFFFFF"),
       {255, 255, 255, 255}},
      {"underscores between digits", kHeader + route("eth0", "0_0", "0101_A8C0"), {192, 168, 1, 1}},
  };
  // ASSERT stops at the first case without a result and prints its error, so later cases are not
  // checked against an empty value. In "only the low 32 bits", 0x1FFFFFFFF parses as a 64-bit
  // value and only FFFFFFFF is kept.
  for (const auto& c : cases) {
    const auto got = discoverGatewayOSSpecific(write(c.text));
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST_F(RouteFile, Errors) {
  // Three fields, well short of eleven.
  const std::string shortRow = "eth0\t00000000\t0101A8C0";
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"empty file", "", "Invalid linux route file"},
      {"header only", kHeader, "interface with default destination not found"},
      {"header without newline", "Iface", "interface with default destination not found"},
      {"no default route", kHeader + route("eth0", "0001A8C0", "00000000", "00FFFFFF"),
       "interface with default destination not found"},
      {"short row", kHeader + shortRow + "\n",
       "invalid row '" + shortRow + "' in route file: doesn't have 11 fields"},
      {"CRLF line", kHeader + "eth0\t0\r\n",
       "invalid row 'eth0\t0' in route file: doesn't have 11 fields"},
      {"empty row", kHeader + "\n" + route("eth0", "00000000", "0101A8C0"),
       "invalid row '' in route file: doesn't have 11 fields"},
      {"bad destination", kHeader + route("eth0", "ZZ", "0101A8C0"),
       "parsing destination field hex '0xZZ' in row '" + row("eth0", "ZZ", "0101A8C0") +
           "': strconv.ParseInt: parsing \"0xZZ\": invalid syntax"},
      {"bad destination stops before a later default route",
       kHeader + route("eth0", "", "00000000") + route("eth0", "00000000", "0101A8C0"),
       "parsing destination field hex '0x' in row '" + row("eth0", "", "00000000") +
           "': strconv.ParseInt: parsing \"0x\": invalid syntax"},
      {"bad gateway", kHeader + route("eth0", "00000000", "G101A8C0"),
       "parsing default interface address field hex '0xG101A8C0': strconv.ParseInt: parsing "
       "\"0xG101A8C0\": invalid syntax"},
      {"gateway beyond signed 64 bits", kHeader + route("eth0", "00000000", "8000000000000000"),
       "parsing default interface address field hex '0x8000000000000000': strconv.ParseInt: "
       "parsing \"0x8000000000000000\": value out of range"},
      {"gateway beyond 64 bits", kHeader + route("eth0", "00000000", "10000000000000000"),
       "parsing default interface address field hex '0x10000000000000000': strconv.ParseInt: "
       "parsing \"0x10000000000000000\": value out of range"},
      {"misplaced underscore", kHeader + route("eth0", "00000000", "0101A8C0_"),
       "parsing default interface address field hex '0x0101A8C0_': strconv.ParseInt: parsing "
       "\"0x0101A8C0_\": invalid syntax"},
  };
  for (const auto& c : cases) {
    const auto got = discoverGatewayOSSpecific(write(c.text));
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().Message(), c.message) << c.name;
  }
}

TEST_F(RouteFile, UnreadableFile) {
  const std::string missing = (dir_ / "missing").string();
  // A path that cannot be opened gives "Can't access"; a path that opens but fails on reading
  // gives "Can't read".
  EXPECT_EQ(discoverGatewayOSSpecific(missing).error().Message(), "Can't access " + missing);
  // A directory opens but cannot be read.
  EXPECT_EQ(discoverGatewayOSSpecific(dir_.string()).error().Message(),
            "Can't read " + dir_.string());
}

// The default argument of discoverGatewayOSSpecific is evaluated at each call, so DiscoverGateway
// resolves /proc/net/route under whatever device root is set at that moment. Here that is dir_.
// "0100000A" read least significant byte first gives 0A, 00, 00, 01, which is 10.0.0.1.
TEST_F(RouteFile, DiscoverGatewayReadsTheTableUnderTheDeviceRoot) {
  fs::create_directories(dir_ / "proc/net");
  std::ofstream(dir_ / "proc/net/route") << kHeader << route("wlan0", "00000000", "0100000A");
  const testsupport::DeviceRootGuard deviceRoot(dir_.string());
  const auto got = DiscoverGateway();
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, (IPv4{10, 0, 0, 1}));
}

}  // namespace
}  // namespace gateway
