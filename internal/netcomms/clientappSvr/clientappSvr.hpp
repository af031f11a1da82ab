// The client-application server of this build: there is none. NotClientAppServer stands where
// a server for networked client applications would be; it accepts every call and does
// nothing, and no client is ever connected.
//
// No state: safe from any thread.
#pragma once

#include <cstdint>
#include <span>

namespace clientappSvr {

// What a client-application server would tell the display; nothing in this build.
class Displayer {
 public:
  virtual ~Displayer() = default;
};

class NotClientAppServer final {
 public:
  // Always 0.
  int ClientAppsConnectedCount() const { return 0; }
  // Does nothing; the display is not kept.
  void RegisterToClientApp(Displayer* /*display*/) {}
  // Does nothing with the LCD image.
  void SendLCDToNetwork(std::span<const std::uint8_t> /*lcd*/) {}
};

}  // namespace clientappSvr
