/*
 * Tests USBLogger over a real logging::Logger writing to a memory sink with a fake clock,
 * comparing the recorded "level=... msg=..." texts. The fixture's emitAll logs one line at each
 * ordinary severity plus a conditional one.
 */
#include "internal/debug/dbg/usbLogger.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/logging/logging.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"

namespace dbg {
namespace {

class USBLoggerTest : public ::testing::Test {
 protected:
  void emitAll() {
    usb_.Error("e");
    usb_.Warning("w");
    usb_.Info("i");
    usb_.Debug("d");
    usb_.Trace("t");
    // With letters "xz" and only "z" enabled, the line carries "[z]".
    usb_.Conditional("xz", "c");
  }

  testsupport::FakeClock clock_;
  testsupport::MemorySink out_;
  logging::Logger log_{out_.sink(), clock_};
  USBLogger usb_{log_};
};

TEST_F(USBLoggerTest, ConsoleSwitchHoldsBackErrorWarningAndInfo) {
  log_.SetLevel(logging::LogLevel::TRACE);
  log_.SetConditional("z");
  struct Case {
    bool console;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {true,
       {"level=error msg=e", "level=warning msg=w", "level=info msg=i", "level=debug msg=d",
        "level=trace msg=t", "level=debug msg=[z]c"}},
      {false, {"level=debug msg=d", "level=trace msg=t", "level=debug msg=[z]c"}},
  };
  // The sink is cleared for each case; with the switch off, error, warning and info vanish while
  // debug, trace and the conditional line remain.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.console);
    out_.Clear();
    usb_.SetConsoleWrite(c.console);
    emitAll();
    EXPECT_EQ(out_.Messages(), c.want);
  }
}

TEST_F(USBLoggerTest, FollowsTheWrappedThreshold) {
  log_.SetLevel(logging::LogLevel::WARN);
  // At WARN the wrapped threshold drops info, debug and trace, and the conditional line is dropped
  // because no letter is enabled.
  emitAll();  // no letters enabled
  EXPECT_EQ(out_.Messages(),
            (std::vector<std::string>{"level=error msg=e", "level=warning msg=w"}));
  out_.Clear();
  log_.SetConditional("x");
  // Only "x" is enabled, so "zx" selects x; the two arguments are joined by a blank into "below
  // 1".
  usb_.Conditional("zx", "below", 1);  // written whatever the threshold
  EXPECT_TRUE(usb_.IsConditional("ax"));
  EXPECT_FALSE(usb_.IsConditional("ab"));
  EXPECT_EQ(out_.Messages(), (std::vector<std::string>{"level=debug msg=[x]below 1"}));
}

// The wrapper builds its messages as every logger does: no value starts a line of its own.
TEST_F(USBLoggerTest, ValuesStayOnTheirLine) {
  log_.SetConditional("z");
  // Mixes an escape sequence, CR LF, a fake level field and the two-byte UTF-8 form of C1 control
  // 0x9B, each of which must come out escaped.
  const std::string forged = "bq\x1b[2J\r\nFORGED level=error msg=x\xc2\x9b";
  usb_.Info("gauge", forged);
  usb_.Conditional("z", forged);
  // Lines keep their own line feed between "battery:" and the value, while the value's controls
  // are still escaped.
  usb_.Info(Lines().Add("battery:").Add(forged));
  const std::string escaped = "bq\\x1b[2J\\r\\nFORGED level=error msg=x\\u009b";
  EXPECT_EQ(out_.Messages(), (std::vector<std::string>{"level=info msg=gauge " + escaped,
                                                       "level=debug msg=[z]" + escaped,
                                                       "level=info msg=battery:\n" + escaped}));
}

TEST_F(USBLoggerTest, ResultsFileSettingsAreKept) {
  EXPECT_TRUE(usb_.ConsoleWrite());
  EXPECT_TRUE(usb_.USBWrite());
  EXPECT_TRUE(usb_.TimeStamped());
  EXPECT_FALSE(usb_.InfoInResultsFile());
  EXPECT_EQ(usb_.Filename(), "");
  usb_.ShowInfoInResultsFile(true);
  usb_.AddTimeStamp(false);
  EXPECT_TRUE(usb_.InfoInResultsFile());
  EXPECT_FALSE(usb_.TimeStamped());
}

TEST(USBLoggerDeathTest, FatalEndsTheProcessThroughTheWrappedLogger) {
  // Fatal is written even with console output off, and the wrapped logger ends the process with
  // status 1.
  EXPECT_EXIT(
      {
        logging::Logger log;
        USBLogger usb(log);
        usb.SetConsoleWrite(false);
        usb.Fatal("control and indicate err:", helpers::Error::New("no gauge"));
      },
      ::testing::ExitedWithCode(1), "level=fatal msg=\"?control and indicate err: no gauge");
}

}  // namespace
}  // namespace dbg
