#include "internal/netcomms/webserver/httpServer.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/strings.hpp"

namespace webserver {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often a wait on a socket looks at the shutdown flag.
constexpr auto kPollSlice = 50ms;
// After the answer: how long, and how much, the client's remaining bytes are read and
// dropped before the close, so that the close does not reset the connection under the
// answer.
constexpr auto kLinger = 200ms;
constexpr std::size_t kLingerBytes = 64 * 1024;
// Connections the kernel completes and holds for accept: the library listens with room for
// only 5, which a phone's browser opening its connections at once can fill.
constexpr int kListenBacklog = 32;

// The request threads: a fixed pool taking connections from a queue of bounded length.
// enqueue (the serving thread) waits while the queue is full.
class BoundedPool final : public httplib::TaskQueue {
 public:
  BoundedPool(std::size_t threads, std::size_t maxQueued)
      : maxQueued_(std::max<std::size_t>(maxQueued, 1)) {
    threads = std::max<std::size_t>(threads, 1);
    try {
      for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { work(); });
      }
    } catch (...) {
      shutdown();
      throw;
    }
  }
  // Also when the library drops the pool without shutting it down (an exception in its
  // accept loop): a thread still joinable would end the process.
  ~BoundedPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(m_);
    space_.wait(lock, [this] { return jobs_.size() < maxQueued_ || closed_; });
    jobs_.push_back(std::move(fn));
    work_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard lock(m_);
      closed_ = true;
    }
    work_.notify_all();
    space_.notify_all();
    for (std::thread& t : threads_) {
      if (t.joinable()) {
        t.join();
      }
    }
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(m_);
        work_.wait(lock, [this] { return !jobs_.empty() || closed_; });
        if (jobs_.empty()) {
          return;  // closed, and everything queued has been taken
        }
        fn = std::move(jobs_.front());
        jobs_.pop_front();
      }
      space_.notify_one();
      fn();
    }
  }

  const std::size_t maxQueued_;
  std::mutex m_;
  std::condition_variable work_;
  std::condition_variable space_;
  std::deque<std::function<void()>> jobs_;
  bool closed_ = false;
  std::vector<std::thread> threads_;
};

void addressOf(const sockaddr_storage& addr, std::string& ip, int& port) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
    port = ntohs(a->sin6_port);
  } else {
    return;
  }
  ip = buf;
}

// One client connection as the library reads and writes it: buffered reads within the
// request's deadline and its byte budgets (the head's until the blank line that ends the
// headers, then the body's), writes within the answer's deadline.
class ConnectionStream final : public httplib::Stream {
 public:
  enum class Failure { None, TooLarge, TimedOut };

  ConnectionStream(int fd, const Limits& limits, const std::atomic<bool>& stopping)
      : fd_(fd),
        stopping_(stopping),
        responseTimeout_(limits.ResponseTimeout),
        readDeadline_(Clock::now() + limits.RequestTimeout),
        headLeft_(limits.MaxHeaderBytes),
        bodyLeft_(limits.MaxBodyBytes) {}

  bool is_readable() const override {
    return pos_ < len_ || wait(POLLIN, readDeadline_, received_ == 0) > 0;
  }
  bool is_writable() const override { return wait(POLLOUT, writeDeadline(), false) > 0; }

  ssize_t read(char* ptr, std::size_t size) override {
    if (pos_ == len_) {
      const std::size_t room = headEnded_ ? bodyLeft_ : headLeft_;
      if (room == 0) {
        failure_ = Failure::TooLarge;
        return -1;
      }
      // A connection that has sent nothing yet is idle: a shutdown closes it.
      const int w = wait(POLLIN, readDeadline_, received_ == 0);
      if (w <= 0) {
        failure_ = w == 0 ? Failure::TimedOut : Failure::None;
        return -1;
      }
      ssize_t n;
      do {
        n = ::recv(fd_, buf_.data(), std::min(buf_.size(), room), 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) {
        return n;
      }
      const auto got = static_cast<std::size_t>(n);
      count(got);
      received_ += got;
      pos_ = 0;
      len_ = got;
    }
    const std::size_t n = std::min(size, len_ - pos_);
    std::memcpy(ptr, buf_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, std::size_t size) override {
    if (wait(POLLOUT, writeDeadline(), false) <= 0) {
      return -1;
    }
    ssize_t n;
    do {
      n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
      written_ += static_cast<std::size_t>(n);
    }
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      addressOf(addr, ip, port);
    }
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      addressOf(addr, ip, port);
    }
  }
  socket_t socket() const override { return fd_; }

  std::size_t Written() const { return written_; }

  // After a request the library gave up on without answering: the answer that says why,
  // when there is one to give.
  void AnswerFailure() {
    if (written_ != 0) {
      return;
    }
    int status = 0;
    std::string_view reason;
    if (failure_ == Failure::TooLarge) {
      // Still in the request line: the target is what is too long.
      status = lineEnded_ ? 431 : 414;
      reason = lineEnded_ ? "Request Header Fields Too Large" : "URI Too Long";
    } else if (failure_ == Failure::TimedOut && received_ != 0) {
      status = 408;
      reason = "Request Timeout";
    } else {
      return;
    }
    const std::string body = fmt::format("{} {}\n", status, reason);
    const std::string answer = fmt::format(
        "HTTP/1.1 {} {}\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
        "{}\r\nConnection: close\r\n\r\n{}",
        status, reason, body.size(), body);
    std::size_t done = 0;
    while (done < answer.size()) {
      const ssize_t n = write(answer.data() + done, answer.size() - done);
      if (n <= 0) {
        return;
      }
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  // Takes the bytes just received off the budgets: the head's up to the end of the headers
  // (a line of just CR LF after the request line, as the library reads them), the body's
  // after it. At most the room left was received.
  void count(std::size_t got) {
    std::size_t head = 0;
    while (head < got && !headEnded_) {
      const char c = buf_[head++];
      if (c == '\n') {
        headEnded_ = lineEnded_ && line_ == Line::CR;
        lineEnded_ = true;
        line_ = Line::Empty;
      } else {
        line_ = line_ == Line::Empty && c == '\r' ? Line::CR : Line::Other;
      }
    }
    headLeft_ -= std::min(head, headLeft_);
    bodyLeft_ -= std::min(got - head, bodyLeft_);
  }

  Clock::time_point writeDeadline() const {
    if (!writeStarted_) {
      writeStarted_ = true;
      writeDeadline_ = Clock::now() + responseTimeout_;
    }
    return writeDeadline_;
  }

  // > 0 ready, 0 deadline passed, < 0 error or (idleOnly) shutdown.
  int wait(short events, Clock::time_point deadline, bool endOnShutdown) const {
    for (;;) {
      const auto now = Clock::now();
      if (now >= deadline) {
        return 0;
      }
      if (endOnShutdown && stopping_) {
        return -1;
      }
      const auto slice = std::min<Clock::duration>(deadline - now, kPollSlice);
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(slice).count();
      pollfd p{fd_, events, 0};
      const int r = ::poll(&p, 1, static_cast<int>(ms));
      if (r < 0 && errno == EINTR) {
        continue;
      }
      if (r != 0) {
        return r;
      }
    }
  }

  const int fd_;
  const std::atomic<bool>& stopping_;
  const std::chrono::milliseconds responseTimeout_;
  const Clock::time_point readDeadline_;
  mutable bool writeStarted_ = false;
  mutable Clock::time_point writeDeadline_{};
  std::size_t headLeft_;
  std::size_t bodyLeft_;
  std::size_t received_ = 0;
  std::size_t written_ = 0;
  // Where the head stands: the request line has ended, the headers have, and what the
  // current line holds so far.
  enum class Line { Empty, CR, Other };
  bool lineEnded_ = false;
  bool headEnded_ = false;
  Line line_ = Line::Empty;
  Failure failure_ = Failure::None;
  std::array<char, 4096> buf_{};
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

// Shuts the writing side and reads what the client still sends for a short while, so the
// close that follows does not reset the connection before the client has read the answer.
void lingerClose(int fd) {
  ::shutdown(fd, SHUT_WR);
  const auto deadline = Clock::now() + kLinger;
  std::array<char, 4096> buf{};
  std::size_t dropped = 0;
  while (dropped < kLingerBytes) {
    const auto now = Clock::now();
    if (now >= deadline) {
      return;
    }
    pollfd p{fd, POLLIN, 0};
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    const int r = ::poll(&p, 1, static_cast<int>(ms));
    if (r < 0 && errno == EINTR) {
      continue;
    }
    if (r <= 0) {
      return;
    }
    const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) {
      return;
    }
    dropped += static_cast<std::size_t>(n);
  }
}

// The Content-Length value as a number (too large to count: the largest); none when it is
// not all decimal digits.
std::optional<unsigned long long> contentLength(std::string_view v) {
  if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  if (v.size() > 18) {
    return ~0ULL;
  }
  unsigned long long n = 0;
  for (const char c : v) {
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

void plainStatus(httplib::Response& res, int status, std::string_view text) {
  res.status = status;
  res.set_content(std::string(text), "text/plain; charset=utf-8");
}

}  // namespace

HttpServer::HttpServer(const Limits& limits) : limits_(limits) {
  new_task_queue = [this] {
    return new BoundedPool(limits_.RequestThreads, limits_.MaxQueuedConnections);
  };
  set_payload_max_length(limits_.MaxBodyBytes);
  set_socket_options([](socket_t sock) {
    const int one = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  });
  // A client that waits for leave to send its body learns at once that it is too long.
  set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (refuseBody(req, res)) {
      return res.status;
    }
    return 100;
  });
}

void HttpServer::SetRouter(HandlerWithResponse router) {
  set_pre_routing_handler(
      [this, router = std::move(router)](const httplib::Request& req, httplib::Response& res) {
        if (refuseBody(req, res)) {
          return HandlerResponse::Handled;
        }
        return router(req, res);
      });
}

bool HttpServer::refuseBody(const httplib::Request& req, httplib::Response& res) const {
  const std::string te = req.get_header_value("Transfer-Encoding");
  if (!te.empty() && !helpers::EqualFold(te, "chunked")) {
    plainStatus(res, 501, "501 unsupported transfer encoding\n");
    return true;
  }
  if (req.has_header("Content-Encoding") &&
      !helpers::EqualFold(req.get_header_value("Content-Encoding"), "identity")) {
    plainStatus(res, 415, "415 unsupported content encoding\n");
    return true;
  }
  if (req.has_header("Content-Length")) {
    const std::optional<unsigned long long> n =
        contentLength(req.get_header_value("Content-Length"));
    if (!n) {
      plainStatus(res, 400, "400 Bad Request: invalid Content-Length\n");
      return true;
    }
    if (*n > limits_.MaxBodyBytes) {
      plainStatus(res, 413, "413 Request Entity Too Large\n");
      return true;
    }
  }
  return false;
}

helpers::Error HttpServer::Serve(const std::string& host, int port,
                                 const std::function<void(int port)>& listening) {
  if (stopping_) {
    return {};
  }
  errno = 0;
  if (!bind_to_port(host, port)) {
    const int e = errno;
    return helpers::Errorf("listen tcp {}:{}: {}", host, port,
                           e != 0 ? helpers::ErrnoText(e) : std::string("cannot listen"));
  }
  // Bound but not served yet: the library would not close it.
  auto unserved = [this] { platform::UniqueFd(svr_sock_.exchange(INVALID_SOCKET)).Reset(); };
  const int fd = svr_sock_;
  ::listen(fd, kListenBacklog);  // a listening socket takes a new backlog
  int bound = port;
  if (bound == 0) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    std::string ip;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      addressOf(addr, ip, bound);
    }
  }
  {
    // From here on a Shutdown shuts the socket down through the duplicate, and the accept
    // that follows fails at once; before, Shutdown set stopping_, which is read below.
    std::lock_guard lock(listenMutex_);
    listenDup_.Reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!listenDup_) {
      const int e = errno;
      unserved();
      return helpers::Errorf("listen tcp {}:{}: {}", host, bound, helpers::ErrnoText(e));
    }
  }
  auto noDup = [this] {
    std::lock_guard lock(listenMutex_);
    listenDup_.Reset();
  };
  if (stopping_) {
    noDup();
    unserved();
    return {};
  }
  if (listening) {
    listening(bound);
  }
  bool ok = false;
  try {
    ok = listen_after_bind();
  } catch (const std::exception& ex) {
    noDup();
    unserved();
    return helpers::Errorf("serving: {}", ex.what());
  }
  const int e = errno;
  noDup();
  if (!ok && !stopping_) {
    return helpers::Errorf("accept tcp {}:{}: {}", host, bound,
                           e != 0 ? helpers::ErrnoText(e) : std::string("failed"));
  }
  return {};
}

void HttpServer::Shutdown() {
  stopping_ = true;
  std::lock_guard lock(listenMutex_);
  if (listenDup_) {
    ::shutdown(listenDup_.Get(), SHUT_RDWR);
  }
}

bool HttpServer::process_and_close_socket(socket_t sock) {
  platform::UniqueFd fd(sock);
  if (stopping_) {
    return true;
  }
  bool answered = false;
  try {
    ConnectionStream strm(sock, limits_, stopping_);
    bool closed = false;
    if (!process_request(strm, true, closed, nullptr)) {
      strm.AnswerFailure();
    }
    answered = strm.Written() != 0;
  } catch (...) {
    // Nothing may leave a request thread; the connection is closed below.
  }
  if (answered) {
    lingerClose(sock);
  }
  return true;
}

}  // namespace webserver
