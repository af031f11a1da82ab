// Net comms: the hot-spot's services besides the access point itself. It owns the set-up web
// server and the DHCP switch, is a main-loop participant (Init, InitsComplete, Update, Close),
// and offers the way back to station mode, ResetAllAccessPtServices, to the menu, the display
// and the web server's delayed turn-off (as the web server's networker).
//
// Lifecycle: the web server and the DHCP switch are built by InitsComplete and live until the
// object is destroyed; before that the web-server operations do nothing and the DHCP ones fail
// with ErrNotReady. Close stops the web server; the destructor destroys it (its threads
// joined) before anything else goes.
//
// Threads and locks: every public method is safe from any thread. stateMutex_ guards the
// collaborators' pointers and is held only to read or set them, never across a call out.
// registerMutex_ keeps the hand-over of the display to the web server in order (InitsComplete,
// RegisterToWebServer); the web server's RegisterToWebServer only stores the pointer.
// resetMutex_ serialises ResetAllAccessPtServices and is held for the whole reset (Wi-Fi,
// DHCP commands, the web server's Stop), so two resets (the menu's worker or the UI thread and
// the turn-off thread) never interleave. That cannot deadlock: the web server's Stop waits for
// its serving thread only, never for its turn-off thread, and neither the serving thread nor a
// request thread calls the reset. The destructor takes resetMutex_ only to take the web server
// out (a reset under way finishes first), then destroys it with no lock held: a turn-off
// thread that resets meanwhile finds no web server to stop.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "internal/debug/dbg/logger.hpp"
#include "internal/netcomms/dhcp/dhcp.hpp"
#include "internal/netcomms/webserver/webserver.hpp"
#include "internal/platform/commandRunner.hpp"
#include "vorrel/helpers/errors.hpp"

namespace netcomms {

// The configuration: the hot-spot setting written by the reset, and what the web server reads.
using configer = webserver::configer;

// The time-zone control, handed to the web server.
using timezone = webserver::timezone;

// The Wi-Fi station (wifi::Wifi): what the web server uses, and the hot-spot's stop.
class wifier : public webserver::wifier {
 public:
  virtual helpers::Error DisableAccessPoint() = 0;
  virtual helpers::Error Off() = 0;
  virtual helpers::Error On() = 0;
};

// Builds the web server from the logger, the configuration, the Wi-Fi station, the net comms
// (its networker) and the time-zone control.
using WebServerFactory = std::function<std::unique_ptr<webserver::WebServer>(
    dbg::Logger&, webserver::configer&, webserver::wifier&, webserver::networker&,
    webserver::timezone&)>;

struct Options {
  // None: webserver::New.
  WebServerFactory NewWebServer;
  // Runs the DHCP switch's systemctl; none: the process-wide runner.
  platform::CommandRunner* Runner = nullptr;
  // Time-out of each systemctl run.
  std::chrono::milliseconds CommandTimeout = dhcp::kCommandTimeout;
};

// A DHCP operation before InitsComplete: "net comms not initialised".
extern const helpers::Error ErrNotReady;

// The labels of ResetAllAccessPtServices, step by step.
inline constexpr std::string_view kLabelHotspotOff = "Hot-Spot OFF Error";
inline constexpr std::string_view kLabelDHCPServerOff = "DHCP_S Off Error";
inline constexpr std::string_view kLabelDHCPClientOn = "DHCP_C On Error";
inline constexpr std::string_view kLabelWebServerOff = "WebServer OFF Error";

class NetComms final : public webserver::networker {
 public:
  // The logger, the configuration, the Wi-Fi station and the time-zone control must outlive
  // the object.
  NetComms(dbg::Logger& logger, configer& config, wifier& wifi, timezone& tz, Options opts = {});
  // Destroys the web server first (joining its threads), then the rest.
  ~NetComms() override;
  NetComms(const NetComms&) = delete;
  NetComms& operator=(const NetComms&) = delete;

  // Logs "Initialising netcomms Package"; nothing else.
  void Init();
  // Builds the web server (handing it the display registered so far) and the DHCP switch.
  // Later calls do nothing.
  void InitsComplete();
  // Main-loop step: the web server's Update.
  void Update();
  // Stops the web server, waiting without end for its serving thread; its error.
  helpers::Error Close();

  // Keeps the display and hands it to the web server (now or when it is built).
  void RegisterToWebServer(webserver::Displayer* display);
  void StartWebServer();
  // The web server runs.
  bool RunningWebServer();
  // The web server's Stop with the token.
  helpers::Error StopWebServer(std::stop_token stop = {});

  // The DHCP switch's operations (systemctl on "busybox-udhcpc" and "dhcpd").
  helpers::Error StartDHCPClient();
  helpers::Error StopDHCPClient();
  helpers::Error StartDHCPServer();
  helpers::Error StopDHCPServer();

  // Back to station mode. Every step runs, in this order, whatever the others gave:
  //   1. the Wi-Fi's DisableAccessPoint            label "Hot-Spot OFF Error"
  //   2. stop the DHCP server                      label "DHCP_S Off Error"
  //   3. start the DHCP client                     label "DHCP_C On Error"
  //   4. the web server's Stop (no time limit)     label "WebServer OFF Error"
  //   5. the user setting "tWifiAccessPoint" "Off" (its result not examined)
  // The label and error of the first step that failed; both empty when none did. One reset at
  // a time: a second caller waits for the first to end.
  std::pair<std::string, helpers::Error> ResetAllAccessPtServices() override;

 private:
  webserver::WebServer* webServer();
  dhcp::Dhcper* dhcpSwitch();

  dbg::Logger& logger_;
  configer& config_;
  wifier& wifi_;
  timezone& tz_;
  WebServerFactory newWebServer_;
  platform::CommandRunner& runner_;
  std::chrono::milliseconds commandTimeout_;

  std::mutex resetMutex_;     // one reset at a time; the destructor's take-out of webSvr_
  std::mutex registerMutex_;  // the display's hand-over to the web server
  std::mutex stateMutex_;     // the four below
  bool initsCompleted_ = false;
  webserver::Displayer* webDisp_ = nullptr;
  std::unique_ptr<webserver::WebServer> webSvr_;
  std::unique_ptr<dhcp::Dhcper> dhcpMgr_;
};

}  // namespace netcomms
