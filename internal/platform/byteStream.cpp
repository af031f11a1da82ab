/*
 * Defines the single end-of-input error object that byte readers return.
 */
#include "internal/platform/byteStream.hpp"

namespace platform {

const helpers::Error ErrEOF = helpers::Error::New("EOF");

}  // namespace platform
