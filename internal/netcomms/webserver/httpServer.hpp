// The HTTP machinery of one serving run: the HTTP library's request parsing, routing hook
// and answers, with the connections handled here so that no client can take more than its
// share.
//
// - Listening: the address is bound with SO_REUSEADDR only (a port another socket listens on
//   is refused; SO_REUSEPORT, which would let two servers share it, is never set).
// - Connections: the serving thread accepts them; one thread reads the requests of all of
//   them together, head and body (headReader.hpp), and a pool of request threads takes each
//   connection whose request has arrived whole, in turn, and answers it; a request thread
//   never waits for a client's request.
// - One request per connection (the answer says "Connection: close"). Its head and its body
//   are read on the head thread within their byte budgets and time limits counted from
//   the accept, and refused there when they do not fit or cannot be read (414, 431, 413 before
//   a body announced too long is read, 415, 501, 400, 408); on the request thread the
//   library parses the request from the bytes received (400 or 414 when it cannot) and the
//   answer is written within a time limit. The connection is then shut down for writing and
//   drained briefly, so the client reads the answer before the close.
// - Shutdown: the listening socket is shut down, which ends the accepting at once however far
//   Serve has come (it is shut through a duplicate of this object's own, never through the
//   library's descriptor, which the library may have closed already); a connection that has
//   sent nothing yet is closed, a request being read or answered is finished.
//
// Threads: Serve runs on the caller's (serving) thread until the end, with the head thread
// and the request threads it starts; Shutdown may be called from any thread. The router runs
// on the request threads. listenMutex_ guards listenDup_, readError_ and the setting of reader_.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <httplib.h>

#include "internal/netcomms/webserver/headReader.hpp"
#include "internal/netcomms/webserver/webserver.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/errors.hpp"

namespace webserver {

class HttpServer final : public httplib::Server {
 public:
  explicit HttpServer(const Limits& limits);
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Every request goes to the router first. Answering Handled ends the request there;
  // Unhandled lets the library take the body (already received) and dispatch to the
  // handlers registered with Post, Put and so on. Set before Serve.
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
  class Workers;

  // Runs on the accepting thread (the task queue runs each task at once): the connection
  // goes to the head reader.
  bool process_and_close_socket(socket_t sock) override;
  // Answers the connection's request, which has arrived whole; on a request thread.
  void answer(Connection c);
  // The head reader failed: serving ends with err.
  void readFailed(const helpers::Error& err);

  const Limits limits_;
  std::atomic<bool> stopping_{false};
  // The head reader of the current Serve: set by Serve (under listenMutex_) before it starts
  // the threads that use it, and kept until the object goes.
  std::unique_ptr<HeadReader> reader_;
  std::mutex listenMutex_;
  // The listening socket's duplicate while Serve serves.
  platform::UniqueFd listenDup_;
  helpers::Error readError_;
};

}  // namespace webserver
