/*
 * Tests the error values. The cases cover the outer-to-inner text of Wrap and lookup by identity
 * through it, and Join over set and unset errors. They also cover the "<nil>" text of no error,
 * AddErrorInfo and NewError, a Result that holds a value or an error, operating system error
 * texts, and the refusal of texts that hold a NUL byte.
 */
#include "vorrel/helpers/errors.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/text.hpp"

namespace helpers {
namespace {

TEST(Errors, WrapReadsOuterToInnerAndKeepsIdentity) {
  const Error root = Error::New("no such table");
  const Error wrapped = Wrap(Wrap(root, "reading settings"), "opening the db");
  EXPECT_EQ(wrapped.Message(), "opening the db: reading settings: no such table");
  EXPECT_TRUE(Is(wrapped, root));
  // Same text, different error: identity, not text, decides.
  EXPECT_FALSE(Is(wrapped, Error::New("no such table")));
  EXPECT_FALSE(Wrap(Error{}, "ctx"));
  EXPECT_FALSE(Wrapf(Error{}, "ctx {}", 1));
  EXPECT_EQ(Wrapf(root, "parsing '{}'", "x").Message(), "parsing 'x': no such table");
}

TEST(Errors, JoinListsTheSetErrorsAndFindsEachOfThem) {
  const Error a = Error::New("a failed");
  const Error b = Error::New("b failed");
  EXPECT_FALSE(Join({}));
  // Unset entries are skipped, and a lone set error comes back as the same handle.
  EXPECT_FALSE(Join({Error{}, Error{}}));
  EXPECT_EQ(Join({Error{}, a}), a);
  const Error both = Join({a, Error{}, Wrap(b, "closing")});
  // The unset entry in the middle leaves no empty part between the separators, and each joined
  // error stays reachable through Is.
  EXPECT_EQ(both.Message(), "a failed; closing: b failed");
  EXPECT_TRUE(Is(both, a));
  EXPECT_TRUE(Is(both, b));
}

TEST(Errors, NoErrorIsFalseAndPrintsNil) {
  const Error none;
  EXPECT_FALSE(none);
  EXPECT_TRUE(Is(none, Error{}));
  // NewString and the fmt formatter both show a missing error as "<nil>" instead of an empty text.
  EXPECT_EQ(NewString(none), "<nil>");
  EXPECT_EQ(fmt::format("{}", none), "<nil>");
  EXPECT_EQ(fmt::format("{}", Error::New("x")), "x");
}

TEST(Errors, AddErrorInfoAndNewError) {
  // No error in means no error out, even with context and a number given.
  EXPECT_FALSE(AddErrorInfo(Error{}, "reading", 3));
  const Error inner = Error::New("timeout");
  const Error e = AddErrorInfo(inner, "reading port", 3);
  EXPECT_EQ(e.Message(), "reading port 3: timeout");
  EXPECT_TRUE(Is(e, inner));
  EXPECT_EQ(NewError("bad", 'x', 1.5).Message(), "bad x 1.5");
}

TEST(Errors, ResultCarriesValueOrError) {
  auto half = [](int v) -> Result<int> {
    if (v % 2 != 0) {
      return Fail(Errorf("{} is odd", v));
    }
    return v / 2;
  };
  EXPECT_EQ(half(4).value(), 2);
  ASSERT_FALSE(half(3).has_value());
  EXPECT_EQ(half(3).error().Message(), "3 is odd");
}

TEST(Errors, OperatingSystemTexts) {
  EXPECT_EQ(ErrnoText(ENOENT), "no such file or directory");
  EXPECT_EQ(ErrnoText(EIO), "input/output error");
  EXPECT_EQ(PathError("open", "/mnt/user/serial", EACCES).Message(),
            "open /mnt/user/serial: permission denied");
}

TEST(Errors, ATextHoldingANulByteIsRefusedWithTheWholeTextShown) {
  using namespace std::string_literals;
  EXPECT_FALSE(RefuseNul("open", "/mnt/user/serial"));
  EXPECT_FALSE(RefuseNul("open", ""));
  // The s literals keep each embedded NUL; a plain string literal would end at the first one.
  for (const std::string& text : {"a\0b"s, "\0"s, "/mnt/user/x\0"s}) {
    EXPECT_TRUE(Is(RefuseNul("open", text), ErrNulByte)) << Quote(text);
  }
  // The whole text is quoted with the NUL shown as \x00, so the part after it is visible too.
  EXPECT_EQ(RefuseNul("open", "a\0b"s).Message(), R"(open "a\x00b": holds a NUL byte)");
}

}  // namespace
}  // namespace helpers
