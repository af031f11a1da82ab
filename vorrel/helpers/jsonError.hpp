// The error of a JSON parser that read untrusted text, told without that text.
#pragma once

#include <string_view>

#include "vorrel/helpers/errors.hpp"

namespace helpers {

// The error for nlohmann/json's exception message: what failed and where, without the bytes
// the parser quotes from its input (a passphrase in a configuration file, control bytes
// from a request body). The library's "[json.exception.<kind>.<id>] " tag goes, and so does
// everything from the first quotation of input on ("; last read: '<bytes>'" after a syntax
// error, " parsing '<number>'" after a number overflow):
//   [json.exception.parse_error.101] parse error at line 1, column 14: syntax error while
//   parsing value - invalid string: control character U+0009 (HT) must be escaped to
//   \u0009 or \t; last read: '"Key<U+0009>'
// gives
//   parse error at line 1, column 14: syntax error while parsing value - invalid string:
//   control character U+0009 (HT) must be escaped to \u0009 or \t
Error JSONParseError(std::string_view libraryMessage);

}  // namespace helpers
