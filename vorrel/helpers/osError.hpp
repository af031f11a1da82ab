// Operating-system failures in the text form the system's logs and errors use: the
// system's description of the error number starting in lower case ("no such file or
// directory"), and "<op> <path>: <description>" for a failure on a file
// ("open /mnt/user/serial: permission denied").
#pragma once

#include <string>
#include <string_view>

#include "vorrel/helpers/errors.hpp"

namespace helpers {

std::string ErrnoText(int errnum);

Error PathError(std::string_view op, std::string_view path, int errnum);

}  // namespace helpers
