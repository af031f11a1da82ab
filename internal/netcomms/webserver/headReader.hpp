// The request heads of one serving run: every accepted connection is read here, together
// with all the others on one thread, until its request line and headers have arrived, so
// that a client still sending them holds no request thread however slowly it sends.
//
// - A connection's head (the request line and the headers, up to the line of just CR LF that
//   ends them) must arrive within Limits::HeadTimeout (or RequestTimeout, when shorter) from
//   the accept, and within Limits::MaxHeaderBytes. A head that arrived whole is handed over, with
//   any body bytes that came with it, to the request threads.
// - A head that outgrows its budget is answered 414 (still in the request line) or 431, one
//   whose time is up 408; the connection is then shut down for writing and drained briefly,
//   so the client reads the answer before the close. A connection that sent nothing by then,
//   or that the client closed before its head was whole, is closed without an answer.
// - At most Limits::MaxConnections connections are open at once, counting those handed over
//   until the request thread reports them closed; Add waits for room.
// - Stop closes the connections that have sent nothing and takes no new one; heads under way
//   are still read to their end (whole, or failed) before Run returns.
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

// A connection whose request head has arrived whole.
struct Connection {
  platform::UniqueFd Fd;
  // Every byte received so far: the head, then perhaps the start of the body.
  std::string Received;
  // How many of them are the head's.
  std::size_t HeadSize = 0;
  std::chrono::steady_clock::time_point Accepted;
};

class HeadReader {
 public:
  using HandOver = std::function<void(Connection)>;

  // Error: the wake-up descriptor could not be made (the system's text alone).
  static helpers::Result<std::unique_ptr<HeadReader>> New(const Limits& limits);
  HeadReader(const HeadReader&) = delete;
  HeadReader& operator=(const HeadReader&) = delete;

  // Reads the heads of the connections added and hands each one that arrived whole to
  // handOver, until Stop and the heads under way are done. None then; else why it could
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
