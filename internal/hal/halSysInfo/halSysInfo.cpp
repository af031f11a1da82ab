/*
 * Answers board and software identity questions: the board revision and the boot-loader version
 * come from tools run through the injected runner with a five-second limit, and the
 * root-file-system version from the versions file. The kernel release comes from a replaceable
 * function. Tool output is trimmed and filtered before use, and failures are reported through the
 * shared logger.
 */
#include "internal/hal/halSysInfo/halSysInfo.hpp"

#include <sys/utsname.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <string_view>
#include <utility>

#include "internal/platform/fileRead.hpp"
#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/strings.hpp"

namespace halSysInfo {

const helpers::Error ErrRead = helpers::Error::New("<Read Error>");
const helpers::Error ErrDecode = helpers::Error::New("<Decode Error>");

namespace {

// The tools answer at once; one that hangs must not hold up its caller for long.
constexpr std::chrono::milliseconds kCommandTimeout{5000};

constexpr std::string_view kUbootPrefix = "uboot-version=";
constexpr std::string_view kRootfsKey = "rootfs";

}  // namespace

helpers::Result<std::string> UnameRelease() {
  utsname u{};
  if (::uname(&u) != 0) {
    return helpers::Fail(helpers::Error::New("uname: " + helpers::ErrnoText(errno)));
  }
  return std::string(u.release);
}

// A null kernelRelease falls back to UnameRelease, so kernelRelease_ can always be called in
// RootfsVersion.
SysInfo::SysInfo(dbg::Logger& logger, platform::CommandRunner& runner, std::string swVersionsPath,
                 KernelReleaseFunc kernelRelease)
    : logger_(logger),
      runner_(runner),
      swVersionsPath_(std::move(swVersionsPath)),
      kernelRelease_(kernelRelease ? std::move(kernelRelease) : KernelReleaseFunc(UnameRelease)) {
}

helpers::Result<int> SysInfo::HardwareBoardRevision() const {
  const platform::CommandResult res = runner_.Run({{"hv-hwid"}, kCommandTimeout});
  if (res.err) {
    logger_.Error("Could not read hardware revision:", res.err);
    return helpers::Fail(ErrRead);
  }
  const std::string text(helpers::TrimSpace(res.output));
  // Whitespace is trimmed before parsing, so " 15 \n" parses as 15.
  const auto rev = helpers::Atoi(text);
  if (!rev) {
    logger_.Error("Error decoding hardware revision (" + text + "):", rev.error());
    return helpers::Fail(ErrDecode);
  }
  // The text parsed but lies out of range, as 16 or -1 do; there is no parser cause, so the log
  // line ends at the colon.
  if (*rev < 0 || *rev > 15) {
    logger_.Error("Error decoding hardware revision (" + text + "):");
    return helpers::Fail(ErrDecode);
  }
  return static_cast<int>(*rev);
}

std::string SysInfo::BootloaderVersion() const {
  const platform::CommandResult res =
      runner_.Run({{"fw_printenv", "uboot-version"}, kCommandTimeout});
  if (res.err) {
    logger_.Error("Could not read uboot-version:", res.err);
    return "n/a";
  }
  std::string_view out = res.output;
  if (out.starts_with(kUbootPrefix)) {
    out.remove_prefix(kUbootPrefix.size());
  }
  std::string printable;
  // Keeps printable ASCII only; control bytes, CR, tab, DEL and every byte above 126 are dropped.
  for (const char c : out) {
    if (c >= 32 && c <= 126) {
      printable.push_back(c);
    }
  }
  // Spaces survive the filter and are trimmed here; if nothing is left, the result is "-".
  std::string version(helpers::TrimSpace(printable));
  return version.empty() ? "-" : version;
}

std::string SysInfo::RootfsVersion() const {
  std::string kernel;
  if (const auto release = kernelRelease_(); release) {
    std::string_view r = *release;
    // Without a '+', find gives npos and the whole release is kept; "6.1.0 +dirty+x" is cut and
    // then trimmed to "6.1.0".
    r = r.substr(0, r.find('+'));
    kernel = std::string(helpers::TrimSpace(r));
  } else {
    logger_.Error("Could not read kernel version:", release.error());
    kernel = "---";
  }

  // A missing versions file leaves the placeholder; so does one that is no regular file (a
  // link to one is followed) or is too large, which is logged. It is never waited on.
  std::string rootfs = "--";
  platform::FileReadFacts facts;
  auto content = platform::ReadSettingsFile(swVersionsPath_, &facts);
  // Only a missing file goes unlogged; any failure still leaves "--", because the content read is
  // empty.
  if (!content && facts.openErrno != ENOENT) {
    logger_.Error("Could not read rootfs version:", content.error());
  }
  std::istringstream in(content.value_or(""));
  std::string line;
  // Each line containing the key overwrites rootfs, so the last such line wins; the key may sit
  // inside a word, so "hv-rootfs-image 7.0" gives "-image".
  while (std::getline(in, line)) {
    const std::string_view t = helpers::TrimSpace(line);
    const std::size_t at = t.find(kRootfsKey);
    if (at == std::string_view::npos) {
      continue;
    }
    const std::string_view rest = helpers::TrimSpace(t.substr(at + kRootfsKey.size()));
    // Takes the first space-separated word after the key; a line holding only the key gives an
    // empty version.
    rootfs = std::string(helpers::TrimSpace(helpers::Split(rest, " ").front()));
  }
  return rootfs + "/" + kernel;
}

}  // namespace halSysInfo
