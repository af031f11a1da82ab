/*
 * Builds immutable error nodes and looks through them by handle. MakeError allocates a node; Wrap
 * and Join create new nodes whose causes hold the errors they were given. Is walks that cause tree
 * depth first, comparing handles. For an empty handle, Message and Causes return references to
 * static empty objects.
 */
#include "vorrel/helpers/errors.hpp"

namespace helpers {

namespace {
const std::string kEmpty;
const std::vector<Error> kNoCauses;
}  // namespace

Error MakeError(std::string message, std::vector<Error> causes) {
  return Error(
      std::make_shared<const Error::Node>(Error::Node{std::move(message), std::move(causes)}));
}

Error Error::New(std::string message) {
  return MakeError(std::move(message), {});
}

const std::string& Error::Message() const noexcept {
  return node_ ? node_->message : kEmpty;
}

const std::vector<Error>& Error::Causes() const noexcept {
  return node_ ? node_->causes : kNoCauses;
}

Error Wrap(const Error& err, std::string_view context) {
  if (!err) {
    return {};
  }
  std::string message;
  // The reserve covers the context, the two bytes of ": " and the inner text, so the appends below
  // do not reallocate.
  message.reserve(context.size() + 2 + err.Message().size());
  message.append(context).append(": ").append(err.Message());
  return MakeError(std::move(message), {err});
}

bool Is(const Error& err, const Error& target) {
  // A handle comparison comes first, so Is(none, Error{}) is true without a look at any cause.
  if (err == target) {
    return true;
  }
  for (const Error& cause : err.Causes()) {
    if (Is(cause, target)) {
      return true;
    }
  }
  return false;
}

Error Join(const std::vector<Error>& errs) {
  std::vector<Error> set;
  for (const Error& e : errs) {
    if (e) {
      set.push_back(e);
    }
  }
  if (set.empty()) {
    return {};
  }
  // A single set error is returned as it is, keeping its identity instead of gaining a wrapping
  // node.
  if (set.size() == 1) {
    return set.front();
  }
  std::string message;
  for (const Error& e : set) {
    if (!message.empty()) {
      message += "; ";
    }
    message += e.Message();
  }
  return MakeError(std::move(message), std::move(set));
}

}  // namespace helpers
