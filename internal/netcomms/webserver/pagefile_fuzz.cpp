// Fuzz target for the page-file lookup: whatever the request path, the file opened is a
// regular file of the web folder. The folder is built once in a temporary directory, beside
// files outside it, with links inside that lead out (to such a file, to its parent, to /etc);
// the descriptor OpenPageFile returns is checked by device and inode against the files found
// by walking the folder without following links.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "internal/netcomms/webserver/fileServer.hpp"

namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path root;
  std::string web;
  std::set<std::pair<dev_t, ino_t>> files;  // the regular files under web
};

void writeFile(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

Folder makeFolder() {
  std::string tmpl = (fs::temp_directory_path() / "pagefile_fuzz.XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    std::abort();
  }
  Folder f;
  f.root = tmpl;
  const fs::path web = f.root / "web";
  f.web = web.string();
  writeFile(f.root / "secret.txt", "outside");
  writeFile(f.root / "index.html", "outside");  // what the folder above would answer with
  writeFile(web / "index.html", "<h1>set-up</h1>");
  writeFile(web / "sub" / "index.html", "sub index");
  writeFile(web / "sub" / "page.html", "sub page");
  writeFile(web / "sub" / "deeper" / "x.txt", "x");
  writeFile(web / "resources" / "setup.css", "body{}");
  fs::create_directories(web / "noindex");
  fs::create_symlink("../secret.txt", web / "link.txt");
  fs::create_directory_symlink("..", web / "up");
  fs::create_directory_symlink("/etc", web / "sub" / "etc");
  ::mkfifo((web / "fifo").c_str(), 0600);
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(web)) {
    struct stat st {};
    if (::lstat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      f.files.emplace(st.st_dev, st.st_ino);
    }
  }
  return f;
}

// Made on the first input and removed at exit (kept alive until then).
const Folder& folder() {
  static const Folder* const f = [] {
    const Folder* made = new Folder(makeFolder());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(folder().root, ec);
    });
    return made;
  }();
  return *f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Folder& f = folder();
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const webserver::PageFile page = webserver::OpenPageFile(f.web, path);
  if (page.What != webserver::PageFile::Kind::File) {
    if (page.Fd) {
      std::abort();  // a descriptor left open with no file to serve
    }
    return 0;
  }
  struct stat st {};
  if (::fstat(page.Fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      f.files.count({st.st_dev, st.st_ino}) == 0 || page.Size != st.st_size) {
    std::abort();  // a file that is not one of the folder's
  }
  return 0;
}
