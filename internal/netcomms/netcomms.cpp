/*
 * Implements NetComms. The constructor fills in the default web-server factory and command runner.
 * InitsComplete builds the web server and the DHCP switch once and hands the server any display
 * registered earlier. The other methods forward to those two after a short locked read of their
 * pointers. Before InitsComplete those pointers are null, so the web operations do nothing and the
 * DHCP ones return ErrNotReady. ResetAllAccessPtServices runs every step under resetMutex_ and
 * keeps the first failure.
 */
#include "internal/netcomms/netcomms.hpp"

#include <utility>

#include "internal/config/tpconfig/settingKeys.hpp"

namespace netcomms {

namespace keys = tpconfig::keys;

const helpers::Error ErrNotReady = helpers::Error::New("net comms not initialised");

namespace {

// Wraps webserver::New with the factory's signature, so it can be stored as the WebServerFactory
// when the options give none.
std::unique_ptr<webserver::WebServer> newDefaultWebServer(dbg::Logger& logger,
                                                          webserver::configer& config,
                                                          webserver::wifier& wifi,
                                                          webserver::networker& net,
                                                          webserver::timezone& tz) {
  return webserver::New(logger, config, wifi, net, tz);
}

}  // namespace

NetComms::NetComms(dbg::Logger& logger, configer& config, wifier& wifi, timezone& tz, Options opts)
    : logger_(logger),
      config_(config),
      wifi_(wifi),
      tz_(tz),
      newWebServer_(opts.NewWebServer ? std::move(opts.NewWebServer)
                                      : WebServerFactory(newDefaultWebServer)),
      runner_(opts.Runner != nullptr ? *opts.Runner : platform::DefaultRunner()),
      commandTimeout_(opts.CommandTimeout) {
}

NetComms::~NetComms() {
  std::unique_ptr<webserver::WebServer> web;
  {
    // A reset under way (it may be stopping the web server) ends before the server goes.
    std::lock_guard reset(resetMutex_);
    // In this file stateMutex_ is always the innermost lock, taken after resetMutex_ or
    // registerMutex_ and never before them, so the lock order stays the same everywhere.
    std::lock_guard lock(stateMutex_);
    web = std::move(webSvr_);
  }
  // No lock held: the server's turn-off thread, joined here, may still run a reset.
  web.reset();
}

void NetComms::Init() {
  logger_.Info("Initialising netcomms Package");
}

void NetComms::InitsComplete() {
  {
    std::lock_guard lock(stateMutex_);
    // The flag is set under the lock before anything is built, so a repeated or concurrent call
    // returns here and the factory runs at most once.
    if (initsCompleted_) {
      return;
    }
    initsCompleted_ = true;
  }
  // Both are built with no lock held: the factory and the DhcpMgr constructor are calls out, and
  // stateMutex_ never spans one.
  std::unique_ptr<webserver::WebServer> web = newWebServer_(logger_, config_, wifi_, *this, tz_);
  auto dhcpMgr = std::make_unique<dhcp::DhcpMgr>(logger_, runner_, commandTimeout_);

  // Held from before the pointers are published until the display is handed over. A concurrent
  // RegisterToWebServer therefore either stored its display before, and it is read below, or waits
  // and registers after, so the server always ends up with the latest display.
  std::lock_guard registering(registerMutex_);
  webserver::WebServer* webPtr = web.get();
  webserver::Displayer* display = nullptr;
  {
    std::lock_guard lock(stateMutex_);
    webSvr_ = std::move(web);
    dhcpMgr_ = std::move(dhcpMgr);
    display = webDisp_;
  }
  // The factory may return null; then the display is only kept in webDisp_.
  if (webPtr != nullptr) {
    webPtr->RegisterToWebServer(display);
  }
}

webserver::WebServer* NetComms::webServer() {
  std::lock_guard lock(stateMutex_);
  return webSvr_.get();
}

dhcp::Dhcper* NetComms::dhcpSwitch() {
  std::lock_guard lock(stateMutex_);
  return dhcpMgr_.get();
}

void NetComms::Update() {
  if (webserver::WebServer* web = webServer()) {
    web->Update();
  }
}

helpers::Error NetComms::Close() {
  if (webserver::WebServer* web = webServer()) {
    return web->Stop();
  }
  return {};
}

void NetComms::RegisterToWebServer(webserver::Displayer* display) {
  std::lock_guard registering(registerMutex_);
  webserver::WebServer* web = nullptr;
  {
    std::lock_guard lock(stateMutex_);
    webDisp_ = display;
    web = webSvr_.get();
  }
  if (web != nullptr) {
    web->RegisterToWebServer(display);
  }
}

void NetComms::StartWebServer() {
  if (webserver::WebServer* web = webServer()) {
    web->Start();
  }
}

bool NetComms::RunningWebServer() {
  webserver::WebServer* web = webServer();
  return web != nullptr && web->Running();
}

helpers::Error NetComms::StopWebServer(std::stop_token stop) {
  if (webserver::WebServer* web = webServer()) {
    return web->Stop(std::move(stop));
  }
  return {};
}

helpers::Error NetComms::StartDHCPClient() {
  dhcp::Dhcper* d = dhcpSwitch();
  return d != nullptr ? d->StartClient() : ErrNotReady;
}

helpers::Error NetComms::StopDHCPClient() {
  dhcp::Dhcper* d = dhcpSwitch();
  return d != nullptr ? d->StopClient() : ErrNotReady;
}

helpers::Error NetComms::StartDHCPServer() {
  dhcp::Dhcper* d = dhcpSwitch();
  return d != nullptr ? d->StartServer() : ErrNotReady;
}

helpers::Error NetComms::StopDHCPServer() {
  dhcp::Dhcper* d = dhcpSwitch();
  return d != nullptr ? d->StopServer() : ErrNotReady;
}

std::pair<std::string, helpers::Error> NetComms::ResetAllAccessPtServices() {
  std::lock_guard reset(resetMutex_);
  std::pair<std::string, helpers::Error> first;
  // Keeps only the first failure. Later errors are dropped, but their steps still ran, because
  // each step is called before step sees its result.
  auto step = [&first](std::string_view label, helpers::Error err) {
    if (err && !first.second) {
      first = {std::string(label), std::move(err)};
    }
  };
  step(kLabelHotspotOff, wifi_.DisableAccessPoint());
  step(kLabelDHCPServerOff, StopDHCPServer());
  step(kLabelDHCPClientOn, StartDHCPClient());
  // The web server stays until the destructor, which waits for this reset first.
  step(kLabelWebServerOff, StopWebServer());
  (void)config_.SetUserConfigStr(keys::kWifiAccessPoint, "Off");
  return first;
}

}  // namespace netcomms
