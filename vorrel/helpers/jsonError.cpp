#include "vorrel/helpers/jsonError.hpp"

#include <array>
#include <string>

namespace helpers {

Error JSONParseError(std::string_view libraryMessage) {
  std::string_view what = libraryMessage;
  if (const std::size_t close = what.find("] "); what.starts_with("[json.") && close != what.npos) {
    what.remove_prefix(close + 2);
  }
  // The library quotes its input only after one of these; the texts before them are its own.
  constexpr std::array<std::string_view, 2> kQuotations = {"; last read: '", " parsing '"};
  for (const std::string_view q : kQuotations) {
    what = what.substr(0, what.find(q));
  }
  return Error::New(std::string(what));
}

}  // namespace helpers
