// The page files of the set-up server: a request path answered with a file of the web
// folder, never with anything outside it.
//
// Every path element is opened below the folder without following symbolic links, so
// neither ".." nor a link leads out of it (a link inside the folder is answered as missing);
// a path with a ".." element is refused with 400. A folder is answered with its
// "index.html" (never a listing), a folder named without its trailing "/" with a redirect
// to it, a missing file or anything that is not a regular file with 404. The file is sent
// from its open descriptor as the client takes it, so a large file costs no memory.
//
// Stateless; safe on any number of request threads at once.
#pragma once

#include <string>
#include <string_view>

namespace httplib {
struct Response;
}

namespace webserver {

// Answers with the file at relPath (the request path below the folder, without its leading
// "/", still to be split at "/") inside webDir.
void ServeFile(const std::string& webDir, std::string_view relPath, httplib::Response& res);

// 404 with the text "404 page not found\n".
void NotFound(httplib::Response& res);

// The Content-Type of a file by the extension of its name; "application/octet-stream" for
// one not listed.
std::string_view ContentType(std::string_view name);

}  // namespace webserver
