#include "internal/common/fileHelpers.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "vorrel/helpers/osError.hpp"

namespace common {

namespace {

// The status of what the path names; false when it cannot be had. A path holding a NUL
// byte names nothing (stat would look at the part before the byte).
bool status(const std::string& path, struct stat& st) {
  return !helpers::HoldsNul(path) && ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// A failed status query other than absence (a permission error on the way) also reads as
// "does not exist": callers only rely on the present and absent cases.
bool FileExists(const std::string& path) {
  struct stat st {};
  return status(path, st) && !S_ISDIR(st.st_mode);
}

bool DirExists(const std::string& path) {
  struct stat st {};
  return status(path, st) && S_ISDIR(st.st_mode);
}

void DiskUsage::Init(const std::string& path) {
  *this = DiskUsage{};
  struct statvfs fs {};
  if (helpers::HoldsNul(path) || ::statvfs(path.c_str(), &fs) != 0) {
    return;
  }
  // statvfs counts blocks in units of the fragment size.
  const std::uint64_t blockSize = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  Total = static_cast<std::uint64_t>(fs.f_blocks) * blockSize;
  Free = static_cast<std::uint64_t>(fs.f_bfree) * blockSize;
  Available = static_cast<std::uint64_t>(fs.f_bavail) * blockSize;
  Used = Total - Free;
}

}  // namespace common
