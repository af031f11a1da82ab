/*
 * Checks the Wi-Fi adapter on a station whose scan uses its own record type: each record is
 * rebuilt as a wifi::Network, and a failed scan's error is passed through. It also checks that the
 * net-comms adapter forwards each call and its result unchanged.
 */
#include "internal/ui/menu/adapters.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace menu {
namespace {

// A Wi-Fi station whose scan answers its own record type.
struct stationNetwork {
  std::string SSID;
  // A long here, so the adapter's static_cast<int> is exercised.
  long SigLevel = 0;
  bool Connected = false;
};
struct station {
  helpers::Error ClearWifiCredentials(bool) { return {}; }
  bool CredentialsDefined() { return true; }
  helpers::Error EnableAccessPoint(const std::string&, const std::string&, const std::string&,
                                   const std::string&) {
    return {};
  }
  helpers::Result<std::vector<stationNetwork>> NetworkList() { return scan; }
  helpers::Error Off() { return {}; }
  helpers::Error On() { return {}; }
  helpers::Error SetWifiCredentials(const std::string&, const std::string&, bool) { return {}; }
  // What NetworkList answers; the test replaces it between calls to switch from a list to a
  // failure.
  helpers::Result<std::vector<stationNetwork>> scan;
};

TEST(Adapters, AStationsScanIsCopiedFieldByField) {
  station s;
  s.scan = std::vector<stationNetwork>{{"Home", -40, true}, {"Cafe", -70, false}};
  WifierFor<station> w(s);
  const auto list = w.NetworkList();
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<wifi::Network>{{"Home", -40, true}, {"Cafe", -70, false}}));
  const helpers::Error err = helpers::Error::New("iw: not found");
  // A failed result on the same station, so the same adapter must now return the error instead of
  // a list.
  s.scan = helpers::Fail(err);
  EXPECT_EQ(w.NetworkList().error(), err);
}

// Net comms as its Part describes it.
struct netComms {
  std::pair<std::string, helpers::Error> ResetAllAccessPtServices() {
    // Returns the label as a std::string; the adapter rebuilds it as std::string whatever type the
    // object uses.
    return {"DHCP_S Off Error", err};
  }
  helpers::Error StartDHCPServer() { return err; }
  // Counts calls, since StartWebServer returns nothing to compare.
  void StartWebServer() { ++webStarts; }
  helpers::Error StopDHCPClient() { return err; }
  helpers::Error err = helpers::Error::New("exit status 1");
  int webStarts = 0;
};

TEST(Adapters, NetCommsIsForwardedUnchanged) {
  netComms n;
  NetworkerFor<netComms> a(n);
  a.StartWebServer();
  EXPECT_EQ(n.webStarts, 1);
  EXPECT_EQ(a.ResetAllAccessPtServices(),
            (std::pair<std::string, helpers::Error>{"DHCP_S Off Error", n.err}));
  EXPECT_EQ(a.StartDHCPServer(), n.err);
  EXPECT_EQ(a.StopDHCPClient(), n.err);
}

}  // namespace
}  // namespace menu
