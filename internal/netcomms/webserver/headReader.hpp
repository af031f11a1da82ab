// The requests of one serving run: every accepted connection is read here, together with all
// the others on one thread (the head thread), until its request has arrived whole, head and
// body, so that a client sending its request slowly, whatever part of it, holds no request
// thread; the request threads only ever see whole requests.
//
// - A connection's head (the request line and the headers) must arrive within
//   Limits::HeadTimeout (or RequestTimeout, when shorter) from the accept, and the whole
//   request within Limits::RequestTimeout from the accept; each part within its budget,
//   Limits::MaxHeaderBytes and MaxBodyBytes (incomingRequest.hpp says where a request ends
//   and which it refuses). A request that arrived whole is handed over, its bytes and
//   nothing after them, to the request threads.
// - A client that asks for leave to send its body (Expect: 100-continue) is given it once
//   its head has been taken.
// - A request that cannot be taken is answered here (414 or 431 for a head beyond its
//   budget, 413 for a body announced or sent beyond its budget, 400, 415 or 501 for a body
//   that cannot be read, 408 when its time is up); the connection is then shut down for
//   writing and drained briefly, so the client reads the answer before the close. A
//   connection that sent nothing by then, or that the client closed before its request was
//   whole, is closed without an answer.
// - At most Limits::MaxConnections connections are open at once, counting those handed over
//   until the request thread reports them closed; Add waits for room.
// - Stop closes the connections that have sent nothing and takes no new one; requests under
//   way are still read to their end (whole, or failed) before Run returns.
//
// Threads: Run on a thread of its own; Add on the accepting thread; Stop and Closed from any
// thread. m_ guards incoming_, open_ and stopping_.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/netcomms/webserver/webserver.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "internal/platform/wakeFd.hpp"
#include "vorrel/helpers/errors.hpp"

namespace webserver {

// After an answer: how long, and how much, the client's remaining bytes are read and dropped
// before the close, so that the close does not reset the connection under the answer.
inline constexpr std::chrono::milliseconds kLinger{200};
inline constexpr std::size_t kLingerBytes = 64 * 1024;

// The interim answer that gives a client leave to send its body.
inline constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// A connection whose request has arrived whole.
struct Connection {
  platform::UniqueFd Fd;
  // The request: its head and its body, as received.
  std::string Request;
};

class HeadReader {
 public:
  using HandOver = std::function<void(Connection)>;

  // Error: the wake-up descriptor could not be made (the system's text alone).
  static helpers::Result<std::unique_ptr<HeadReader>> New(const Limits& limits);
  HeadReader(const HeadReader&) = delete;
  HeadReader& operator=(const HeadReader&) = delete;

  // Reads the requests of the connections added and hands each one that arrived whole to
  // handOver, until Stop and the requests under way are done. None then; else why it could
  // not go on waiting (the system's text alone).
  helpers::Error Run(const HandOver& handOver);

  // A newly accepted connection; waits while MaxConnections are open. After Stop the
  // connection is closed at once.
  void Add(platform::UniqueFd fd);
  void Stop();
  // A connection handed over has been closed: room for another.
  void Closed();

 private:
  HeadReader(const Limits& limits, platform::WakeFd wake);

  const Limits limits_;
  const platform::WakeFd wake_;
  std::mutex m_;
  std::condition_variable room_;
  std::vector<std::pair<platform::UniqueFd, std::chrono::steady_clock::time_point>> incoming_;
  std::size_t open_ = 0;
  bool stopping_ = false;
};

}  // namespace webserver
