// helpers::Expected<T, E>: std::expected where the standard library offers it (g++), and a
// small stand-in with the same core interface where it does not (clang 14 with libstdc++
// 12, used to build the fuzz targets). Code uses only the core: construction from a value
// or from helpers::Unexpected, has_value/operator bool, value/operator*/operator->,
// error, value_or.
#pragma once

#include <version>

#if defined(__cpp_lib_expected)

#include <expected>

namespace helpers {
// Defines helpers::Expected and helpers::Unexpected as std::expected and std::unexpected when the
// library announces them. Otherwise it defines Unexpected as a holder of one error value, and
// Expected as a std::variant whose index 0 is the value and index 1 the error, plus a void
// specialisation holding an error and an ok flag. Converting an Unexpected of any G into an
// Expected is what lets Fail build a failed Result of any type. value() aborts the process when
// there is no value, while operator*, operator-> and error() go through std::get, which throws
// std::bad_variant_access on the wrong alternative.
template <typename T, typename E>
using Expected = std::expected<T, E>;
template <typename E>
using Unexpected = std::unexpected<E>;
}  // namespace helpers

#else

#include <cstdlib>
#include <type_traits>
#include <utility>
#include <variant>

namespace helpers {

template <typename E>
class Unexpected {
 public:
  // explicit, so an error must be wrapped on purpose and never turns into a failure by itself.
  explicit Unexpected(E e) : e_(std::move(e)) {}
  const E& error() const& { return e_; }
  E& error() & { return e_; }
  E&& error() && { return std::move(e_); }

 private:
  E e_;
};

template <typename T, typename E>
class Expected {
 public:
  using value_type = T;
  using error_type = E;

  // A default Expected holds a value-initialised T, as std::expected does.
  Expected() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
  // The constraints keep another Expected or an Unexpected from being taken as the value, so those
  // go to the copy and error constructors.
  template <typename U = T>
  requires std::is_constructible_v<T, U&&> &&(!std::is_same_v<std::remove_cvref_t<U>, Expected>)&&(
      !std::is_same_v<std::remove_cvref_t<U>, Unexpected<E> >)Expected(U&& v)
      : v_(std::in_place_index<0>, std::forward<U>(v)) {}
  // G only needs to convert to E, so an Unexpected<Error> can fill a Result of any value type.
  template <typename G>
  Expected(const Unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}
  template <typename G>
  Expected(Unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u).error()) {}

  bool has_value() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  // The comma expression runs check() first, so a missing value aborts before std::get could
  // throw.
  T& value() & { return check(), std::get<0>(v_); }
  const T& value() const& { return check(), std::get<0>(v_); }
  T&& value() && { return check(), std::get<0>(std::move(v_)); }
  // The dereference operators skip check(), leaving the caller to test has_value first.
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }
  T&& operator*() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E& error() & { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }
  template <typename U>
  T value_or(U&& other) const& {
    // Returns a copy of the held value, or other converted to T.
    return has_value() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(other));
  }

 private:
  void check() const {
    if (!has_value()) {
      std::abort();
    }
  }
  std::variant<T, E> v_;
};

template <typename E>
class Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  // A default void Expected is a success with a default-constructed error.
  Expected() = default;
  template <typename G>
  Expected(const Unexpected<G>& u) : err_(u.error()), ok_(false) {}
  template <typename G>
  Expected(Unexpected<G>&& u) : err_(std::move(u).error()), ok_(false) {}

  bool has_value() const noexcept { return ok_; }
  explicit operator bool() const noexcept { return ok_; }
  void value() const {
    if (!ok_) {
      std::abort();
    }
  }
  const E& error() const& { return err_; }
  E& error() & { return err_; }

 private:
  E err_{};
  bool ok_ = true;
};

}  // namespace helpers

#endif
