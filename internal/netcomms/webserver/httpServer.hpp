// The HTTP machinery of one serving run: the HTTP library's request parsing, routing hook
// and answers, with the connections handled here so that no client can take more than its
// share.
//
// - Listening: the address is bound with SO_REUSEADDR only (a port another socket listens on
//   is refused; SO_REUSEPORT, which would let two servers share it, is never set).
// - Connections: a pool of request threads takes the accepted connections from a bounded
//   queue; when it is full the serving thread stops accepting until a thread is free.
// - One request per connection (the answer says "Connection: close"), its request line and
//   headers read within one byte budget, its body within another, all within a time limit,
//   and answered within a time limit; a request that does not fit gets 414, 431 or 408 (or
//   400 and 413 from the library), a body announced longer than allowed 413 before it is
//   read, a body in an encoding that would have to be unpacked 415, and an unknown transfer
//   encoding 501. The connection is then shut down for writing and drained briefly, so the
//   client reads the answer before the close.
// - Shutdown: the listening socket is shut down, which ends the accepting at once however far
//   Serve has come (it is shut through a duplicate of this object's own, never through the
//   library's descriptor, which the library may have closed already); a connection that has
//   sent nothing yet is closed, a request being read or answered is finished.
//
// Threads: Serve runs on the caller's (serving) thread until the end; Shutdown may be called
// from any thread. The router runs on the request threads. listenMutex_ guards listenDup_.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include <httplib.h>

#include "internal/netcomms/webserver/webserver.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/errors.hpp"

namespace webserver {

class HttpServer final : public httplib::Server {
 public:
  explicit HttpServer(const Limits& limits);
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

  // Ends serving: Serve returns once the requests under way are done. One call is enough,
  // whenever it comes (before Serve too).
  void Shutdown();

 private:
  bool process_and_close_socket(socket_t sock) override;
  // Answers a request whose body cannot be taken; true when it did.
  bool refuseBody(const httplib::Request& req, httplib::Response& res) const;

  const Limits limits_;
  std::atomic<bool> stopping_{false};
  std::mutex listenMutex_;
  // The listening socket's duplicate while Serve serves.
  platform::UniqueFd listenDup_;
};

}  // namespace webserver
