// What the unit tests of every package share: a temporary folder removed with its contents,
// guards that set an environment variable (the device root among them) and put the old value
// back, and the text GoogleTest shows for an error value.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "vorrel/helpers/errors.hpp"

namespace helpers {
// Failures show the error's text in double quotes, or <no error>.
void PrintTo(const Error& err, std::ostream* os);
}  // namespace helpers

namespace testsupport {

// A new private folder under the system's temporary folder, removed with everything in it
// when the object goes. An empty path when it could not be made (the test then fails on its
// first file operation; the constructor records a GoogleTest failure too).
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "kestle");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Path() joined with a relative name.
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

// The names of the entries in a folder, sorted; none when it cannot be read.
std::vector<std::string> NamesIn(const std::string& dir);

// Sets (or, with no value, unsets) one environment variable for the guard's lifetime and puts
// the previous state back afterwards. Tests that use it must not run threads that read the
// environment meanwhile.
class EnvGuard {
 public:
  EnvGuard(std::string name, std::optional<std::string> value);
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Runs fn in a forked child and returns the text it gave back: by convention the empty text
// when all went as expected, else what went wrong. The text comes back through a pipe, which
// no limit set in the child (such as a file-size limit) stops; a child that does not end
// cleanly adds " (the child did not end cleanly)". For what must not happen in the test's
// own process: a file-size limit, a database connection that must not cross a fork; or what
// might wait without end: with a time limit the child is stopped (SIGALRM) when it runs
// longer, and the text says so, " (the child was stopped after <n> s)". The limit is no
// measure of speed, only a bound on a wait that should never happen.
std::string RunInChild(const std::function<std::string()>& fn,
                       std::chrono::seconds timeLimit = std::chrono::seconds::zero());

// In the calling process (normally a RunInChild child): no file can grow beyond `bytes`; a
// write that would is refused with EFBIG ("file too large") instead of raising SIGXFSZ.
// Called again with a larger size (RLIM_INFINITY: as large as allowed) it lifts the limit.
void LimitFileSize(unsigned long bytes);

// The device root (KESTLE_DEVICE_ROOT) set to a folder, or unset, while the guard lives.
class DeviceRootGuard {
 public:
  explicit DeviceRootGuard(std::optional<std::string> root);

 private:
  EnvGuard env_;
};

}  // namespace testsupport
