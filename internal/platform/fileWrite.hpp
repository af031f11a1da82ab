// Writing whole files and whole buffers through descriptors, with the failing step and the
// path in the error ("write /data/x: no space left on device").
//
// Two ways to write a whole file: WriteWholeFile rewrites the file in place (what an attribute
// file of the kernel needs, or a file in a folder nobody else can write); ReplaceFile puts a
// new file in its place, so that whatever stood at the name (a FIFO, a device, a link) is
// neither opened nor followed.
//
// Stateless; safe from any thread. Two ReplaceFile calls for the same path at once each leave
// a whole file (the last rename wins).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "vorrel/helpers/errors.hpp"

namespace platform {

// Writes all of data to fd, going on after short writes and interruptions. A write that
// writes nothing is an I/O error.
helpers::Error WriteAll(int fd, const std::string& path, std::string_view data);

// Replaces the file's content with data: created with mode (less the umask) when missing,
// truncated, written and closed; a failed close is an error too. A path holding a NUL byte
// is refused (helpers::ErrNulByte) and nothing is written.
helpers::Error WriteWholeFile(const std::string& path, std::string_view data, mode_t mode);

// The cause that ReplaceFile's failures to make its temporary file carry (its open and chmod
// steps), for callers that word those apart; never a message of its own.
extern const helpers::Error ErrFileNotCreated;  // "file not created"

// Replaces the file at path with data. The data goes to a new temporary file in the same
// folder (created exclusively, so an entry already at that name, a link included, is never
// opened), mode `mode` whatever the umask, is flushed to the medium, closed and renamed over
// path; the rename replaces whatever entry path names (a FIFO or a symbolic link included)
// instead of writing through it. The folder is then synced where the file system allows it.
// On failure path is untouched and the temporary file removed. Errors name the step and the
// file:
//   open "<path>": holds a NUL byte        (helpers::ErrNulByte; nothing written)
//   open <folder>/.<name>.XXXXXX: <cause>     (also ErrFileNotCreated)
//   chmod <temporary path>: <cause>            (also ErrFileNotCreated)
//   write|sync|close <temporary path>: <cause>
//   rename <temporary path> <path>: <cause>
helpers::Error ReplaceFile(const std::string& path, std::string_view data, mode_t mode);

}  // namespace platform
