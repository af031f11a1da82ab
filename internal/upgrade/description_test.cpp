// The archive's description: the version in its forms, the boot-loader mark, the lines
// that do not count, and a file read safely (no link followed, bounded).
#include "internal/upgrade/description.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "internal/platform/uniqueFd.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace upgrade {

void PrintTo(const UpgradeInfo& info, std::ostream* os) {
  *os << info.String();
}

namespace {

const std::string kApp(kApplication);
const std::string kBoot(kBootloader);

TEST(ParseDescription, VersionAndType) {
  const struct {
    const char* name;
    std::string text;
    UpgradeInfo want;
  } cases[] = {
      {"quoted with semicolon", "software =\n{\n\tversion = \"1.4.0\";\n};\n", {kApp, "1.4.0"}},
      {"unquoted with semicolon", "version = 1.4.0;\n", {kApp, "1.4.0"}},
      {"no spaces, no end of line", "version=1.4.0", {kApp, "1.4.0"}},
      {"carriage returns", "version = \"2.0\";\r\ndescription = \"x\";\r\n", {kApp, "2.0"}},
      {"semicolons anywhere", "version = \"1;2;3\";;\n", {kApp, "123"}},
      {"escapes unquoted", "version = \"v\\x41\\u00e9\\t1\";\n", {kApp, "vA\xc3\xa9\t1"}},
      {"back quotes", "version = `1.5`;\n", {kApp, "1.5"}},
      {"a broken quote stays", "version = \"1.4.0;\n", {kApp, "\"1.4.0"}},
      {"the last version counts", "version = \"1\";\nversion = \"2\";\n", {kApp, "2"}},
      {"an empty version", "version = \"\";\n", {kApp, ""}},
      {"boot loader",
       "description = \"Bootloader update\";\nversion = 2023.04;\n",
       {kBoot, "2023.04"}},
      {"boot loader, any place in the value",
       "description = \"new Bootloader\";\nversion=1\n",
       {kBoot, "1"}},
      // A line naming "version" that is not a version pair is skipped whole: its
      // description does not count either.
      {"a version mention hides the description",
       "description = \"Bootloader version 3\"\nversion = 1;\n",
       {kApp, "1"}},
      {"a version mention that is no pair",
       "description = \"Bootloader version=3\"\nversion = 1;\n",
       {kApp, "1"}},
      {"other keys containing version", "hwversion = 7;\nversion = 1;\n", {kApp, "1"}},
      {"a lower-case bootloader is not one",
       "description = \"bootloader\";\nversion=1\n",
       {kApp, "1"}},
      {"an image line with two =", "version = 1; a = b = c\nversion = 2;\n", {kApp, "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = ParseDescription(c.text);
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(ParseDescription, NoVersionOrOverlongLine) {
  for (const char* text : {"", "description = \"Bootloader\";\n", "version\n", "versions = 1\n",
                           "version: \"1.0\"\n", "version = 1 = 2\n"}) {
    const auto got = ParseDescription(text);
    ASSERT_FALSE(got.has_value()) << text;
    EXPECT_TRUE(helpers::Is(got.error(), ErrVersionNotFound())) << got.error().Message();
    EXPECT_EQ(got.error().Message(), "Version not found");
  }
  const std::string longLine(kMaxDescriptionLine + 1, 'x');
  const auto tooLong = ParseDescription("version = 1;\n" + longLine + "\n");
  ASSERT_FALSE(tooLong.has_value());
  EXPECT_EQ(tooLong.error().Message(), "reading sw-description: a line is longer than 65535 bytes");
  EXPECT_TRUE(ParseDescription("version = 1;\n" + longLine.substr(1) + "\r\n").has_value());
}

class ReadDescriptionTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  testsupport::TempDir dir_{"description"};
};

TEST_F(ReadDescriptionTest, ReadsARegularFile) {
  const auto got = ReadDescription(Write("sw-description", "version = \"1.4.0\";\n"));
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->version, "1.4.0");
}

// A link, a folder, a FIFO, a file of megabytes and a missing file are refused with a clear
// error and without reading anything they point to.
TEST_F(ReadDescriptionTest, RefusesWhatIsNotASmallRegularFile) {
  const std::string target = Write("elsewhere", "version = 9;\n");
  ASSERT_EQ(::symlink(target.c_str(), (dir_ / "link").c_str()), 0);
  ASSERT_EQ(::mkdir((dir_ / "folder").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  std::string comments;
  for (int i = 0; i < 32 * 1024; ++i) {
    comments.append(63, '#').append("\n");  // 2 MiB of short lines
  }
  Write("large", "version = 1;\n" + comments);
  const struct {
    std::string name;
    std::string want;
  } cases[] = {
      {"link", "opening sw-desription: " + dir_ / "link" + " is a symbolic link"},
      {"folder", "opening sw-desription: " + dir_ / "folder" + " is not a regular file"},
      {"fifo", "opening sw-desription: " + dir_ / "fifo" + " is not a regular file"},
      {"large", "sw-description is too large: 2097165 bytes, at most 1048576"},
      {"missing",
       "opening sw-desription: open " + dir_ / "missing" + ": no such file or directory"},
  };
  for (const auto& c : cases) {
    const auto got = ReadDescription(dir_ / c.name);
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().Message(), c.want);
    EXPECT_FALSE(helpers::Is(got.error(), ErrVersionNotFound()));
  }
  EXPECT_TRUE(ReadDescription(dir_ / "large", 4 * 1024 * 1024).has_value());
}

// What is not a regular file is refused before it is opened: opening a device node (which
// cpio run by root makes from an archive member) or a FIFO can have effects of its own.
TEST_F(ReadDescriptionTest, NeverOpensWhatIsNotARegularFile) {
  const std::string fifo = dir_ / "sw-description";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const platform::UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_TRUE(watch.Valid());
  ASSERT_GE(::inotify_add_watch(watch.Get(), fifo.c_str(), IN_OPEN), 0);

  const auto got = ReadDescription(fifo);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "opening sw-desription: " + fifo + " is not a regular file");
  alignas(inotify_event) char events[4096];
  EXPECT_LT(::read(watch.Get(), events, sizeof events), 0) << "the FIFO was opened";
}

}  // namespace
}  // namespace upgrade
