#include "internal/systemState/systemState.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

#include "internal/platform/fileRead.hpp"
#include "internal/platform/fileWrite.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/osError.hpp"

namespace systemState {

SystemState::SystemState(std::string path) : path_(std::move(path)) {
}

helpers::Error SystemState::SetScreenNumber(int screen) const {
  // A new file renamed over the marker: whatever stands at its name (a FIFO nobody reads, a
  // link) is replaced, never opened, so the caller's loop never waits on it.
  return helpers::Wrap(platform::ReplaceFile(path_, std::to_string(screen), 0644),
                       "error setting screen number");
}

helpers::Result<int> SystemState::GetScreenNumber() const {
  // Only a regular file (a link to one is followed), bounded: a FIFO or a device in its
  // place is refused unopened, so the start never waits on it.
  auto content = platform::ReadSettingsFile(path_);
  if (!content) {
    return helpers::Fail(helpers::Wrap(content.error(), "error reading file"));
  }
  auto number = helpers::Atoi(*content);
  if (!number) {
    return helpers::Fail(helpers::Wrap(number.error(), "error getting screen number"));
  }
  if (*number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max()) {
    return helpers::Fail(
        helpers::Errorf("error getting screen number: {} is out of range", *number));
  }
  return static_cast<int>(*number);
}

helpers::Error SystemState::SetCleanExit() const {
  if (::unlink(path_.c_str()) == 0) {
    return {};
  }
  int err = errno;
  // Like Go's os.Remove: a directory in its place is removed too when empty; the error of
  // the directory removal is reported unless the path was not a directory at all.
  if (::rmdir(path_.c_str()) == 0) {
    return {};
  }
  if (errno != ENOTDIR) {
    err = errno;
  }
  return helpers::Wrap(helpers::PathError("remove", path_, err), "error removing lumbra info file");
}

bool SystemState::DidExitCleanly() const {
  struct stat st;
  return ::stat(path_.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace systemState
