// The set-up web server over the loopback interface: real HTTP requests from httplib's
// client (redirects not followed) and from a raw socket for what a client library would
// not send.
#include "internal/netcomms/webserver/webserver.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/config/tpconfig/settingKeys.hpp"
#include "internal/netcomms/webserver/webserverTestSupport.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "internal/testsupport/recordingLogger.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "internal/wifi/wifiTestSupport.hpp"
#include "vorrel/helpers/strings.hpp"

namespace webserver {

namespace keys = tpconfig::keys;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeConfig;
using testing::FakeDisplay;
using testing::FakeNet;
using testing::FakeTimezone;
using testing::FakeWifi;
using testing::GateClock;
using testsupport::RecordingLogger;

// Waits (5 s at most) until done() holds.
bool eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void writeFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

platform::UniqueFd connectTo(int port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return {};
  }
  return fd;
}

// Sends the bytes, as far as the server takes them.
void sendAll(int fd, std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      break;
    }
    sent += static_cast<std::size_t>(n);
  }
}

// Reads the answer to the end (10 s at most); whether the server closed the connection.
std::string readAnswer(int fd, bool* closed = nullptr) {
  std::string answer;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10'000) <= 0) {
      break;
    }
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      if (closed != nullptr) {
        *closed = true;
      }
      break;
    }
    answer.append(buf, static_cast<std::size_t>(n));
  }
  return answer;
}

// Sends the bytes (as far as the server takes them) and reads the answer to the end.
std::string exchange(int port, const std::string& request) {
  platform::UniqueFd fd = connectTo(port);
  if (!fd) {
    return "(no connection)";
  }
  sendAll(fd.Get(), request);
  return readAnswer(fd.Get());
}

// The status of a raw answer ("HTTP/1.1 414 ..."), or 0.
int statusOf(const std::string& answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) {
    return 0;
  }
  return std::stoi(answer.substr(9, 3));
}

class WebServerTest : public ::testing::Test {
 protected:
  WebServerTest() {
    const fs::path web = fs::path(dir_.Path()) / "support" / "web";
    writeFile(web / "index.html", "<h1>set-up</h1>");
    writeFile(web / "success.html", "saved");
    writeFile(web / "sub" / "index.html", "sub index");
    writeFile(web / "sub" / "page.html", "sub page");
    writeFile(web / "resources" / "setup.css", "body{}");
    writeFile(web / "resources" / "setup.js", "run();");
    writeFile(web / "resources" / "logo.svg", "<svg/>");
    writeFile(web / "resources" / "icon.png", "PNG");
    writeFile(web / "favicon.ico", "ICO");
    writeFile(web / "data.json", "{}");
    writeFile(web / "empty.txt", "");
    fs::create_directories(web / "noindex");
    writeFile(fs::path(dir_.Path()) / "support" / "secret.txt", "outside");
    fs::create_symlink("../secret.txt", web / "link.txt");
    fs::create_directory_symlink("..", web / "up");
    config_.SupportDir = (fs::path(dir_.Path()) / "support").string();
    net_.Server = nullptr;
  }

  ~WebServerTest() override {
    net_.Server = nullptr;
    server_.reset();
  }

  Options options() {
    Options o;
    o.Host = "127.0.0.1";
    o.Clock = &clock_;
    o.Listening = [this](int port) {
      std::lock_guard lock(m_);
      port_ = port;
      ++listens_;
      cv_.notify_all();
    };
    return o;
  }

  void make(Options o) {
    server_ = New(logger_, config_, wifi_, net_, tz_, std::move(o));
    server_->RegisterToWebServer(&display_);
  }

  // Starts the server (made with the default test options when none is there yet) and
  // waits until it listens.
  void start() {
    if (!server_) {
      make(options());
    }
    const int before = listens();
    server_->Start();
    std::unique_lock lock(m_);
    ASSERT_TRUE(cv_.wait_for(lock, 5s, [&] { return listens_ > before; })) << "not listening";
  }

  int port() {
    std::lock_guard lock(m_);
    return port_;
  }
  int listens() {
    std::lock_guard lock(m_);
    return listens_;
  }

  std::unique_ptr<httplib::Client> client() {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port());
    c->set_follow_location(false);
    c->set_url_encode(false);  // the targets are sent as written
    c->set_connection_timeout(5);
    c->set_read_timeout(10);
    return c;
  }

  // The answer's status, Location and body ("" when there was none).
  struct Answer {
    int status = 0;
    std::string location;
    std::string body;
    std::string contentType;
  };
  Answer answerOf(const httplib::Result& r) {
    Answer a;
    if (!r) {
      ADD_FAILURE() << "request failed: " << httplib::to_string(r.error());
      return a;
    }
    a.status = r->status;
    a.location = r->get_header_value("Location");
    a.body = r->body;
    a.contentType = r->get_header_value("Content-Type");
    return a;
  }
  Answer get(const std::string& path) { return answerOf(client()->Get(path)); }
  Answer post(const std::string& path, const std::string& body, const std::string& type) {
    return answerOf(client()->Post(path, body, type));
  }

  testsupport::TempDir dir_{"webserver"};
  RecordingLogger logger_;
  FakeConfig config_;
  FakeWifi wifi_;
  FakeNet net_;
  FakeTimezone tz_;
  FakeDisplay display_;
  GateClock clock_;
  std::unique_ptr<WebServer> server_;

  std::mutex m_;
  std::condition_variable cv_;
  int port_ = 0;
  int listens_ = 0;
};

TEST_F(WebServerTest, ServesPageFilesAndNothingOutsideTheWebFolder) {
  start();
  struct Case {
    std::string path;
    int status;
    std::string body;         // exact, when the answer is 200 or 404
    std::string contentType;  // its start
    std::string location;
  };
  const std::string notFound = "404 page not found\n";
  const std::vector<Case> cases = {
      {"/", 200, "<h1>set-up</h1>", "text/html", ""},
      {"/index.html", 200, "<h1>set-up</h1>", "text/html", ""},
      {"/success.html", 200, "saved", "text/html", ""},
      {"/sub/", 200, "sub index", "text/html", ""},
      {"/sub/page.html", 200, "sub page", "text/html", ""},
      {"/sub//./page.html", 200, "sub page", "text/html", ""},
      {"/sub", 301, "", "", "sub/"},
      {"/resources/setup.css", 200, "body{}", "text/css", ""},
      {"/resources/setup.js", 200, "run();", "text/javascript", ""},
      {"/resources/logo.svg", 200, "<svg/>", "image/svg+xml", ""},
      {"/resources/icon.png", 200, "PNG", "image/png", ""},
      {"/favicon.ico", 200, "ICO", "image/x-icon", ""},
      {"/data.json", 200, "{}", "application/json", ""},
      {"/empty.txt", 200, "", "text/plain", ""},
      {"/missing.html", 404, notFound, "text/plain", ""},
      {"/resources/missing.css", 404, notFound, "text/plain", ""},
      {"/noindex/", 404, notFound, "text/plain", ""},
      {"/success.html/", 404, notFound, "text/plain", ""},
      // Links are never followed, inside or out.
      {"/link.txt", 404, notFound, "text/plain", ""},
      {"/up/secret.txt", 404, notFound, "text/plain", ""},
      // ".." is refused, however it is spelled.
      {"/../secret.txt", 400, "", "", ""},
      {"/sub/../../secret.txt", 400, "", "", ""},
      {"/%2e%2e/secret.txt", 400, "", "", ""},
      {"/resources/../index.html", 400, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Answer a = get(c.path);
    EXPECT_EQ(a.status, c.status);
    if (c.status == 200 || c.status == 404) {
      EXPECT_EQ(a.body, c.body);
    }
    EXPECT_EQ(a.contentType.substr(0, c.contentType.size()), c.contentType);
    EXPECT_EQ(a.location, c.location);
  }
  EXPECT_TRUE(logger_.Has(R"(debug: WebRequest: "sub/page.html")"));
  EXPECT_TRUE(logger_.Has(R"(debug: WebRequest: "")"));
  // "/resources/" serves without the page line.
  EXPECT_FALSE(logger_.Has("WebRequest: \"resources/"));
  // Any method gets the files.
  EXPECT_EQ(post("/success.html", "x", "text/plain").body, "saved");
}

// A NUL or another control byte in the decoded path is refused before any file is looked
// up: "..%00" must not open "..", nor "index.html%00.png" the page.
TEST_F(WebServerTest, ControlBytesInThePathAreRefused) {
  start();
  std::string tenUp;
  for (int i = 0; i < 10; ++i) {
    tenUp += "..%00/";
  }
  const std::vector<std::string> paths = {
      "/..%00/secret.txt",
      "/..%00/..%00/..%00/etc/wpa_supplicant.conf",
      "/" + tenUp + "etc/passwd",
      "/index.html%00.png",
      "/index.html%00",
      "/index%01.html",
      "/sub%0a/page.html",
      "/resources/setup.css%00.png",
      "/save/wifissid%00?wifi-ssid=Lab&password=secret123",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const Answer a = get(path);
    EXPECT_EQ(a.status, 400);
    for (const std::string content : {"outside", "<h1>set-up</h1>", "body{}", "root:"}) {
      EXPECT_EQ(a.body.find(content), std::string::npos) << a.body;
    }
  }
  EXPECT_TRUE(wifi_.Calls().empty());
}

TEST_F(WebServerTest, RedirectsARouteNamedWithoutItsSlash) {
  start();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/save", "/save/"},
      {"/turnoffap", "/turnoffap/"},
      {"/timezone", "/timezone/"},
      {"/wifi-list", "/wifi-list/"},
      {"/resources", "/resources/"},
      {"/save?wifi-ssid=Lab&password=secret123", "/save/?wifi-ssid=Lab&password=secret123"},
  };
  for (const auto& [path, location] : cases) {
    const Answer a = get(path);
    EXPECT_EQ(a.status, 301) << path;
    EXPECT_EQ(a.location, location) << path;
  }
  EXPECT_TRUE(wifi_.Calls().empty());
  // A request target that is not a path.
  EXPECT_EQ(statusOf(exchange(port(), "GET * HTTP/1.1\r\nHost: x\r\n\r\n")), 400);
}

TEST_F(WebServerTest, CredentialsAreStoredAndTheBrowserSentOn) {
  start();
  const std::string form = "application/x-www-form-urlencoded";
  struct Case {
    std::string what;
    std::function<Answer()> send;
    std::string location;
    std::vector<std::string> stored;  // SSID, passphrase of the call expected, if any
  };
  const std::vector<Case> cases = {
      {"query",
       [&] { return get("/save/wifissid?wifi-ssid=Kestle+Lab&password=secret123"); },
       "/success.html",
       {"Kestle Lab", "secret123"}},
      {"form body",
       [&] { return post("/save/wifissid", "wifi-ssid=Caf%C3%A9&password=secret123", form); },
       "/success.html",
       {"Caf\xc3\xa9", "secret123"}},
      {"body before query",
       [&] {
         return post("/save/wifissid?wifi-ssid=Query&password=secret123", "wifi-ssid=Body", form);
       },
       "/success.html",
       {"Body", "secret123"}},
      {"empty passphrase", [&] { return get("/save/wifissid?wifi-ssid=Lab&password="); }, "/", {}},
      {"no SSID", [&] { return post("/save/wifissid", "password=secret123", form); }, "/", {}},
      {"no body, no query", [&] { return post("/save/wifissid", "", form); }, "/", {}},
      {"body of another type",
       [&] { return post("/save/wifissid", "wifi-ssid=Lab&password=secret123", "text/plain"); },
       "/",
       {}},
      {"refused passphrase",
       [&] { return get("/save/wifissid?wifi-ssid=Lab&password=secret1"); },
       "/fail.html",
       {"Lab", "secret1"}},
  };
  std::size_t calls = 0;
  int changed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer a = c.send();
    EXPECT_EQ(a.status, 302);
    EXPECT_EQ(a.location, c.location);
    const std::vector<FakeWifi::Call> got = wifi_.Calls();
    if (c.stored.empty()) {
      EXPECT_EQ(got.size(), calls);
      continue;
    }
    ASSERT_EQ(got.size(), calls + 1);
    EXPECT_EQ(got.back().SSID, c.stored[0]);
    EXPECT_EQ(got.back().Passphrase, c.stored[1]);
    EXPECT_FALSE(got.back().Reconfigure);
    ++calls;
    if (c.location == "/success.html") {
      ++changed;
    }
  }
  EXPECT_EQ(display_.CredentialsChanged, changed);
  EXPECT_EQ(logger_.Count(R"(info: Updating the kestle Wifi password for SSID: "Kestle Lab")"), 1);
  EXPECT_EQ(logger_.Count("info: Update kestle Wifi password SUCCESSFUL"), 3);
  EXPECT_EQ(logger_.Count("error: Update kestle Wifi password FAILED: invalid password length"), 1);
  // Neither the passphrase nor the request target is ever logged.
  for (const std::string& line : logger_.Lines()) {
    EXPECT_EQ(line.find("secret1"), std::string::npos) << line;
    EXPECT_EQ(line.find("password="), std::string::npos) << line;
  }
}

TEST_F(WebServerTest, CredentialsOnlyAtTheirExactPath) {
  start();
  for (const std::string path : {"/save/", "/save/other", "/save/wifissid/", "/save/wifissidx"}) {
    const Answer a = get(path + "?wifi-ssid=Lab&password=secret123");
    EXPECT_EQ(a.status, 404) << path;
    EXPECT_EQ(a.body, "404 page not found\n") << path;
  }
  EXPECT_TRUE(wifi_.Calls().empty());
}

TEST_F(WebServerTest, LoggedSSIDHasItsControlCharactersEscaped) {
  start();
  const Answer a = get("/save/wifissid?wifi-ssid=Lab%0Aevil%1b&password=secret123");
  EXPECT_EQ(a.location, "/fail.html");
  EXPECT_TRUE(logger_.Has(R"(SSID: "Lab\nevil\x1b")"));
  for (const std::string& line : logger_.Lines()) {
    EXPECT_EQ(line.find_first_of("\n\x1b"), std::string::npos) << line;
  }
}

TEST_F(WebServerTest, TurnOffRunsOnceAfterTheDelayAndStopsTheServer) {
  net_.Server = nullptr;
  start();
  net_.Server = server_.get();
  for (int i = 0; i < 2; ++i) {
    const Answer a = i == 0 ? get("/turnoffap/") : post("/turnoffap/x", "", "text/plain");
    EXPECT_EQ(a.status, 302);
    EXPECT_EQ(a.location, "/close.html");
  }
  ASSERT_TRUE(clock_.WaitForSleepers(1));
  EXPECT_EQ(clock_.Sleepers(), 1);
  EXPECT_EQ(display_.Closed(), std::vector<std::string>{"AP"});
  EXPECT_TRUE(server_->AllWifiReset());
  EXPECT_EQ(net_.Resets, 0);

  // The reset stops this server from the turn-off thread itself.
  clock_.Open();
  ASSERT_TRUE(eventually([&] { return net_.Resets == 1; }));
  const std::vector<helpers::Error> stops = net_.StopErrors();
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_FALSE(stops[0]);
  EXPECT_FALSE(server_->Running());
  EXPECT_EQ(config_.Settings(),
            (std::vector<std::pair<std::string, std::string>>{{keys::kWifiAccessPoint, "Off"}}));

  // A new run allows a new turn-off.
  net_.Server = nullptr;
  start();
  EXPECT_FALSE(server_->AllWifiReset());
  get("/turnoffap/");
  ASSERT_TRUE(eventually([&] { return net_.Resets == 2; }));
  EXPECT_EQ(display_.Closed(), (std::vector<std::string>{"AP", "AP"}));
}

TEST_F(WebServerTest, PendingTurnOffEndsWithTheServer) {
  start();
  get("/turnoffap/");
  ASSERT_TRUE(clock_.WaitForSleepers(1));
  server_.reset();  // must not wait for the delay, nor run the reset
  EXPECT_EQ(clock_.Sleepers(), 0);
  EXPECT_EQ(net_.Resets, 0);
}

TEST_F(WebServerTest, TimezoneIsSetOnlyByAPostOfAListedZone) {
  start();
  const std::string json = "application/json";
  EXPECT_EQ(get("/timezone/").status, 200);
  EXPECT_EQ(get("/timezone/").body, "");
  EXPECT_EQ(answerOf(client()->Put("/timezone/", R"({"Timezone":"UTC"})", json)).status, 200);
  EXPECT_TRUE(tz_.Set().empty());

  Answer a = post("/timezone/", R"({"Timezone": "Europe/Berlin"})", json);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "");
  EXPECT_EQ(post("/timezone/more", R"({"Timezone": "Asia/Tokyo"})", "text/plain").status, 200);
  EXPECT_EQ(tz_.Set(), (std::vector<std::string>{"Europe/Berlin", "Asia/Tokyo"}));
  EXPECT_TRUE(logger_.Has("info: Received timezone Europe/Berlin"));

  // A zone the system does not list: refused, nothing set.
  a = post("/timezone/", "{\"Timezone\": \"../../etc/passwd\\n\"}", json);
  EXPECT_EQ(a.status, 400);
  EXPECT_TRUE(logger_.Has(R"(unknown timezone refused: "../../etc/passwd\n")"));
  EXPECT_EQ(post("/timezone/", "{}", json).status, 400);

  // Not a time-zone request: 500, logged without the query.
  for (const std::string body : {"not json", "", R"({"Timezone": 3})"}) {
    EXPECT_EQ(post("/timezone/?key=hidden", body, json).status, 500) << body;
  }
  EXPECT_EQ(logger_.Count(R"(error: POST "/timezone/" Web Request: error parsing body)"), 3);
  EXPECT_FALSE(logger_.Has("hidden"));
  EXPECT_EQ(tz_.Set().size(), 2u);
}

TEST_F(WebServerTest, WifiListAnswersTheNamesAsJSON) {
  start();
  struct Case {
    helpers::Result<std::vector<std::string>> scan;
    std::string body;
  };
  const std::vector<Case> cases = {
      {std::vector<std::string>{"Kestle Lab", "Caf\xc3\xa9", "say \"hi\""},
       R"(["Kestle Lab","Café","say \"hi\""])"},
      {std::vector<std::string>{}, "null"},
      // Bytes from the air that are not UTF-8 become U+FFFD.
      {std::vector<std::string>{"bad\xff"}, "[\"bad\xef\xbf\xbd\"]"},
      // The scan's error text, escaped as JSON.
      {helpers::Fail(helpers::Error::New("wpa_cli: \"busy\"")),
       R"(["scan err: wpa_cli: \"busy\""])"},
  };
  for (const Case& c : cases) {
    wifi_.SetScan(c.scan);
    const Answer a = get("/wifi-list/");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, c.body);
  }
  EXPECT_TRUE(
      logger_.Has(R"(info: wifiList request. Response: ["Kestle Lab" "Café" "say \"hi\""])"));
  EXPECT_TRUE(logger_.Has(R"(error: wifiList request error: wpa_cli: "busy")"));

  wifi_.SetScan(std::vector<std::string>{"Kestle Lab"});
  const Answer a = post("/wifi-list/", "", "text/plain");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "");
}

// The names as the station decodes them from the scan hold any byte: the answer is JSON
// text all the same (control bytes escaped, bytes that are no UTF-8 as U+FFFD), and the log
// quotes each name.
TEST_F(WebServerTest, WifiListAnswersDecodedNamesAsJSONText) {
  start();
  std::vector<std::string> names;
  std::vector<std::string> want;
  for (const wifi::testing::EscapedSSID& c : wifi::testing::EscapedSSIDs()) {
    names.push_back(c.decoded);
    want.push_back(helpers::ToValidUTF8(c.decoded));
  }
  wifi_.SetScan(names);
  const Answer a = get("/wifi-list/");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body.find_first_of("\n\r\t\x1b"), std::string::npos) << a.body;
  EXPECT_NE(a.body.find(R"(["Joe\"s \\ #1","tab\there","\u001b[1mBold",)"), std::string::npos)
      << a.body;
  EXPECT_NE(a.body.find(R"("two\nlines","cr\rhere"])"), std::string::npos) << a.body;
  const nlohmann::json parsed = nlohmann::json::parse(a.body, nullptr, false);
  ASSERT_TRUE(parsed.is_array()) << a.body;
  EXPECT_EQ(parsed.get<std::vector<std::string>>(), want);
  EXPECT_TRUE(logger_.Has(
      R"(info: wifiList request. Response: ["Joe\"s \\ #1" "tab\there" "\x1b[1mBold")"));
  EXPECT_TRUE(logger_.Has(R"("two\nlines" "cr\rhere"])"));
}

TEST_F(WebServerTest, StartTwiceServesOnceAndStopEndsTheRun) {
  start();
  server_->Start();
  EXPECT_EQ(logger_.Count("info: WiFi WebServer: Start"), 1);
  EXPECT_EQ(listens(), 1);
  EXPECT_TRUE(server_->Running());

  const int p = port();
  EXPECT_FALSE(server_->Stop());
  EXPECT_FALSE(server_->Running());
  EXPECT_EQ(logger_.Count("info: WiFi HotSpot: Stop"), 1);
  EXPECT_FALSE(logger_.Has("WebServer start error"));
  EXPECT_EQ(config_.Settings(),
            (std::vector<std::pair<std::string, std::string>>{{keys::kWifiAccessPoint, "Off"}}));
  EXPECT_FALSE(connectTo(p));

  // Started again on the port just used: the closed connections do not keep it.
  config_.Port = p;
  start();
  EXPECT_EQ(port(), p);
  EXPECT_EQ(get("/").status, 200);
}

TEST_F(WebServerTest, StopWhenNotRunningReturnsAtOnce) {
  make(options());
  EXPECT_FALSE(server_->Stop());
  EXPECT_TRUE(logger_.Has("info: WiFi HotSpot: Stop"));
  EXPECT_FALSE(server_->Running());
  EXPECT_TRUE(config_.Settings().empty());
}

TEST_F(WebServerTest, PortInUseIsReportedAndTheSettingGoesOff) {
  // Held by another socket, which even allows sharing the port: the server must not.
  platform::UniqueFd other(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int one = 1;
  ASSERT_EQ(::setsockopt(other.Get(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one), 0);
  ASSERT_EQ(::setsockopt(other.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(other.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(other.Get(), 1), 0);
  ASSERT_EQ(::getsockname(other.Get(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
  config_.Port = ntohs(addr.sin_port);

  make(options());
  server_->Start();
  EXPECT_TRUE(server_->Running());
  ASSERT_TRUE(eventually([&] {
    server_->Update();
    return !server_->Running();
  }));
  EXPECT_TRUE(logger_.Has("error: WebServer start error: listen tcp 127.0.0.1:" +
                          std::to_string(config_.Port) + ": address already in use"));
  EXPECT_EQ(config_.Settings(),
            (std::vector<std::pair<std::string, std::string>>{{keys::kWifiAccessPoint, "Off"}}));
  EXPECT_EQ(listens(), 0);

  // Once the port is free a new Start serves.
  other.Reset();
  start();
  EXPECT_EQ(get("/").status, 200);
}

TEST_F(WebServerTest, StopWaitsForOpenRequestsUnlessCancelled) {
  start();
  wifi_.HoldScans();
  std::thread request([&] {
    const Answer a = get("/wifi-list/");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "null");
  });
  ASSERT_TRUE(wifi_.WaitForScan());

  std::stop_source cancelled;
  cancelled.request_stop();
  EXPECT_TRUE(helpers::Is(server_->Stop(cancelled.get_token()), ErrStopCancelled));
  EXPECT_TRUE(server_->Running());

  std::jthread release([&] {
    std::this_thread::sleep_for(20ms);
    wifi_.ReleaseScans();
  });
  EXPECT_FALSE(server_->Stop());
  EXPECT_FALSE(server_->Running());
  request.join();
}

TEST_F(WebServerTest, OversizedRequestsGetAnErrorAndTheServerGoesOn) {
  start();
  const int p = port();
  struct Case {
    std::string what;
    std::string request;
    std::vector<int> statuses;  // any of these
  };
  // Headers of n lines of about 500 bytes each.
  auto headers = [](int n) {
    std::string h;
    for (int i = 0; i < n; ++i) {
      h += "X-Filler-" + std::to_string(i) + ": " + std::string(500, 'v') + "\r\n";
    }
    return h;
  };
  std::string chunks;
  for (int i = 0; i < 40; ++i) {
    chunks += "1000\r\n" + std::string(0x1000, 'a') + "\r\n";
  }
  chunks += "0\r\n\r\n";
  const std::vector<Case> cases = {
      {"target beyond the budget",
       "GET /" + std::string(100'000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
       {414}},
      {"long target", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", {414}},
      {"many headers", "GET / HTTP/1.1\r\nHost: x\r\n" + headers(200) + "\r\n", {400, 431}},
      // Beyond the header limit, though well within what the body may add.
      {"headers beyond their limit",
       "GET / HTTP/1.1\r\nHost: x\r\n" + headers(40) + "\r\n",
       {400, 431}},
      {"long header", "GET / HTTP/1.1\r\nX-Long: " + std::string(9000, 'h') + "\r\n\r\n", {400}},
      {"announced body",
       "POST /save/wifissid HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n",
       {413}},
      {"bad length",
       "POST /save/wifissid HTTP/1.1\r\nHost: x\r\nContent-Length: 12x\r\n\r\n",
       {400}},
      {"chunked body",
       "POST /save/wifissid HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Type: "
       "application/x-www-form-urlencoded\r\n\r\n" +
           chunks,
       {400, 413}},
      {"packed body",
       "POST /timezone/ HTTP/1.1\r\nHost: x\r\nContent-Encoding: gzip\r\nContent-Length: "
       "4\r\n\r\nabcd",
       {415}},
      {"unknown transfer encoding",
       "POST /timezone/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n",
       {501}},
      {"long path to a body route",
       "POST /timezone/" + std::string(2000, 'z') +
           " HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}",
       {414}},
      {"unknown method", "BREW / HTTP/1.1\r\nHost: x\r\n\r\n", {400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int status = statusOf(exchange(p, c.request));
    EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), status), c.statuses.end()) << status;
    EXPECT_EQ(get("/").status, 200);
  }
  EXPECT_TRUE(wifi_.Calls().empty());
  EXPECT_TRUE(tz_.Set().empty());
  // A body within the limits is taken, whole, in chunks too.
  const std::string small =
      "POST /save/wifissid HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Type: "
      "application/x-www-form-urlencoded\r\n\r\n9\r\nwifi-ssid\r\n14\r\n=Lab&password=secret\r\n"
      "3\r\n123\r\n0\r\n\r\n";
  const std::string answer = exchange(p, small);
  EXPECT_EQ(statusOf(answer), 302);
  EXPECT_NE(answer.find("Location: /success.html"), std::string::npos) << answer;
}

TEST_F(WebServerTest, SlowAndIdleClientsDoNotHoldTheServer) {
  Options o = options();
  o.RequestThreads = 1;
  o.MaxConnections = 2;
  o.HeadTimeout = 100ms;
  o.RequestTimeout = 300ms;
  make(std::move(o));
  start();
  // Part of a request head, then nothing: 408 once the head's time is up.
  EXPECT_EQ(statusOf(exchange(port(), "GET / HT")), 408);
  EXPECT_EQ(statusOf(exchange(port(), "GET / HTTP/1.1\r\nHost:")), 408);
  // Part of a body, then nothing: 408 once the request's time is up, and the connection is
  // closed.
  for (const std::string request :
       {"POST /timezone/ HTTP/1.1\r\nHost: x\r\nContent-Length: 20\r\n\r\n{",
        "POST /timezone/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n14\r\n{",
        "POST /timezone/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n"}) {
    SCOPED_TRACE(request);
    platform::UniqueFd fd = connectTo(port());
    ASSERT_TRUE(fd);
    sendAll(fd.Get(), request);
    bool closed = false;
    EXPECT_EQ(statusOf(readAnswer(fd.Get(), &closed)), 408);
    EXPECT_TRUE(closed);
  }
  EXPECT_TRUE(tz_.Set().empty());
  // Connections that say nothing are closed without an answer; the server still answers a
  // real request behind them.
  std::vector<platform::UniqueFd> idle;
  for (int i = 0; i < 8; ++i) {
    idle.push_back(connectTo(port()));
    ASSERT_TRUE(idle.back());
  }
  EXPECT_EQ(get("/").status, 200);
  // And a Stop does not wait for idle connections.
  for (int i = 0; i < 3; ++i) {
    idle.push_back(connectTo(port()));
  }
  EXPECT_FALSE(server_->Stop());
}

// Clients that send their request head a byte at a time hold no request thread: requests
// from others are answered while they trickle, long before the tricklers' time is up.
TEST_F(WebServerTest, TricklingClientsDoNotStarveTheOthers) {
  Options o = options();
  o.HeadTimeout = 60s;  // the tricklers are never cut off during this test
  o.RequestTimeout = 60s;
  make(std::move(o));
  start();
  std::vector<platform::UniqueFd> slow;
  for (int i = 0; i < 10; ++i) {
    slow.push_back(connectTo(port()));
    ASSERT_TRUE(slow.back());
  }
  const std::string head = "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(400, 'a');
  std::jthread trickle([&](std::stop_token stop) {
    for (std::size_t i = 0; i < head.size() && !stop.stop_requested(); ++i) {
      for (const platform::UniqueFd& fd : slow) {
        (void)::send(fd.Get(), &head[i], 1, MSG_NOSIGNAL);
      }
      std::this_thread::sleep_for(20ms);
    }
  });
  std::this_thread::sleep_for(200ms);  // every trickler has sent part of its head

  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    std::unique_ptr<httplib::Client> c = client();
    c->set_read_timeout(5);  // a small part of the tricklers' time
    const Answer a = answerOf(c->Get("/"));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "<h1>set-up</h1>");
    std::this_thread::sleep_for(50ms);
  }
  // The tricklers are still connected and unanswered.
  for (const platform::UniqueFd& fd : slow) {
    pollfd p{fd.Get(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);
  }
  trickle.request_stop();
  trickle.join();
  slow.clear();
}

// Clients that send a whole head and then their body slowly hold no request thread: another
// client's request is answered while their bodies are still open, and each of their
// requests is answered once its body has arrived whole, in however many pieces.
TEST_F(WebServerTest, SlowBodiesDoNotHoldTheRequestThreads) {
  Options o = options();
  o.RequestThreads = 1;
  o.RequestTimeout = 60s;  // the slow bodies are never cut off during this test
  make(std::move(o));
  start();
  const std::string body = "wifi-ssid=Lab&password=secret123";
  const std::string head =
      "POST /save/wifissid HTTP/1.1\r\nHost: x\r\nContent-Type: "
      "application/x-www-form-urlencoded\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n";
  std::vector<platform::UniqueFd> slow;
  for (int i = 0; i < 4; ++i) {
    slow.push_back(connectTo(port()));
    ASSERT_TRUE(slow.back());
    const int one = 1;
    ::setsockopt(slow.back().Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sendAll(slow.back().Get(), head + body.substr(0, 1));
  }

  std::unique_ptr<httplib::Client> c = client();
  c->set_read_timeout(10);  // a small part of the slow bodies' time
  const Answer a = answerOf(c->Get("/"));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "<h1>set-up</h1>");
  // The slow clients are still connected and unanswered.
  for (const platform::UniqueFd& fd : slow) {
    pollfd p{fd.Get(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);
  }
  EXPECT_TRUE(wifi_.Calls().empty());

  // The rest of each body, a byte at a time.
  for (std::size_t i = 1; i < body.size(); ++i) {
    for (const platform::UniqueFd& fd : slow) {
      sendAll(fd.Get(), body.substr(i, 1));
    }
  }
  for (const platform::UniqueFd& fd : slow) {
    const std::string answer = readAnswer(fd.Get());
    EXPECT_EQ(statusOf(answer), 302);
    EXPECT_NE(answer.find("Location: /success.html"), std::string::npos) << answer;
  }
  const std::vector<FakeWifi::Call> calls = wifi_.Calls();
  ASSERT_EQ(calls.size(), slow.size());
  for (const FakeWifi::Call& call : calls) {
    EXPECT_EQ(call.SSID, "Lab");
    EXPECT_EQ(call.Passphrase, "secret123");
  }
}

// A client that waits for leave to send its body gets it once, when its head has arrived,
// and its answer when the body has.
TEST_F(WebServerTest, LeaveToSendTheBodyIsGivenOnce) {
  start();
  platform::UniqueFd fd = connectTo(port());
  ASSERT_TRUE(fd);
  const timeval wait{10, 0};  // a leave never given ends the read below
  ::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  const std::string body = R"({"Timezone": "Asia/Tokyo"})";
  sendAll(fd.Get(),
          "POST /timezone/ HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n");
  const std::string leave = "HTTP/1.1 100 Continue\r\n\r\n";
  std::string got(leave.size(), '\0');
  ASSERT_EQ(::recv(fd.Get(), got.data(), got.size(), MSG_WAITALL),
            static_cast<ssize_t>(got.size()));
  EXPECT_EQ(got, leave);
  sendAll(fd.Get(), body);
  const std::string answer = readAnswer(fd.Get());
  EXPECT_EQ(statusOf(answer), 200) << answer;
  EXPECT_EQ(tz_.Set(), std::vector<std::string>{"Asia/Tokyo"});
}

}  // namespace
}  // namespace webserver
