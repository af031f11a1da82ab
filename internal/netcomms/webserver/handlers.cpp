// The answers of the set-up server's routes.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/netcomms/webserver/fileServer.hpp"
#include "internal/netcomms/webserver/requestFields.hpp"
#include "internal/netcomms/webserver/router.hpp"
#include "internal/netcomms/webserver/serverImpl.hpp"
#include "vorrel/helpers/text.hpp"

namespace webserver {

namespace {

using HandlerResponse = httplib::Server::HandlerResponse;

// A request path under "/timezone/" longer than this is refused before the HTTP library
// matches it against its handler patterns (its pattern matching recurses once per byte).
constexpr std::size_t kMaxDispatchedPath = 1024;
// Longer texts from a request are cut in log lines.
constexpr std::size_t kMaxLoggedText = 64;

// A text from a request as it may stand in a log line: quoted with its control characters
// escaped, and cut when long.
std::string logged(std::string_view s) {
  if (s.size() <= kMaxLoggedText) {
    return helpers::Quote(s);
  }
  return helpers::Quote(s.substr(0, kMaxLoggedText)) + "...";
}

// The request as a log line names it: method and path, never the query (it may carry the
// passphrase).
std::string requestText(const httplib::Request& req) {
  return req.method + " " + logged(req.path);
}

bool bodyMethod(const httplib::Request& req) {
  return req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
}

// The request has a body for the library to read first.
bool carriesBody(const httplib::Request& req) {
  if (!bodyMethod(req)) {
    return false;
  }
  if (req.has_header("Transfer-Encoding")) {
    return true;
  }
  const std::string length = req.get_header_value("Content-Length");
  return !length.empty() && length.find_first_not_of('0') != std::string::npos;
}

void status(httplib::Response& res, int code, std::string_view text) {
  res.status = code;
  res.set_content(std::string(text), "text/plain; charset=utf-8");
}

}  // namespace

void ServerImpl::installRoutes(Run& run) {
  Run* r = &run;
  run.server.SetRouter([this, r](const httplib::Request& req, httplib::Response& res) {
    return route(*r, req, res);
  });
  // Reached only for requests the router left to the library to read their body first.
  auto save = [this](const httplib::Request& req, httplib::Response& res) {
    saveCredentials(req, res, req.body);
  };
  run.server.Post("/save/wifissid", save);
  run.server.Put("/save/wifissid", save);
  run.server.Patch("/save/wifissid", save);
  run.server.Post(R"(/timezone/[\s\S]*)",
                  [this](const httplib::Request& req, httplib::Response& res) {
                    setTimezone(req, res, req.body);
                  });
  run.server.set_exception_handler(
      [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        logger_.Error("Web Request:", requestText(req), "failed");
        res.status = 500;
      });
}

HandlerResponse ServerImpl::route(Run& run, const httplib::Request& req, httplib::Response& res) {
  const std::optional<Route> r = Match(req.path);
  if (!r) {
    status(res, 400, "400 Bad Request\n");
    return HandlerResponse::Handled;
  }
  if (r->RedirectToPattern) {
    res.set_redirect(Location(r->Pattern, RawQuery(req.target)), 301);
    return HandlerResponse::Handled;
  }
  const std::string_view below = std::string_view(req.path).substr(1);
  switch (r->Kind) {
    case RouteKind::Pages:
      logger_.Debug("WebRequest:", logged(below));
      ServeFile(webDir_, below, res);
      break;
    case RouteKind::Resources:
      ServeFile(webDir_, below, res);
      break;
    case RouteKind::Save:
      if (req.path != "/save/wifissid") {
        NotFound(res);
      } else if (carriesBody(req)) {
        return HandlerResponse::Unhandled;
      } else {
        saveCredentials(req, res, {});
      }
      break;
    case RouteKind::TurnOff:
      turnOff(run, res);
      break;
    case RouteKind::Timezone:
      if (req.method != "POST") {
        res.status = 200;
      } else if (!carriesBody(req)) {
        setTimezone(req, res, {});
      } else if (req.path.size() > kMaxDispatchedPath) {
        status(res, 414, "414 URI Too Long\n");
      } else {
        return HandlerResponse::Unhandled;
      }
      break;
    case RouteKind::WifiList:
      if (req.method != "GET") {
        res.status = 200;
      } else {
        wifiList(res);
      }
      break;
  }
  return HandlerResponse::Handled;
}

void ServerImpl::saveCredentials(const httplib::Request& req, httplib::Response& res,
                                 std::string_view body) {
  const Credentials c =
      ParseCredentials(RawQuery(req.target), req.get_header_value("Content-Type"), body);
  if (c.SSID.empty() || c.Password.empty()) {
    res.set_redirect("/", 302);
    return;
  }
  logger_.Info("Updating the kestle Wifi password for SSID:", logged(c.SSID));
  if (const helpers::Error err = wifi_.SetWifiCredentials(c.SSID, c.Password, false)) {
    logger_.Error("Update kestle Wifi password FAILED:", err);
    res.set_redirect("/fail.html", 302);
    return;
  }
  logger_.Info("Update kestle Wifi password SUCCESSFUL");
  if (Displayer* d = display()) {
    d->WifiCredentialsChanged();
  }
  res.set_redirect("/success.html", 302);
}

void ServerImpl::turnOff(Run& run, httplib::Response& res) {
  res.set_redirect("/close.html", 302);
  Displayer* d = nullptr;
  {
    std::lock_guard lock(m_);
    if (run.wifiReset) {
      return;
    }
    run.wifiReset = true;
    d = display_;
  }
  if (d != nullptr) {
    d->CloseConfirmDialog("AP");
  }
  startTurnOff();
}

void ServerImpl::setTimezone(const httplib::Request& req, httplib::Response& res,
                             std::string_view body) {
  const helpers::Result<std::string> name = DecodeTimezoneBody(body);
  if (!name) {
    logger_.Error(requestText(req), "Web Request: error parsing body", name.error());
    res.status = 500;
    return;
  }
  const std::vector<std::string> zones = tz_.TimezoneNames();
  if (std::find(zones.begin(), zones.end(), *name) == zones.end()) {
    logger_.Warning("Web Request: unknown timezone refused:", logged(*name));
    status(res, 400, "400 unknown time zone\n");
    return;
  }
  logger_.Info("Received timezone", *name);
  (void)tz_.SetTimezone(*name);  // the time-zone control logs its own failure
  res.status = 200;
}

void ServerImpl::wifiList(httplib::Response& res) {
  const helpers::Result<std::vector<std::string>> list = wifi_.SSIDList();
  res.status = 200;
  if (!list) {
    logger_.Error("wifiList request error:", list.error());
    // One text in a JSON array: a quote or backslash in the error stays inside it.
    const nlohmann::json answer = nlohmann::json::array({"scan err: " + list.error().Message()});
    res.set_content(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json");
    return;
  }
  std::vector<std::string> names;
  names.reserve(list->size());
  for (const std::string& s : *list) {
    names.push_back(logged(s));
  }
  logger_.Info("wifiList request. Response:", names);
  if (list->empty()) {
    res.set_content("null", "application/json");
    return;
  }
  // Names are bytes from the air: invalid UTF-8 becomes U+FFFD instead of an exception.
  const nlohmann::json array = *list;
  res.set_content(array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json");
}

}  // namespace webserver
