/*
 * Test helpers: a temporary folder removed on destruction, environment guards that put the old
 * state back, a forked runner that returns a text report through a pipe, a file-size limit, and
 * the GoogleTest printer for helpers::Error. Each guard and folder undoes its change in its
 * destructor.
 */
#include "internal/testsupport/testsupport.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "internal/platform/deviceRoot.hpp"

namespace helpers {
// Declared in namespace helpers so GoogleTest finds it by argument-dependent lookup when it prints
// an Error.
void PrintTo(const Error& err, std::ostream* os) {
  *os << (err ? "\"" + err.Message() + "\"" : std::string("<no error>"));
}
}  // namespace helpers

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix) {
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / (std::string(prefix) + ".XXXXXX")).string();
  // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is passed as writable
  // data; on failure path_ stays empty and the destructor does nothing.
  if (ec || ::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
    return;
  }
  path_ = std::move(pattern);
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // Folders a test made read-only are opened up first so that they can be emptied.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Permissions are added before the iterator steps into the folder, so a folder without read or
    // search rights can still be descended; links are skipped so nothing outside the folder is
    // changed.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  // The top folder is not an entry of the iteration, so it is opened up separately before
  // everything is removed; errors are ignored so the destructor never throws.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view name) const {
  return (fs::path(path_) / name).string();
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

EnvGuard::EnvGuard(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // The old value is copied at once, since the pointer getenv returns may not stay valid after the
  // setenv below.
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

EnvGuard::~EnvGuard() {
  if (saved_) {
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

std::string RunInChild(const std::function<std::string()>& fn, std::chrono::seconds timeLimit) {
  int fds[2];
  if (::pipe(fds) != 0) {
    return "pipe failed";
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return "fork failed";
  }
  if (child == 0) {
    ::close(fds[0]);
    if (timeLimit > std::chrono::seconds::zero()) {
      std::signal(SIGALRM, SIG_DFL);
      ::alarm(static_cast<unsigned>(timeLimit.count()));
    }
    const std::string report = fn();
    const bool written =
        ::write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    // _Exit ends the child without running exit handlers or static destructors inherited from the
    // test process; a short write gives status 1 and so the not-cleanly note.
    std::_Exit(written ? 0 : 1);
  }
  ::close(fds[1]);
  std::string report;
  char buf[512];
  // The parent's write end was closed above, so read returns 0 once the child exits and its end of
  // the pipe closes.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
    report.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child) {
    report += " (the child did not end cleanly)";
  } else if (timeLimit > std::chrono::seconds::zero() && WIFSIGNALED(status) &&
             WTERMSIG(status) == SIGALRM) {
    // For example a five-second limit and a child ended by SIGALRM gives " (the child was stopped
    // after 5 s)".
    report += " (the child was stopped after " + std::to_string(timeLimit.count()) + " s)";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    report += " (the child did not end cleanly)";
  }
  return report;
}

void LimitFileSize(unsigned long bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit lim{};
  ::getrlimit(RLIMIT_FSIZE, &lim);
  // An unprivileged process cannot raise the soft limit above the hard one, so the request is
  // capped at rlim_max.
  lim.rlim_cur = std::min<rlim_t>(bytes, lim.rlim_max);
  ::setrlimit(RLIMIT_FSIZE, &lim);
}

DeviceRootGuard::DeviceRootGuard(std::optional<std::string> root)
    : env_(platform::kDeviceRootVariable, std::move(root)) {
}

}  // namespace testsupport
