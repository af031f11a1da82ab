/*
 * Tests PowerSupply against a real file in a temporary directory: Settings parsing over a table of
 * contents, Monitor's error on a missing path, the order of reported writes, the re-read of a
 * half-written file, and both ways the watcher thread is stopped. Waits for expected deliveries
 * use PopFor with generous limits. Short limits are used only where a test checks that nothing
 * arrives.
 */
#include "cmd/ampwell/powerSupply/powerSupply.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "internal/testsupport/testsupport.hpp"

namespace powerSupply {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PowerSupplyTest : public ::testing::Test {
 protected:
  // Replaces the content in one write, as the kernel does.
  void put(const std::string& content) {
    // O_TRUNC followed by a single write replaces the whole content, so no old bytes remain after
    // a shorter new value.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
  }

  testsupport::TempDir tmp_{"powerSupply"};
  const fs::path dir_{tmp_.Path()};
  const std::string path_ = (dir_ / "typec_power").string();
};

TEST_F(PowerSupplyTest, SettingsParsesTheFileAsItIs) {
  struct Case {
    std::string content;
    Settings want;
    std::string err;  // empty: none
  };
  // The cases show that negative values are accepted, that an empty file counts as one attribute,
  // that a double blank counts as three, and that a trailing newline makes the voltage invalid.
  const Case cases[] = {
      {"1500 9000", {1500, 9000}, ""},
      {"0 0", {0, 0}, ""},
      {"-100 5000", {-100, 5000}, ""},
      {"1500 9000\n",
       {},
       "invalid voltage 9000\n: strconv.ParseInt: parsing \"9000\\n\": invalid syntax"},
      {"1500", {}, "invalid number of attributes. Expect 2, Got 1"},
      {"", {}, "invalid number of attributes. Expect 2, Got 1"},
      {"1500 9000 1", {}, "invalid number of attributes. Expect 2, Got 3"},
      {"1500  9000", {}, "invalid number of attributes. Expect 2, Got 3"},
      {"a 9000", {}, "invalid current a: strconv.ParseInt: parsing \"a\": invalid syntax"},
      {"99999999999 5000",
       {},
       "invalid current 99999999999: strconv.ParseInt: parsing \"99999999999\": value out of "
       "range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    put(c.content);
    // A new PowerSupply is built for each case and no watcher is started; Settings reads the file
    // afresh each time.
    const auto got = PowerSupply(path_).Settings();
    if (c.err.empty()) {
      ASSERT_TRUE(got) << got.error().Message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), c.err);
    }
  }
  // A missing file fails in the read, and the error is wrapped as "reading <path>".
  const std::string missing = (dir_ / "absent").string();
  const auto got = PowerSupply(missing).Settings();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(),
            "reading " + missing + ": open " + missing + ": no such file or directory");
}

TEST_F(PowerSupplyTest, MonitorOnMissingFileFails) {
  PowerSupply ps((dir_ / "absent").string());
  const helpers::Error err = ps.Monitor();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "adding path to watcher: no such file or directory");
}

TEST_F(PowerSupplyTest, WritesAreReportedInOrderAndABrokenFileIsFatal) {
  put("3000 5000");
  PowerSupply ps(path_);
  ASSERT_FALSE(ps.Monitor());
  // The second call fails while the first thread still runs.
  EXPECT_TRUE(ps.Monitor());  // only one watcher

  put("1500 9000");
  auto got = ps.Events().PopFor(5s);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (Settings{1500, 9000}));

  // Attribute changes are not writes.
  ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
  EXPECT_FALSE(ps.Events().PopFor(100ms));

  // "0 0\n" fails both before and after settling, so the parse error itself arrives on FatalError.
  put("0 0\n");
  auto fatal = ps.FatalError().PopFor(5s);
  ASSERT_TRUE(fatal);
  EXPECT_EQ(fatal->Message(),
            "invalid voltage 0\n: strconv.ParseInt: parsing \"0\\n\": invalid syntax");

  // The thread has ended: later writes are not reported.
  put("500 5000");
  EXPECT_FALSE(ps.Events().PopFor(200ms));
}

TEST_F(PowerSupplyTest, AFileCaughtHalfWrittenIsReadAgain) {
  put("3000 5000");
  PowerSupply ps(path_);
  ASSERT_FALSE(ps.Monitor());
  // Truncation and the new content as two separate writes, as a shell redirection does.
  {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    std::this_thread::sleep_for(10ms);
    ASSERT_EQ(::write(fd, "2000 15000", 10), 10);
    ::close(fd);
  }
  auto got = ps.Events().PopFor(5s);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (Settings{2000, 15000}));
  EXPECT_FALSE(ps.FatalError().TryPop());
}

TEST_F(PowerSupplyTest, CloseEndsAThreadWaitingForTheMainLoop) {
  put("3000 5000");
  PowerSupply ps(path_);
  // The token is never stopped, so only Close can end the thread.
  std::stop_source never;
  ASSERT_FALSE(ps.Monitor(never.get_token()));
  // The thread then waits in the Events hand-over; Close must wake it there, and the second Close
  // must do nothing.
  put("1000 5000");  // nobody takes it: the thread waits in the hand-over
  std::this_thread::sleep_for(50ms);
  ps.Close();
  ps.Close();
  EXPECT_FALSE(ps.Events().TryPop());
}

TEST_F(PowerSupplyTest, TheCallersStopTokenEndsTheThread) {
  put("3000 5000");
  PowerSupply ps(path_);
  std::stop_source stop;
  ASSERT_FALSE(ps.Monitor(stop.get_token()));
  // The caller's stop wakes the poll through the combined token, so the later write is not
  // reported.
  stop.request_stop();
  std::this_thread::sleep_for(50ms);
  put("1000 5000");
  EXPECT_FALSE(ps.Events().PopFor(200ms));
}

}  // namespace
}  // namespace powerSupply
