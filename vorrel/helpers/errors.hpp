// Errors as values.
//
// helpers::Error is a cheap, copyable handle to an immutable node {message, causes}. A
// default-constructed Error is "no error" (false in a boolean context), so a record field
// or a return value of type Error reads like an optional failure. Errors are recognised by
// identity (Is), never by text: shared errors are created once and compared as handles.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "vorrel/helpers/expected.hpp"

namespace helpers {

class Error {
 public:
  Error() = default;

  // A new error with the given message and no cause.
  static Error New(std::string message);

  explicit operator bool() const noexcept { return node_ != nullptr; }

  // The whole text, outer context first ("opening the db: no such file"). Empty for none.
  const std::string& Message() const noexcept;

  // The errors this one wraps (one for Wrap, several for Join, none for a plain error).
  const std::vector<Error>& Causes() const noexcept;

  // Identity: both handles name the same node (two "no error" handles are equal).
  friend bool operator==(const Error& a, const Error& b) noexcept { return a.node_ == b.node_; }

 private:
  struct Node {
    std::string message;
    std::vector<Error> causes;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  friend Error MakeError(std::string message, std::vector<Error> causes);

  std::shared_ptr<const Node> node_;
};

// A value or the failure that prevented it.
template <typename T>
using Result = Expected<T, Error>;

// The failure side of a Result: `return helpers::Fail(err);`.
inline Unexpected<Error> Fail(Error err) {
  return Unexpected<Error>(std::move(err));
}

// An error with an explicit message and causes; the building block of the functions below.
Error MakeError(std::string message, std::vector<Error> causes);

// "context: inner". No error in, no error out.
Error Wrap(const Error& err, std::string_view context);

// True when target is err or is reachable through its causes. Is(x, Error{}) is !x.
bool Is(const Error& err, const Error& target);

// The given errors that are set, combined into one whose text lists their messages
// separated by "; ". No error when none is set; the error itself when exactly one is.
Error Join(const std::vector<Error>& errs);

// A new error from a {fmt} format: Errorf("invalid row '{}'", row).
template <typename... Args>
Error Errorf(fmt::format_string<Args...> format, Args&&... args) {
  return Error::New(fmt::format(format, std::forward<Args>(args)...));
}

// Like Go's "%w": the formatted context, ": ", then the inner error, which stays reachable.
template <typename... Args>
Error Wrapf(const Error& err, fmt::format_string<Args...> format, Args&&... args) {
  if (!err) {
    return {};
  }
  return Wrap(err, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace helpers

template <>
struct fmt::formatter<helpers::Error> : fmt::formatter<std::string_view> {
  auto format(const helpers::Error& err, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(err ? std::string_view(err.Message()) : "<nil>",
                                                    ctx);
  }
};
