#include "internal/home/home.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace home {

namespace {

// The copy hands the content over in blocks of this size.
constexpr std::size_t kBlock = 32 * 1024;

std::vector<std::string_view> splitPath(std::string_view p) {
  std::vector<std::string_view> parts;
  while (!p.empty()) {
    const auto slash = p.find('/');
    const std::string_view part = p.substr(0, slash);
    if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string_view::npos) {
      break;
    }
    p.remove_prefix(slash + 1);
  }
  return parts;
}

// The shortest path naming the same file by purely lexical processing: repeated slashes,
// "." elements and ".." after a name are removed; "" becomes ".".
std::string cleanPath(std::string_view p) {
  if (p.empty()) {
    return ".";
  }
  const bool rooted = p.front() == '/';
  std::vector<std::string_view> out;
  std::size_t fixed = 0;  // leading ".." elements of a relative path that cannot go
  for (std::string_view part : splitPath(p)) {
    if (part == "..") {
      if (out.size() > fixed) {
        out.pop_back();
      } else if (!rooted) {
        out.push_back(part);
        ++fixed;
      }
    } else {
      out.push_back(part);
    }
  }
  std::string s = rooted ? "/" : "";
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) {
      s.push_back('/');
    }
    s += out[i];
  }
  return s.empty() ? "." : s;
}

// The elements joined with slashes, cleaned; empty elements are skipped.
std::string joinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) {
    return name.empty() ? std::string() : cleanPath(name);
  }
  return cleanPath(std::string(dir) + "/" + std::string(name));
}

std::string_view baseName(std::string_view p) {
  const auto slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

// The text from the last "." of the last path element; empty when it has none.
std::string_view extension(std::string_view p) {
  for (std::size_t i = p.size(); i > 0 && p[i - 1] != '/'; --i) {
    if (p[i - 1] == '.') {
      return p.substr(i - 1);
    }
  }
  return {};
}

// Creates the directory with any missing parents; an existing directory is fine.
helpers::Error mkdirAll(const std::string& path, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? helpers::Error{} : helpers::PathError("mkdir", path, ENOTDIR);
  }
  std::size_t i = path.size();
  while (i > 0 && path[i - 1] == '/') {
    --i;
  }
  std::size_t j = i;
  while (j > 0 && path[j - 1] != '/') {
    --j;
  }
  if (j > 1) {
    if (helpers::Error err = mkdirAll(path.substr(0, j - 1), mode)) {
      return err;
    }
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    const int err = errno;
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      return {};
    }
    return helpers::PathError("mkdir", path, err);
  }
  return {};
}

// Writes to an open file, all of each block or an error naming the file.
class FileWriter final : public Writer {
 public:
  FileWriter(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  WriteResult Write(std::string_view block) override {
    std::size_t done = 0;
    while (done < block.size()) {
      const ssize_t n = ::write(fd_, block.data() + done, block.size() - done);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        return {done, helpers::PathError("write", path_, n < 0 ? errno : EIO)};
      }
      done += static_cast<std::size_t>(n);
    }
    return {done, {}};
  }

 private:
  int fd_;
  std::string path_;
};

// Hands the data to the writer block by block; a writer that takes less than a block
// without an error has made a short write.
helpers::Error copyTo(Writer& w, std::string_view data) {
  while (!data.empty()) {
    const std::string_view block = data.substr(0, kBlock);
    const WriteResult r = w.Write(block);
    if (r.err) {
      return r.err;
    }
    if (r.n != block.size()) {
      return helpers::Error::New("short write");
    }
    data.remove_prefix(block.size());
  }
  return {};
}

// Closes the written file; an interrupted close is not a failure (the descriptor is gone
// all the same).
helpers::Error closeFile(platform::UniqueFd& fd, const std::string& path) {
  if (const int err = fd.Close(); err != 0 && err != EINTR) {
    return helpers::PathError("close", path, err);
  }
  return {};
}

}  // namespace

std::string CrlfToLf(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

WriteResult Dos2Unix::Write(std::string_view block) {
  const WriteResult r = F.Write(CrlfToLf(block));
  if (r.err) {
    return {0, r.err};
  }
  return {block.size(), {}};
}

helpers::Error Home::Setup() {
  logger_.Info("Setting up files in", dir_);

  // The walk's entries: the root, every directory on a file's path and the files, each
  // as its path elements; comparing those element by element puts every directory before
  // its contents and orders the entries of one directory by name.
  struct Entry {
    std::vector<std::string_view> parts;
    const File* file = nullptr;  // none for a directory
  };
  std::vector<Entry> entries{Entry{}};
  for (const File& f : fs_) {
    const auto parts = splitPath(f.path);
    for (std::size_t n = 1; n < parts.size(); ++n) {
      entries.push_back(Entry{{parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(n)}});
    }
    if (!parts.empty()) {
      entries.push_back(Entry{parts, &f});
    }
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.parts < b.parts; });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const Entry& a, const Entry& b) {
                              return a.file == nullptr && b.file == nullptr && a.parts == b.parts;
                            }),
                entries.end());

  for (const Entry& e : entries) {
    std::string rel = ".";
    for (std::string_view part : e.parts) {
      rel = rel == "." ? std::string(part) : rel + "/" + std::string(part);
    }
    const std::string target = joinPath(dir_, rel);
    if (e.file == nullptr) {
      if (helpers::Error err = mkdirAll(target, 0755)) {
        return err;
      }
      continue;
    }
    if (helpers::Error err = writeFile(*e.file, target)) {
      return err;
    }
    logger_.Trace("Created", baseName(rel), "->", target);
  }
  return {};
}

helpers::Error Home::writeFile(const File& file, const std::string& target) {
  platform::UniqueFd fd = platform::OpenFile(target, O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (!fd) {
    const helpers::Error cause = helpers::PathError("open", target, errno);
    return helpers::MakeError(
        fmt::format("opening {}:{} (CHECK THE EXISTING FILE IS NOT READ-ONLY)", target, cause),
        {cause});
  }
  FileWriter out(fd.Get(), target);
  helpers::Error err;
  if (extension(target) == ".sh") {
    Dos2Unix conv(out);
    err = copyTo(conv, file.data);
    if (!err && ::fchmod(fd.Get(), 0555) != 0) {
      err = helpers::PathError("chmod", target, errno);
    }
  } else if (helpers::Error cause = copyTo(out, file.data)) {
    err = helpers::MakeError(fmt::format("writing {}:{}", target, cause), {cause});
  }
  return helpers::Join({err, closeFile(fd, target)});
}

std::string_view String(ConvertStep step) {
  static constexpr std::array<std::string_view, 4> kTexts = {"Done", "Reading", "Creating",
                                                             "Writing"};
  return helpers::TableText(kTexts, step, "ConvertStep(?)");
}

ConvertResult ConvertFile(const std::string& path) {
  std::string content;
  {
    const platform::UniqueFd fd = platform::OpenFile(path, O_RDONLY);
    if (!fd) {
      return {ConvertStep::Reading, helpers::PathError("open", path, errno)};
    }
    std::array<char, 8192> buf;
    while (true) {
      const ssize_t n = ::read(fd.Get(), buf.data(), buf.size());
      if (n > 0) {
        content.append(buf.data(), static_cast<std::size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        return {ConvertStep::Reading, helpers::PathError("read", path, errno)};
      }
    }
  }

  const std::string converted = CrlfToLf(content);

  platform::UniqueFd fd = platform::OpenFile(path, O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (!fd) {
    return {ConvertStep::Creating, helpers::PathError("open", path, errno)};
  }
  FileWriter out(fd.Get(), path);
  const WriteResult r = out.Write(converted);
  fd.Reset();  // the outcome is known; the mode reports no close error
  if (r.err) {
    return {ConvertStep::Writing, r.err};
  }
  return {};
}

PlainPrinter::PlainPrinter()
    : PlainPrinter(
          [](std::string_view line) {
            while (!line.empty()) {
              const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
              if (n < 0 && errno == EINTR) {
                continue;
              }
              if (n <= 0) {
                return;
              }
              line.remove_prefix(static_cast<std::size_t>(n));
            }
          },
          platform::DefaultClock()) {
}

PlainPrinter::PlainPrinter(Sink sink, const platform::Clock& clock)
    : sink_(std::move(sink)), clock_(clock) {
}

void PlainPrinter::write(std::string_view msg) {
  std::string line = helpers::FormatLocal(clock_.Now(), "2006/01/02 15:04:05");
  line.push_back(' ');
  line += msg;
  line.push_back('\n');
  sink_(line);
}

ConvertResult RunConversion(std::string_view arg, PlainPrinter& out) {
  const std::string path = arg == "sup" ? "./support/startupgrade.sh" : std::string(arg);
  const ConvertResult r = ConvertFile(path);
  switch (r.Step) {
    case ConvertStep::Done:
      out.Print("File cleaned ok:", path);
      break;
    case ConvertStep::Reading:
      out.Print("An error occurred reading file:", path, "\nERROR:", r.Err);
      break;
    case ConvertStep::Creating:
      out.Print("An error occurred creating file:", path, "\nERROR:", r.Err);
      break;
    case ConvertStep::Writing:
      out.Print("An error occurred writing file:", path, "\nERROR:", r.Err);
      break;
  }
  return r;
}

}  // namespace home
