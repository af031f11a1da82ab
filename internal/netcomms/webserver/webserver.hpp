// The set-up web server: while the hot-spot runs, a phone or PC joined to it gets the set-up
// pages and gives the unit station credentials and a time zone, reads the networks the unit
// sees, and turns the hot-spot off.
//
// One WebServer per process, owned by net comms. Start serves HTTP on ":" + the configured
// port (every interface) from a thread of its own, with one thread that reads the requests
// of every connection together, head and body, and a small pool of request threads that
// answer the requests that have arrived whole; Stop shuts it down and waits until the
// serving thread has ended; Update (main loop, and inside Start and Stop) notices a serving
// thread that ended by itself (a port in use) and then writes the user setting
// "tWifiAccessPoint" "Off".
//
// Routes: "/" page files from the support folder's "web" folder; "/save/wifissid" station
// credentials; "/turnoffap/" the hot-spot off (after 2 s, once per run); "/timezone/" (POST)
// the time zone; "/wifi-list/" (GET) the visible networks as JSON; "/resources/" files.
//
// Threads: Start, Stop and Update may be called from the UI thread, the main loop and the
// delayed turn-off thread; the object guards its own state. Request threads call the Wi-Fi
// object, the time-zone control and the net comms directly, and the display only through
// the Displayer given (the application hands those calls to the UI thread).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/clock.hpp"
#include "vorrel/helpers/errors.hpp"

namespace webserver {

// The configuration, as the server reads and writes it.
class configer {
 public:
  virtual ~configer() = default;
  virtual tpconfig::NetworkConfig NetworkSettings() = 0;
  virtual helpers::Error SetUserConfigStr(const std::string& key, const std::string& value) = 0;
  virtual tpconfig::SupportConfig SupportSettings() = 0;
};

// The Wi-Fi station (wifi::Wifi).
class wifier {
 public:
  virtual ~wifier() = default;
  // Names of the scanned networks, strongest first.
  virtual helpers::Result<std::vector<std::string>> SSIDList() = 0;
  virtual helpers::Error SetWifiCredentials(const std::string& ssid, const std::string& passphrase,
                                            bool reconfigure) = 0;
};

// The way back to station mode (net comms).
class networker {
 public:
  virtual ~networker() = default;
  virtual std::pair<std::string, helpers::Error> ResetAllAccessPtServices() = 0;
};

// The unit's time zone (time-zone control).
class timezone {
 public:
  virtual ~timezone() = default;
  // The names of the zones the system knows (its zone database).
  virtual std::vector<std::string> TimezoneNames() = 0;
  virtual helpers::Error SetTimezone(const std::string& name) = 0;
};

// What the server tells the display. Called on request threads.
class Displayer {
 public:
  virtual ~Displayer() = default;
  virtual void CloseConfirmDialog(const std::string& id) = 0;
  virtual void WifiCredentialsChanged() = 0;
};

class WebServer {
 public:
  virtual ~WebServer() = default;
  // The display to tell; none (the default) tells nobody.
  virtual void RegisterToWebServer(Displayer* display) = 0;
  // Starts serving; nothing when already running.
  virtual void Start() = 0;
  // Stops serving and waits until the serving thread has ended; a stop request on the token
  // ends the wait early with an error. None when not running.
  virtual helpers::Error Stop(std::stop_token stop = {}) = 0;
  // Main-loop step: a serving thread that has ended takes the server to stopped and the
  // hot-spot setting to "Off".
  virtual void Update() = 0;
  // The turn-off of the current run has been started.
  virtual bool AllWifiReset() = 0;
  virtual bool Running() = 0;
};

// The error Stop returns when its stop token ends the wait before the serving thread has
// ended (recognised by identity).
extern const helpers::Error ErrStopCancelled;

// What one client may take of the server, and the request threads that serve the clients.
struct Limits {
  // Request threads: they take a connection once its whole request, head and body, has
  // arrived (until then the head thread reads it, together with every other), and answer
  // it.
  std::size_t RequestThreads = 4;
  // Connections open at once, whether their request is still arriving, waiting for a
  // request thread or being answered; beyond that the serving thread stops accepting and
  // further clients wait in the kernel's listen queue.
  std::size_t MaxConnections = 128;
  // Bytes one connection may send: its request line and headers, and its body (a chunked
  // body with its framing). A request line or headers that do not fit are answered 414 or
  // 431 (or 400 from the HTTP library) and the connection is closed; a body announced
  // longer is refused with 413 before any of it is read, and so is one sent longer.
  std::size_t MaxHeaderBytes = 16 * 1024;
  std::size_t MaxBodyBytes = 64 * 1024;
  // Time a client has, from its connection, to send its request line and headers, and to
  // send its whole request; and then to take the whole answer. A slow client is cut off then
  // (408 when nothing was answered yet); one that sent nothing is closed without an answer.
  std::chrono::milliseconds HeadTimeout{5'000};
  std::chrono::milliseconds RequestTimeout{10'000};
  std::chrono::milliseconds ResponseTimeout{10'000};
};

// How the server runs: the limits above and the rest below. The defaults are the product's;
// tests bind the loopback address, pick a free port and shorten or gate the turn-off delay.
struct Options : Limits {
  // The address to listen on: every IPv4 interface of the unit by default.
  std::string Host = "0.0.0.0";
  // Port 0 (in the configuration) takes a free port; Listening tells which.
  // Called on the serving thread once the socket listens, with the port.
  std::function<void(int port)> Listening;
  // The wait between "/turnoffap/" and the hot-spot reset, on Clock (none: the system clock).
  std::chrono::nanoseconds TurnOffDelay = std::chrono::seconds(2);
  platform::Clock* Clock = nullptr;
};

// Builds the server (stopped). Every collaborator must outlive it.
std::unique_ptr<WebServer> New(dbg::Logger& logger, configer& config, wifier& wifi, networker& net,
                               timezone& tz, Options options = {});

}  // namespace webserver
