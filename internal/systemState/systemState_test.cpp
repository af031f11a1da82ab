#include "internal/systemState/systemState.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "internal/testsupport/standIns.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace systemState {
namespace {

namespace fs = std::filesystem;

class Marker : public ::testing::Test {
 protected:
  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string read() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  testsupport::TempDir tmp_{"systemStateTest"};
  const fs::path dir_{tmp_.Path()};
  const std::string path_ = (dir_ / "lumbra_info").string();
};

TEST_F(Marker, ScreenNumberIsWrittenAsBareDigitsAndReadBack) {
  const SystemState state(path_);
  EXPECT_TRUE(state.DidExitCleanly());

  const mode_t old = ::umask(0);
  const helpers::Error err = state.SetScreenNumber(12);
  ::umask(old);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(read(), "12");
  EXPECT_EQ(fs::status(path_).permissions(), fs::perms(0644));
  EXPECT_FALSE(state.DidExitCleanly());

  // A shorter number replaces the whole content.
  ASSERT_FALSE(state.SetScreenNumber(3));
  EXPECT_EQ(read(), "3");
  auto got = state.GetScreenNumber();
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, 3);

  ASSERT_FALSE(state.SetScreenNumber(-2));
  EXPECT_EQ(state.GetScreenNumber().value_or(0), -2);
}

TEST_F(Marker, ContentThatIsNotABareNumberGivesMinusOneAndTheConversionError) {
  const struct {
    std::string content;
    std::string err;
  } cases[] = {
      {"3\n", R"(error getting screen number: strconv.Atoi: parsing "3\n": invalid syntax)"},
      {" 3", R"(error getting screen number: strconv.Atoi: parsing " 3": invalid syntax)"},
      {"", R"(error getting screen number: strconv.Atoi: parsing "": invalid syntax)"},
      {"abc", R"(error getting screen number: strconv.Atoi: parsing "abc": invalid syntax)"},
      {"99999999999", "error getting screen number: 99999999999 is out of range"},
      {"99999999999999999999",
       R"(error getting screen number: strconv.Atoi: parsing "99999999999999999999": value out of range)"},
  };
  const SystemState state(path_);
  for (const auto& c : cases) {
    write(c.content);
    const auto got = state.GetScreenNumber();
    ASSERT_FALSE(got.has_value()) << c.content;
    EXPECT_EQ(got.error().Message(), c.err);
    EXPECT_EQ(got.value_or(-1), -1);
  }
}

TEST_F(Marker, ReadFailuresNameTheOperationAndPath) {
  const SystemState missing(path_);
  auto got = missing.GetScreenNumber();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(),
            "error reading file: open " + path_ + ": no such file or directory");
}

// Whatever stands at the marker's name, reading it neither waits nor reads without end: only
// a regular file of at most 1 MiB (or a link to one) is read.
TEST_F(Marker, OnlyABoundedRegularFileIsRead) {
  const std::string target = (dir_ / "elsewhere").string();
  std::ofstream(target, std::ios::binary) << "4";
  const SystemState state(path_);
  for (const testsupport::StandInCase& c : testsupport::kStandIns) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path_);
    testsupport::PlantStandIn(c.kind, path_, target);
    EXPECT_FALSE(state.DidExitCleanly());
    helpers::Result<int> got = -1;
    testsupport::ExpectReturns([&] { got = state.GetScreenNumber(); }, path_);
    if (c.kind == testsupport::StandIn::LinkToFile) {
      EXPECT_EQ(got.value_or(-1), 4);
      continue;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(),
              "error reading file: read " + path_ + ": " +
                  (c.kind == testsupport::StandIn::SparseFile ? "larger than 1048576 bytes"
                                                              : "not a regular file"));
  }
}

// A FIFO nobody reads at the marker's name is replaced, never opened: the write returns at
// once (a forked child is stopped if it waits) and the marker then holds the number.
TEST_F(Marker, SetScreenNumberReplacesAFifoWithoutWaiting) {
  testsupport::PlantStandIn(testsupport::StandIn::Fifo, path_);
  const SystemState state(path_);
  const std::string report = testsupport::RunInChild(
      [&] { return state.SetScreenNumber(7).Message(); }, std::chrono::seconds(30));
  EXPECT_EQ(report, "");
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path_)));  // a FIFO would not be read
  EXPECT_EQ(read(), "7");
}

TEST_F(Marker, SetScreenNumberFailure) {
  const std::string path = (dir_ / "absent" / "lumbra_info").string();
  const helpers::Error err = SystemState(path).SetScreenNumber(3);
  EXPECT_EQ(err.Message(), "error setting screen number: open " +
                               (dir_ / "absent" / ".lumbra_info.XXXXXX").string() +
                               ": no such file or directory");
}

TEST_F(Marker, SetCleanExitRemovesTheMarkerOnce) {
  const SystemState state(path_);
  write("3");
  ASSERT_FALSE(state.SetCleanExit());
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_TRUE(state.DidExitCleanly());

  EXPECT_EQ(state.SetCleanExit().Message(),
            "error removing lumbra info file: remove " + path_ + ": no such file or directory");

  // A non-empty directory in its place cannot be removed; the directory's error is told.
  fs::create_directories(fs::path(path_) / "x");
  EXPECT_EQ(state.SetCleanExit().Message(),
            "error removing lumbra info file: remove " + path_ + ": directory not empty");
}

TEST_F(Marker, AMarkerWhoseStateCannotBeReadIsNotAClean) {
  // The parent is a regular file: stat fails with "not a directory", not "does not exist".
  std::ofstream(dir_ / "file") << "x";
  EXPECT_FALSE(SystemState((dir_ / "file" / "lumbra_info").string()).DidExitCleanly());
  EXPECT_TRUE(SystemState((dir_ / "absent" / "lumbra_info").string()).DidExitCleanly());
}

}  // namespace
}  // namespace systemState
