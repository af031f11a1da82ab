// A growable byte list that values are appended to in their fixed-size little-endian
// encoding, as the sensor heads' packets carry them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace memory {

namespace detail {

template <typename T>
struct IsByteList : std::false_type {};
template <typename T, typename A>
struct IsByteList<std::vector<T, A>> : std::true_type {
  using element = T;
};
template <typename T, std::size_t N>
struct IsByteList<std::array<T, N>> : std::true_type {
  using element = T;
};
template <typename T, std::size_t N>
struct IsByteList<std::span<T, N>> : std::true_type {
  using element = std::remove_const_t<T>;
};

// A value with a fixed-size encoding: a number (integers, bool, float as IEEE single,
// double as IEEE double), an enumeration (its underlying integer), or a list of those.
template <typename T>
constexpr bool IsScalar() {
  return std::is_arithmetic_v<T> || std::is_enum_v<T>;
}

template <typename T>
constexpr bool HasFixedSizeEncoding() {
  if constexpr (IsScalar<T>()) {
    return true;
  } else if constexpr (std::is_array_v<T>) {
    return IsScalar<std::remove_cv_t<std::remove_extent_t<T>>>();
  } else if constexpr (IsByteList<T>::value) {
    return IsScalar<typename IsByteList<T>::element>();
  } else {
    return false;
  }
}

}  // namespace detail

class Buffer {
 public:
  Buffer() = default;

  // Appends each value's little-endian encoding in turn. A value without a fixed-size
  // encoding (a text, a record) is skipped.
  template <typename... Values>
  void Write(const Values&... values) {
    (append(values), ...);
  }

  std::span<const std::uint8_t> Bytes() const { return data_; }
  std::size_t Len() const { return data_.size(); }
  void Reset() { data_.clear(); }
  // The bytes, leaving the buffer empty.
  std::vector<std::uint8_t> Take() { return std::exchange(data_, {}); }

 private:
  template <typename T>
  void append(const T& v) {
    using U = std::remove_cv_t<T>;
    if constexpr (!detail::HasFixedSizeEncoding<U>()) {
      return;
    } else if constexpr (std::is_enum_v<U>) {
      append(static_cast<std::underlying_type_t<U>>(v));
    } else if constexpr (std::is_same_v<U, bool>) {
      data_.push_back(v ? 1 : 0);
    } else if constexpr (std::is_floating_point_v<U>) {
      if constexpr (sizeof(U) == 4) {
        append(std::bit_cast<std::uint32_t>(v));
      } else {
        append(std::bit_cast<std::uint64_t>(static_cast<double>(v)));
      }
    } else if constexpr (std::is_integral_v<U>) {
      auto u = static_cast<std::make_unsigned_t<U>>(v);
      for (std::size_t i = 0; i < sizeof(U); ++i) {
        data_.push_back(static_cast<std::uint8_t>(u & 0xFF));
        if constexpr (sizeof(U) > 1) {
          u = static_cast<std::make_unsigned_t<U>>(u >> 8);
        }
      }
    } else {
      for (const auto& item : v) {
        append(item);
      }
    }
  }

  std::vector<std::uint8_t> data_;
};

}  // namespace memory
