// The HTTP machinery of one serving run: the HTTP library's request parsing, routing hook
// and answers, with the connections handled here so that no client can take more than its
// share.
//
// - Listening: the address is bound with SO_REUSEADDR only (a port another socket listens on
//   is refused; SO_REUSEPORT, which would let two servers share it, is never set).
// - Connections: a pool of request threads takes the accepted connections from a bounded
//   queue; when it is full the serving thread stops accepting until a thread is free.
// - One request per connection (the answer says "Connection: close"), read within a byte
//   budget (request line and headers, then body) and a time limit, answered within a time
//   limit; a request that does not fit gets 414, 431 or 408 (or 400 and 413 from the
//   library), a body announced longer than allowed 413 before it is read, a body in an
//   encoding that would have to be unpacked 415, and an unknown transfer encoding 501. The
//   connection is then shut down for writing and drained briefly, so the client reads the
//   answer before the close.
// - Shutdown: the listener closes at once, a connection that has sent nothing yet is closed,
//   a request being read or answered is finished.
//
// Threads: Serve runs on the caller's (serving) thread until the end; Shutdown may be called
// from any thread. The router runs on the request threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

#include <httplib.h>

#include "vorrel/helpers/errors.hpp"

namespace webserver {

struct Limits {
  std::size_t RequestThreads = 4;
  std::size_t MaxQueuedConnections = 16;
  std::size_t MaxHeaderBytes = 16 * 1024;
  std::size_t MaxBodyBytes = 64 * 1024;
  std::chrono::milliseconds RequestTimeout{10'000};
  std::chrono::milliseconds ResponseTimeout{10'000};
};

class HttpServer final : public httplib::Server {
 public:
  explicit HttpServer(const Limits& limits);
  ~HttpServer() override;
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Every request goes to the router first (after the body checks above). Answering
  // Handled ends the request there; Unhandled lets the library read the body and dispatch to
  // the handlers registered with Post, Put and so on. Set before Serve.
  void SetRouter(HandlerWithResponse router);

  // Binds host:port (port 0: a free one), calls listening with the port, and serves until
  // Shutdown. None when it ended through Shutdown; else why it could not listen or went on
  // accepting.
  helpers::Error Serve(const std::string& host, int port,
                       const std::function<void(int port)>& listening);

  // Ends serving. Repeat it until Serve has returned: a call that comes while Serve is
  // between binding and listening takes effect with the next one.
  void Shutdown();

 private:
  bool process_and_close_socket(socket_t sock) override;
  // Answers a request whose body cannot be taken; true when it did.
  bool refuseBody(const httplib::Request& req, httplib::Response& res) const;

  const Limits limits_;
  std::atomic<bool> stopping_{false};
  std::mutex stopMutex_;
  bool stopCalled_ = false;
  // The listening socket, as the library last created it (serving thread only).
  int listenFd_ = -1;
};

}  // namespace webserver
