/*
 * Checks that NotClientAppServer reports no connected clients before and after it is given a
 * display, a null display and a full LCD image.
 */
#include "internal/netcomms/clientappSvr/clientappSvr.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace clientappSvr {
namespace {

TEST(NotClientAppServerTest, NoClientIsEverConnected) {
  NotClientAppServer svr;
  EXPECT_EQ(svr.ClientAppsConnectedCount(), 0);
  Displayer display;
  svr.RegisterToClientApp(&display);
  svr.RegisterToClientApp(nullptr);
  // 240 * 320 * 2 = 153600 bytes, all 0xff.
  const std::vector<std::uint8_t> lcd(240 * 320 * 2, 0xff);
  svr.SendLCDToNetwork(lcd);
  EXPECT_EQ(svr.ClientAppsConnectedCount(), 0);
}

}  // namespace
}  // namespace clientappSvr
