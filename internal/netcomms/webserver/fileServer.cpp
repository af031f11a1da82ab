/*
 * Maps a request path to a file inside the web folder and answers with it. OpenPageFile splits the
 * path at "/", refuses ".." and control bytes, then walks down from an open descriptor of the
 * folder one element at a time, never following a link, and fstats where it ends. ServeFile turns
 * the resulting PageFile verdict into a response. A regular file is streamed by sendFile through a
 * content provider, a folder named without "/" gets a relative redirect built by escapeSegment,
 * and the rest get 404 or 400.
 */
#include "internal/netcomms/webserver/fileServer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include <httplib.h>

#include "internal/netcomms/webserver/router.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/strings.hpp"

namespace webserver {

namespace {

// Cap on each read in the content provider: whatever length the library asks for, one call's
// buffer and read never exceed 16 KiB.
constexpr std::size_t kChunk = 16 * 1024;

struct TypeOf {
  std::string_view ext;
  std::string_view type;
};

// ContentType searches this table linearly with the extension lowercased, so all entries are kept
// lowercase; "INDEX.HTML" matches "html".
constexpr std::array<TypeOf, 15> kTypes = {{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"json", "application/json"},
    {"txt", "text/plain; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"ico", "image/x-icon"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"woff2", "font/woff2"},
}};

void badPath(httplib::Response& res) {
  res.status = 400;
  res.set_content("invalid URL path\n", "text/plain; charset=utf-8");
  res.set_header("X-Content-Type-Options", "nosniff");
}

// A path element as it may stand in a relative Location: everything but unreserved
// characters percent-escaped.
std::string escapeSegment(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(c);
    } else {
      out.push_back('%');
      // High nibble, then low: "/" (0x2F) becomes "%2F", a space "%20". The unsigned cast keeps
      // bytes above 0x7F in range, so 0xE9 gives "%E9".
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xf]);
    }
  }
  return out;
}

// Opens name inside the folder dir without following a link. A name the kernel would read
// only in part (an embedded NUL) is refused with EINVAL.
int openBelow(int dir, const std::string& name, int flags) {
  // openat reads a C string, so "a\0b" would otherwise open "a".
  if (name.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  do {
    // O_NOFOLLOW fails on a link in the final component. Each element is opened on its own, so a
    // link anywhere in the path fails. O_RDONLY is added because callers pass only O_DIRECTORY or
    // O_NONBLOCK.
    fd = ::openat(dir, name.c_str(), flags | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A PageFile with only What set: no descriptor, Size 0, empty Name.
PageFile verdict(PageFile::Kind what) {
  PageFile f;
  f.What = what;
  return f;
}

// Sends the open regular file of the given size.
void sendFile(platform::UniqueFd fd, off_t size, std::string_view name, httplib::Response& res) {
  const std::string type(ContentType(name));
  res.status = 200;
  // An empty file gets an empty body with its type and no content provider.
  if (size <= 0) {
    res.set_content("", type);
    return;
  }
  // The descriptor moves into a shared_ptr so both lambdas can capture it by copy. The releaser
  // closes it once the library is done with the response.
  auto file = std::make_shared<platform::UniqueFd>(std::move(fd));
  res.set_content_provider(
      static_cast<std::size_t>(size), type,
      [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::vector<char> buf(std::min(length, kChunk));
        ssize_t n;
        do {
          // pread at the library's offset uses no shared file position, so each call reads exactly
          // the range asked for.
          n = ::pread(file->Get(), buf.data(), buf.size(), static_cast<off_t>(offset));
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
          return false;  // the file shrank or cannot be read: the connection is dropped
        }
        return sink.write(buf.data(), static_cast<std::size_t>(n));
      },
      [file](bool) { file->Reset(); });
}

}  // namespace

std::string_view ContentType(std::string_view name) {
  // The last dot decides: "app.min.js" gives "js". A name without a dot, such as "Makefile", gets
  // "application/octet-stream".
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string ext = helpers::ToLower(name.substr(dot + 1));
    for (const TypeOf& t : kTypes) {
      if (t.ext == ext) {
        return t.type;
      }
    }
  }
  return "application/octet-stream";
}

void NotFound(httplib::Response& res) {
  res.status = 404;
  res.set_content("404 page not found\n", "text/plain; charset=utf-8");
  res.set_header("X-Content-Type-Options", "nosniff");
}

PageFile OpenPageFile(const std::string& webDir, std::string_view relPath) {
  using Kind = PageFile::Kind;
  if (HasControlByte(relPath)) {
    return verdict(Kind::BadPath);
  }
  std::vector<std::string> elems;
  // Empty and "." elements are skipped: "a//b/./c" gives a, b, c, and "" gives none.
  for (std::string_view rest = relPath; !rest.empty();) {
    const std::size_t slash = rest.find('/');
    const std::string_view elem = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (elem == "..") {
      return verdict(Kind::BadPath);
    }
    if (!elem.empty() && elem != ".") {
      elems.emplace_back(elem);
    }
  }
  // The root ("" ) or a trailing slash names a folder. "docs/" must then be one, while "docs" may
  // be a file or get a redirect.
  const bool folderNamed = elems.empty() || relPath.ends_with('/');

  if (webDir.find('\0') != std::string::npos) {
    return verdict(Kind::NotFound);
  }
  // Only the web folder itself is opened without O_NOFOLLOW. Every element below it goes through
  // openBelow.
  platform::UniqueFd cur(::open(webDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!cur) {
    return verdict(Kind::NotFound);
  }
  // All but the last element must be folders. The last is opened without O_DIRECTORY, so it may be
  // a file.
  for (std::size_t i = 0; i + 1 < elems.size(); ++i) {
    platform::UniqueFd next(openBelow(cur.Get(), elems[i], O_DIRECTORY));
    if (!next) {
      return verdict(Kind::NotFound);
    }
    cur = std::move(next);
  }
  // O_NONBLOCK: opening a FIFO placed in the folder must not wait for a writer.
  if (!elems.empty()) {
    platform::UniqueFd last(openBelow(cur.Get(), elems.back(), O_NONBLOCK));
    if (!last) {
      return verdict(Kind::NotFound);
    }
    cur = std::move(last);
  }
  struct stat st {};
  if (::fstat(cur.Get(), &st) != 0) {
    return verdict(Kind::NotFound);
  }
  PageFile f;
  f.Name = elems.empty() ? std::string{} : elems.back();
  if (S_ISDIR(st.st_mode)) {
    // For "a/docs" this yields Folder with Name "docs". ServeFile then redirects to "docs/", which
    // the client resolves to "a/docs/".
    if (!folderNamed) {
      f.What = Kind::Folder;
      return f;
    }
    // st is overwritten with index.html's status, so the S_ISREG check below applies to it. A link
    // named index.html fails to open, giving 404.
    platform::UniqueFd index(openBelow(cur.Get(), "index.html", O_NONBLOCK));
    if (!index || ::fstat(index.Get(), &st) != 0) {
      return verdict(Kind::NotFound);
    }
    cur = std::move(index);
    f.Name = "index.html";
  } else if (folderNamed) {
    return verdict(Kind::NotFound);  // a file named as if it were a folder
  }
  if (!S_ISREG(st.st_mode)) {
    return verdict(Kind::NotFound);
  }
  f.What = Kind::File;
  f.Fd = std::move(cur);
  f.Size = st.st_size;
  return f;
}

void ServeFile(const std::string& webDir, std::string_view relPath, httplib::Response& res) {
  PageFile f = OpenPageFile(webDir, relPath);
  switch (f.What) {
    case PageFile::Kind::File:
      sendFile(std::move(f.Fd), f.Size, f.Name, res);
      break;
    case PageFile::Kind::Folder:
      res.set_redirect(escapeSegment(f.Name) + "/", 301);
      break;
    case PageFile::Kind::NotFound:
      NotFound(res);
      break;
    case PageFile::Kind::BadPath:
      badPath(res);
      break;
  }
}

}  // namespace webserver
