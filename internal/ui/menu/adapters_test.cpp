#include "internal/ui/menu/adapters.hpp"

#include <gtest/gtest.h>

#include "internal/config/config.hpp"
#include "internal/dataControl/dataControl.hpp"
#include "internal/sensor/sensor.hpp"
#include "internal/serialnum/serialnum.hpp"
#include "internal/ui/sound/sound.hpp"

namespace menu {
namespace {

// Binds an adapter to its object; taking its address compiles the adapter against the real
// object's methods.
template <typename A, typename T>
std::unique_ptr<A> bind(T& t) {
  return std::make_unique<A>(t);
}

TEST(Adapters, BindTheProgramsObjects) {
  const void* bound[] = {
      reinterpret_cast<const void*>(&bind<ConfigerFor<config::Config>, config::Config>),
      reinterpret_cast<const void*>(
          &bind<DataControllerFor<dataControl::DataControl>, dataControl::DataControl>),
      reinterpret_cast<const void*>(&bind<SounderFor<sound::Sound>, sound::Sound>),
      reinterpret_cast<const void*>(&bind<SensorProviderFor<sensor::Sensor>, sensor::Sensor>),
      reinterpret_cast<const void*>(
          &bind<SerialNumerFor<serialnum::SerialNumber>, serialnum::SerialNumber>),
  };
  for (const void* b : bound) {
    EXPECT_NE(b, nullptr);
  }
}

// A Wi-Fi station whose scan answers its own record type.
struct stationNetwork {
  std::string SSID;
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
  s.scan = helpers::Fail(err);
  EXPECT_EQ(w.NetworkList().error(), err);
}

// Net comms as its Part describes it.
struct netComms {
  std::pair<std::string, helpers::Error> ResetAllAccessPtServices() {
    return {"DHCP_S Off Error", err};
  }
  helpers::Error StartDHCPServer() { return err; }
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
