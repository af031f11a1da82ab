// Default text forms of values and the functions that join them.
//
// TextOf(v) gives a value's default text: texts as they are, errors by their message
// ("<nil>" for none), booleans "true"/"false", integers in decimal, floats in their
// shortest form ("0.1", "1e+06"), durations as "1m0s", instants as
// "2006-01-02 15:04:05.999999999 -0700 MST" in the local zone, values with a String()
// method (or a free String(v) found by argument-dependent lookup) by that text, other
// enumerations by their number, and lists as "[a b c]".
#pragma once

#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace helpers {

// The shortest text that reads back as the same value at the given width (64 or 32 bits),
// in %g form: plain decimal while the decimal exponent is from -4 to 5 ("0.0001",
// "123456"), exponent form otherwise ("1e-05", "1.234567e+06"); "NaN", "+Inf", "-Inf".
std::string FormatFloat(double v, int bits = 64);

// A double-quoted literal of the text with Go's escapes: \a \b \f \n \r \t \v \\ \",
// other control characters and invalid UTF-8 bytes as \xNN, U+0080 to U+009F as \u00NN.
std::string Quote(std::string_view s);

// Whether EscapeControls writes a line feed as "\n" or keeps it.
enum class LineFeeds : bool { Escape, Keep };

// The text with its control characters written as Go writes them in a quoted text, without
// adding quotes: \a \b \f \n \r \v, other C0 controls and DEL as \xNN, U+0080 to U+009F as
// \u00NN, and a byte 0x80 to 0x9F outside a valid UTF-8 sequence as \xNN. A tab stays, and
// so does a line feed with LineFeeds::Keep. Every other byte (backslashes, printable ASCII,
// valid UTF-8, other invalid bytes) is kept: a text without control characters is unchanged.
std::string EscapeControls(std::string_view s, LineFeeds lf = LineFeeds::Escape);

// EscapeControls applied in place to s from byte `from` on. A text without control
// characters is only scanned, not copied.
void EscapeControlsFrom(std::string& s, std::size_t from, LineFeeds lf = LineFeeds::Escape);

// Go's reading of a quoted text: double quotes with escapes (\n, \t, \", \\, \x41, \101,
// \u00e9, \U0001f600, ...), back quotes taken literally (carriage returns dropped), or single
// quotes around one character. None when the text is not exactly one such literal.
std::optional<std::string> Unquote(std::string_view quoted);

// The quoting of the time texts' error messages: every byte outside printable ASCII as
// \xNN, and \" and \\ escaped.
std::string QuoteASCII(std::string_view s);

// The text of an enumeration value from a table indexed by the value; `other` for a value
// outside the table.
template <typename E, std::size_t N>
std::string_view TableText(const std::array<std::string_view, N>& texts, E value,
                           std::string_view other) {
  const auto i = static_cast<long long>(value);
  if (i < 0 || static_cast<unsigned long long>(i) >= N) {
    return other;
  }
  return texts[static_cast<std::size_t>(i)];
}

namespace detail {

template <typename T>
concept HasStringMethod = requires(const T& v) {
  { v.String() } -> std::convertible_to<std::string_view>;
};

template <typename T>
concept HasStringFunction = requires(const T& v) {
  { String(v) } -> std::convertible_to<std::string_view>;
};

template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <std::integral I>
std::string intText(I v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

}  // namespace detail

template <typename T>
std::string TextOf(const T& v);

template <typename T>
void AppendText(std::string& out, const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, Error>) {
    out += v ? std::string_view(v.Message()) : std::string_view("<nil>");
  } else if constexpr (std::is_same_v<U, char>) {
    out.push_back(v);
  } else if constexpr (std::is_same_v<U, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
    out += std::string_view(v);
  } else if constexpr (std::is_floating_point_v<U>) {
    out += FormatFloat(static_cast<double>(v), sizeof(U) == 4 ? 32 : 64);
  } else if constexpr (std::is_integral_v<U>) {
    out += detail::intText(v);
  } else if constexpr (requires { std::chrono::duration_cast<Duration>(v); }) {
    out += FormatDuration(std::chrono::duration_cast<Duration>(v));
  } else if constexpr (std::is_same_v<U, Time>) {
    out += TimeText(v, LocalZone());
  } else if constexpr (detail::HasStringMethod<U>) {
    out += std::string_view(v.String());
  } else if constexpr (detail::HasStringFunction<U>) {
    out += std::string_view(String(v));
  } else if constexpr (std::is_enum_v<U>) {
    out += detail::intText(static_cast<std::underlying_type_t<U>>(v));
  } else if constexpr (detail::IsVector<U>::value) {
    out.push_back('[');
    bool first = true;
    for (const auto& item : v) {
      if (!first) {
        out.push_back(' ');
      }
      first = false;
      AppendText(out, item);
    }
    out.push_back(']');
  } else {
    static_assert(sizeof(U) == 0, "no default text form for this type");
  }
}

template <typename T>
std::string TextOf(const T& v) {
  std::string out;
  AppendText(out, v);
  return out;
}

// The values appended one by one by append(out, value), with a single blank between two;
// no values give the empty text.
template <typename Append, typename... Args>
std::string JoinAppended(Append&& append, const Args&... args) {
  std::string out;
  bool first = true;
  (
      [&] {
        if (!first) {
          out.push_back(' ');
        }
        first = false;
        append(out, args);
      }(),
      ...);
  (void)first;  // unused without arguments
  return out;
}

// The values' texts joined with single blanks; no values give the empty text.
template <typename... Args>
std::string NewString(const Args&... args) {
  return JoinAppended([](std::string& out, const auto& v) { AppendText(out, v); }, args...);
}

// An error whose text is NewString of the values.
template <typename... Args>
Error NewError(const Args&... args) {
  return Error::New(NewString(args...));
}

// No error when err is none; else NewString(values) + ": " + err's text, with err as cause.
template <typename... Args>
Error AddErrorInfo(const Error& err, const Args&... args) {
  if (!err) {
    return {};
  }
  return Wrap(err, NewString(args...));
}

}  // namespace helpers
