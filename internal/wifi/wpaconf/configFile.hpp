// Writing a Wi-Fi configuration file and reading a station file handed in on a USB stick.
//
// The files hold passphrases: they are written readable by the owner only and replaced
// whole, so a reader (wpa_supplicant) sees either the old or the new file, never a part.
//
// Stateless; safe from any thread. Two writers of the same path at once each leave a whole
// file (the last rename wins); callers that care serialise their writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/platform/fileRead.hpp"
#include "vorrel/helpers/errors.hpp"

namespace wpaconf {

// The largest station file the unit reads back (and so writes).
inline constexpr std::size_t kMaxStationFileSize = 64 * 1024;

// The largest station file taken from a USB stick: less than the unit reads back, by room
// for what saving credentials adds to a file the check takes. The header (79 bytes), an
// empty line before each block (at most one per 20 bytes: "network={", "ssid=00", "}"), a
// record written in the program's layout (at most 44 bytes more for each of the first ten
// blocks), the new network's block (at most 175 bytes, its priority up to ten digits) and a
// line end at the end: under 3,800 bytes for a file of this size, so that two saves fit.
inline constexpr std::size_t kMaxImportedStationFileSize = 60 * 1024;

// The stick's station file's refusals. A link and what is not a regular file are the
// platform's own errors; a file past the limit is refused with this package's error, whose
// text names it.
inline const helpers::Error& ErrSymbolicLink = platform::ErrSymbolicLink;  // "is a symbolic link"
inline const helpers::Error& ErrNotRegular = platform::ErrNotRegular;      // "not a regular file"
extern const helpers::Error ErrFileTooLarge;  // "larger than 61440 bytes"

// Replaces the file at path with text, every CR LF pair turned into LF. The text goes to a
// new temporary file in the same folder (created exclusively, so a link at that name is
// never followed), mode 0600 whatever the umask, is flushed to the medium, closed and
// renamed over path; the rename replaces whatever entry path names (a symbolic link
// included) instead of writing through it. On failure path is untouched and the temporary
// file removed. Errors name the step and the file:
//   open "<path>": holds a NUL byte        (helpers::ErrNulByte; nothing written)
//   open|chmod|write|sync|close <temporary path>: <cause>
//   rename <temporary path> <path>: <cause>
helpers::Error WriteConfigFile(const std::string& path, std::string_view text);

// The whole content of a station file on a USB stick at path, read before anything else is
// done with it (platform::ReadRegularFile). The last element of the path must not be a
// symbolic link, the file must be a regular file of at most kMaxImportedStationFileSize
// bytes (a FIFO or device is never opened):
//   open <path>: is a symbolic link                 (ErrSymbolicLink)
//   read <path>: not a regular file                 (ErrNotRegular)
//   read <path>: larger than 61440 bytes            (ErrFileTooLarge)
//   open "<path>": holds a NUL byte                 (helpers::ErrNulByte)
//   open|stat|read <path>: <system's cause>
helpers::Result<std::string> ReadStationFile(const std::string& path);

}  // namespace wpaconf
