// The page files of the set-up server: a request path answered with a file of the web
// folder, never with anything outside it.
//
// Every path element is opened below the folder without following symbolic links, so
// neither ".." nor a link leads out of it (a link inside the folder is answered as missing);
// a path with a ".." element, or with a control byte (NUL included: the kernel would read the
// name only up to it) anywhere, is refused with 400. A folder is answered with its
// "index.html" (never a listing), a folder named without its trailing "/" with a redirect
// to it, a missing file or anything that is not a regular file with 404. The file is sent
// from its open descriptor as the client takes it, so a large file costs no memory.
//
// Stateless; safe on any number of request threads at once.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "internal/platform/uniqueFd.hpp"

namespace httplib {
struct Response;
}

namespace webserver {

// Where a request path leads inside the web folder.
struct PageFile {
  enum class Kind {
    File,      // Fd is the open regular file, Size its size, Name its name
    Folder,    // a folder named without its trailing "/": Name is its name
    NotFound,  // missing, a link, a folder without "index.html", not a regular file
    BadPath,   // a ".." element or a control byte
  };
  Kind What = Kind::NotFound;
  platform::UniqueFd Fd;
  off_t Size = 0;
  std::string Name;
};

// Opens the file at relPath (the request path below the folder, without its leading "/",
// still to be split at "/") inside webDir, by the rules above.
PageFile OpenPageFile(const std::string& webDir, std::string_view relPath);

// Answers with the file OpenPageFile opens: 200 with the file, 301 to the folder, 404, 400.
void ServeFile(const std::string& webDir, std::string_view relPath, httplib::Response& res);

// 404 with the text "404 page not found\n".
void NotFound(httplib::Response& res);

// The Content-Type of a file by the extension of its name; "application/octet-stream" for
// one not listed.
std::string_view ContentType(std::string_view name);

}  // namespace webserver
