// The set-up web server behind the WebServer interface: the start, stop and main-loop
// protocol (serverImpl.cpp) and the answers of the routes (handlers.cpp).
//
// State and locks: m_ guards running_, run_, the current run's ended and wifiReset flags,
// the display and the turn-off threads; it is never held while calling a collaborator, the
// logger or the HTTP library. ended_ is signalled when a serving thread ends.
//
// Threads:
// - Start, Stop, Update: the UI thread, the main loop, or a turn-off thread (the reset in net
//   comms stops this server). Stop never waits for a turn-off thread.
// - The serving thread of a run: binds and serves, then marks the run ended.
// - Request threads (the run's pool): the route handlers; they call the Wi-Fi object, the
//   time-zone control and the display, and start a turn-off thread.
// - Turn-off threads: wait the delay on the clock (a destructor's stop request ends the
//   wait), then run the net comms' reset. All are joined by the destructor at the latest.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/netcomms/webserver/httpServer.hpp"
#include "internal/netcomms/webserver/webserver.hpp"

namespace webserver {

class ServerImpl final : public WebServer {
 public:
  ServerImpl(dbg::Logger& logger, configer& config, wifier& wifi, networker& net, timezone& tz,
             Options options);
  ~ServerImpl() override;
  ServerImpl(const ServerImpl&) = delete;
  ServerImpl& operator=(const ServerImpl&) = delete;

  void RegisterToWebServer(Displayer* display) override;
  void Start() override;
  helpers::Error Stop(std::stop_token stop) override;
  void Update() override;
  bool AllWifiReset() override;
  bool Running() override;

 private:
  // One serving run, from Start to the end of its serving thread.
  struct Run {
    explicit Run(const Limits& limits) : server(limits) {}
    HttpServer server;
    std::thread thread;      // joined by the Update that ends the run, or the destructor
    bool ended = false;      // the serving thread has ended (m_)
    bool wifiReset = false;  // the turn-off of this run has been started (m_)
  };

  struct TurnOff {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  // serverImpl.cpp
  void serve(Run* run, int port);
  void startTurnOff();
  Displayer* display();

  // handlers.cpp
  void installRoutes(Run& run);
  httplib::Server::HandlerResponse route(Run& run, const httplib::Request& req,
                                         httplib::Response& res);
  void saveCredentials(const httplib::Request& req, httplib::Response& res, std::string_view body);
  void turnOff(Run& run, httplib::Response& res);
  void setTimezone(const httplib::Request& req, httplib::Response& res, std::string_view body);
  void wifiList(httplib::Response& res);

  dbg::Logger& logger_;
  configer& config_;
  wifier& wifi_;
  networker& net_;
  timezone& tz_;
  const Options options_;
  platform::Clock& clock_;
  const std::string webDir_;

  std::mutex m_;
  std::condition_variable ended_;
  Displayer* display_ = nullptr;
  bool running_ = false;
  std::shared_ptr<Run> run_;
  std::vector<TurnOff> turnOffs_;
  std::stop_source turnOffStop_;
};

}  // namespace webserver
