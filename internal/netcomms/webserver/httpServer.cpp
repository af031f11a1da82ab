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
#include <cstring>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/boundedQueue.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/saturating.hpp"

namespace webserver {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Connections the kernel completes and holds for accept: the library listens with room for
// only 5, which a phone's browser opening its connections at once can fill.
constexpr int kListenBacklog = 32;

}  // namespace

// The library's task queue of one Serve: each task (handing an accepted connection to the
// head reader) runs at once on the accepting thread. Behind it run the head thread and the
// request threads, which take the connections whose request has arrived whole in order from
// a queue as long as the connections that may be open at once (so the head thread never
// waits to hand one over). shutdown (the library's, once accepting has ended) lets the head
// reader finish the requests under way and the request threads answer every request handed
// over.
class HttpServer::Workers final : public httplib::TaskQueue {
 public:
  explicit Workers(HttpServer& server)
      : server_(server), reader_(*server.reader_), requests_(server.limits_.MaxConnections) {
    try {
      for (std::size_t i = 0; i < server.limits_.RequestThreads; ++i) {
        requestThreads_.emplace_back([this] {
          while (std::optional<Connection> c = requests_.Pop()) {
            server_.answer(std::move(*c));
          }
        });
      }
      headThread_ = std::thread([this] {
        const helpers::Error err = reader_.Run([this](Connection c) {
          if (!requests_.TryPush(std::move(c))) {
            reader_.Closed();  // not taken: closed as it goes
          }
        });
        if (err) {
          server_.readFailed(err);
        }
      });
    } catch (...) {
      shutdown();
      throw;
    }
  }
  // Also when the library drops the queue without shutting it down (an exception in its
  // accept loop): a thread still joinable would end the process.
  ~Workers() override { shutdown(); }

  void enqueue(std::function<void()> fn) override { fn(); }

  void shutdown() override {
    reader_.Stop();
    if (headThread_.joinable()) {
      headThread_.join();
    }
    requests_.Close();
    for (std::thread& t : requestThreads_) {
      if (t.joinable()) {
        t.join();
      }
    }
  }

 private:
  HttpServer& server_;
  HeadReader& reader_;
  helpers::BoundedQueue<Connection> requests_;
  std::vector<std::thread> requestThreads_;
  std::thread headThread_;
};

namespace {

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

// A connection whose request has arrived whole, as the library reads and writes it: reads
// take the request's bytes and then find the end of the input (the socket is never read
// here); writes go to the socket within the answer's deadline. The library's own leave to
// send the body is not passed on: the body is there already, and the head thread gave that
// leave when it was due.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(Connection& c, const Limits& limits)
      : fd_(c.Fd.Get()), responseTimeout_(limits.ResponseTimeout), request_(std::move(c.Request)) {}

  bool is_readable() const override { return pos_ < request_.size(); }
  bool is_writable() const override { return waitWritable() > 0; }

  ssize_t read(char* ptr, std::size_t size) override {
    const std::size_t n = std::min(size, request_.size() - pos_);
    std::memcpy(ptr, request_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, std::size_t size) override {
    if (written_ == 0 && std::string_view(ptr, size) == kContinue) {
      return static_cast<ssize_t>(size);
    }
    if (waitWritable() <= 0) {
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

 private:
  // Within the answer's deadline, from the first write: > 0 writable, 0 deadline passed,
  // < 0 error.
  int waitWritable() const {
    if (!writeStarted_) {
      writeStarted_ = true;
      writeDeadline_ = helpers::SaturatingAdd(Clock::now(), responseTimeout_);
    }
    const Clock::time_point deadline = writeDeadline_;
    for (;;) {
      const auto now = Clock::now();
      if (now >= deadline) {
        return 0;
      }
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
      pollfd p{fd_, POLLOUT, 0};
      const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(ms, 60'000)));
      if (r < 0 && errno == EINTR) {
        continue;
      }
      if (r != 0) {
        return r;
      }
    }
  }

  const int fd_;
  const std::chrono::milliseconds responseTimeout_;
  mutable bool writeStarted_ = false;
  mutable Clock::time_point writeDeadline_{};
  const std::string request_;
  // How much of the request the library has read.
  std::size_t pos_ = 0;
  std::size_t written_ = 0;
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

// The limits with at least one request thread and room for one connection.
Limits atLeastOne(Limits limits) {
  limits.RequestThreads = std::max<std::size_t>(limits.RequestThreads, 1);
  limits.MaxConnections = std::max<std::size_t>(limits.MaxConnections, 1);
  return limits;
}

}  // namespace

HttpServer::HttpServer(const Limits& limits) : limits_(atLeastOne(limits)) {
  new_task_queue = [this] { return new Workers(*this); };
  set_payload_max_length(limits_.MaxBodyBytes);
  set_socket_options([](socket_t sock) {
    const int one = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  });
}

void HttpServer::SetRouter(HandlerWithResponse router) {
  set_pre_routing_handler(std::move(router));
}

helpers::Error HttpServer::Serve(const std::string& host, int port,
                                 const std::function<void(int port)>& listening) {
  if (stopping_) {
    return {};
  }
  helpers::Result<std::unique_ptr<HeadReader>> reader = HeadReader::New(limits_);
  if (!reader) {
    return helpers::Errorf("serving: {}", reader.error());
  }
  {
    std::lock_guard lock(listenMutex_);
    reader_ = std::move(*reader);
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
  {
    std::lock_guard lock(listenMutex_);
    if (readError_) {
      return helpers::Errorf("serving: {}", readError_);
    }
  }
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
  // Also lets an accepted connection waiting for room go (closed), so the accepting ends.
  if (reader_) {
    reader_->Stop();
  }
}

void HttpServer::readFailed(const helpers::Error& err) {
  {
    std::lock_guard lock(listenMutex_);
    readError_ = err;
  }
  Shutdown();
}

bool HttpServer::process_and_close_socket(socket_t sock) {
  reader_->Add(platform::UniqueFd(sock));
  return true;
}

void HttpServer::answer(Connection c) {
  bool answered = false;
  try {
    ConnectionStream strm(c, limits_);
    bool closed = false;
    process_request(strm, true, closed, nullptr);
    answered = strm.Written() != 0;
  } catch (...) {
    // Nothing may leave a request thread; the connection is closed below.
  }
  if (answered) {
    lingerClose(c.Fd.Get());
  }
  c.Fd.Reset();
  reader_->Closed();
}

}  // namespace webserver
