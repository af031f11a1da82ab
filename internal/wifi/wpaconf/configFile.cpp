#include "internal/wifi/wpaconf/configFile.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "internal/home/home.hpp"
#include "internal/platform/fileWrite.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/osError.hpp"

namespace wpaconf {

const helpers::Error ErrFileTooLarge =
    helpers::Error::New(fmt::format("larger than {} bytes", kMaxImportedStationFileSize));

namespace {

// Hands what it is given to an open file, all of it or an error naming the file.
class FdWriter final : public home::Writer {
 public:
  FdWriter(int fd, const std::string& path) : fd_(fd), path_(path) {}

  home::WriteResult Write(std::string_view block) override {
    if (helpers::Error err = platform::WriteAll(fd_, path_, block)) {
      return {0, err};
    }
    return {block.size(), {}};
  }

 private:
  int fd_;
  const std::string& path_;
};

}  // namespace

helpers::Error WriteConfigFile(const std::string& path, std::string_view text) {
  // The folder may come from the configuration file; the name goes to mkostemp and rename.
  if (helpers::Error err = helpers::RefuseNul("open", path)) {
    return err;
  }
  const std::filesystem::path target(path);
  const std::filesystem::path dir =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  const std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  std::string tmp = pattern;
  // mkostemp creates with O_EXCL: an entry already at the name, a link included, fails the
  // attempt rather than being opened.
  const int raw = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (raw < 0) {
    return helpers::PathError("open", pattern, errno);
  }
  platform::UniqueFd fd(raw);
  auto fail = [&](const helpers::Error& err) {
    fd.Reset();
    ::unlink(tmp.c_str());
    return err;
  };
  if (::fchmod(fd.Get(), 0600) != 0) {
    return fail(helpers::PathError("chmod", tmp, errno));
  }
  // The whole text is one block, so no CR LF pair is split between two.
  FdWriter file(fd.Get(), tmp);
  home::Dos2Unix conv(file);
  if (const home::WriteResult r = conv.Write(text); r.err) {
    return fail(r.err);
  }
  if (::fsync(fd.Get()) != 0) {
    return fail(helpers::PathError("sync", tmp, errno));
  }
  if (const int err = fd.Close(); err != 0 && err != EINTR) {
    return fail(helpers::PathError("close", tmp, err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    return fail(helpers::Errorf("rename {} {}: {}", tmp, path, helpers::ErrnoText(errno)));
  }
  // The rename itself made durable, where the file system syncs folders; the data already is.
  if (const platform::UniqueFd dirFd = platform::OpenFile(dir.string(), O_RDONLY | O_DIRECTORY);
      dirFd) {
    ::fsync(dirFd.Get());
  }
  return {};
}

helpers::Result<std::string> ReadStationFile(const std::string& path) {
  auto text = platform::ReadRegularFile(path, kMaxImportedStationFileSize);
  if (!text && helpers::Is(text.error(), platform::ErrTooLarge)) {
    return helpers::Fail(helpers::Wrapf(ErrFileTooLarge, "read {}", path));
  }
  return text;
}

}  // namespace wpaconf
