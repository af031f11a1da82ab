/*
 * Tests the logger's line form, the level threshold, the debug-conditional letters,
 * control-character escaping, lazy formatting, the level names and JSON form, and how Fatal and
 * Panic end the process. LoggerTest gives the logger a fake clock and a fixed +13h zone so every
 * line begins with the same local time, and collects the lines in a memory sink. The death tests
 * build a default logger on standard error, and the expected text is matched against the child's
 * standard error.
 */
#include "internal/logging/logging.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

namespace logging {
namespace {

using namespace std::chrono_literals;

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedZone_ = helpers::LocalZone();
    helpers::SetLocalZone(helpers::Zone::Fixed("NZDT", 13h));
  }
  void TearDown() override { helpers::SetLocalZone(savedZone_); }

  // 2025-03-03 01:05:06 UTC
  testsupport::FakeClock clock_{helpers::Time{std::chrono::seconds{1740963906}}};
  testsupport::MemorySink out_;
  Logger log_{out_.sink(), clock_};
  helpers::Zone savedZone_;
};

TEST_F(LoggerTest, LineForm) {
  // Operands are joined by single blanks; "%d" is printed as it stands, not used as a format, and
  // a duration prints with its unit.
  log_.Info("Setting up files in", std::string("/tmp"));
  log_.Info("a", "b");
  log_.Info("x:", 3);
  // With no operands the line ends right after "msg=".
  log_.Warning();
  log_.Error("%d", helpers::Error::New("disk full"), 1.5f, 100ms);
  EXPECT_EQ(out_.Lines(),
            (std::vector<std::string>{
                "time=2025-03-03T14:05:06+13:00 level=info msg=Setting up files in /tmp",
                "time=2025-03-03T14:05:06+13:00 level=info msg=a b",
                "time=2025-03-03T14:05:06+13:00 level=info msg=x: 3",
                "time=2025-03-03T14:05:06+13:00 level=warning msg=",
                "time=2025-03-03T14:05:06+13:00 level=error msg=%d disk full 1.5 100ms",
            }));
}

TEST_F(LoggerTest, ThresholdFollowsTheLevel) {
  // Logs one line per severity and keeps each message's last character, so "ewi" means the error,
  // warning and info lines came out.
  auto emitAll = [&] {
    out_.Clear();
    log_.Error("e");
    log_.Warning("w");
    log_.Info("i");
    log_.Debug("d");
    log_.Trace("t");
    std::string got;
    for (const std::string& m : out_.Messages()) {
      got += m.back();
    }
    return got;
  };
  EXPECT_EQ(emitAll(), "ewi");  // INFO from the start
  const struct {
    LogLevel level;
    const char* shown;
  } cases[] = {
      {LogLevel::TRACE, "ewidt"}, {LogLevel::DEBUG, "ewid"},
      {LogLevel::WARN, "ew"},     {LogLevel::PANIC, "ew"},  // PANIC keeps the threshold
      {LogLevel::ERROR, "e"},     {static_cast<LogLevel>(9), "e"},
      {LogLevel::FATAL, ""},      {LogLevel::INFO, "ewi"},
  };
  // Each case runs after the one before. PANIC keeps the WARN threshold of the case before it, and
  // the unknown 9 keeps ERROR, while Level() still answers the value set.
  for (const auto& c : cases) {
    log_.SetLevel(c.level);
    EXPECT_EQ(emitAll(), c.shown) << String(c.level);
    EXPECT_EQ(log_.Level(), c.level);
  }
}

TEST_F(LoggerTest, ConditionalLinesIgnoreTheThreshold) {
  log_.SetLevel(LogLevel::ERROR);
  log_.SetConditional("Cz");
  // A conditional line prints when any of its letters is enabled and is prefixed with the first
  // enabled one in brackets: "cC" finds C, "af" finds none and empty letters never print. The
  // ERROR threshold does not stop these debug lines.
  log_.Conditional("cC", "frame", 7);
  log_.Conditional("z", "Zero calibration started");
  log_.Conditional("af", "not enabled");
  log_.Conditional("", "no letters");
  EXPECT_EQ(out_.Messages(),
            (std::vector<std::string>{"level=debug msg=[C]frame 7",
                                      "level=debug msg=[z]Zero calibration started"}));
  EXPECT_TRUE(log_.IsConditional("xz"));
  EXPECT_FALSE(log_.IsConditional("Z"));  // letters are case-sensitive
  EXPECT_EQ(log_.Conditionals(), "Cz");

  out_.Clear();
  log_.SetLevel(LogLevel::TRACE);
  log_.SetConditional("");
  log_.Conditional("cC", "frame");
  // With no letters enabled, nothing prints even at TRACE.
  EXPECT_TRUE(out_.Lines().empty());
}

TEST_F(LoggerTest, ConditionalNeverOpensTheThresholdForOtherThreads) {
  log_.SetConditional("c");
  std::atomic<bool> done{false};
  // One thread logs conditional lines while this one logs Debug below the INFO threshold. The
  // letter check leaves threshold_ untouched, so no debug line gets through.
  std::jthread conditional([&] {
    for (int i = 0; i < 20000; ++i) {
      log_.Conditional("c", "x");
    }
    done = true;
  });
  while (!done) {
    log_.Debug("must not appear");
  }
  conditional.join();
  EXPECT_FALSE(out_.Contains("must not appear"));
}

// Nothing a value holds can start a line or reach the terminal as a control character; the
// line breaks of a dbg::Lines record stay.
TEST_F(LoggerTest, ControlCharactersAreEscaped) {
  log_.SetLevel(LogLevel::TRACE);
  log_.SetConditional("cCihfaz");
  // Left raw, the CR LF inside a value would start a forged second line.
  const std::string forged = "x\r\nFORGED level=error msg=x";
  const struct {
    const char* name;
    std::function<void()> emit;
    std::string record;
  } cases[] = {
      {"text value", [&] { log_.Info("Writing for channel", forged); },
       "level=info msg=Writing for channel x\\r\\nFORGED level=error msg=x"},
      {"error value", [&] { log_.Error("failed:", helpers::Error::New("z\x1b[2J\r\n")); },
       "level=error msg=failed: z\\x1b[2J\\r\\n"},
      {"DEL and C1", [&] { log_.Trace("PM\x7f\xc2\x9b[31m", "lone\x9b"); },
       "level=trace msg=PM\\x7f\\u009b[31m lone\\x9b"},
      {"literal", [&] { log_.Warning("a\nb", '\a'); }, "level=warning msg=a\\nb \\a"},
      {"tab and UTF-8 kept", [&] { log_.Debug("\tchannel:", "\u00b5g/m\u00b3 \u20ac"); },
       "level=debug msg=\tchannel: \u00b5g/m\u00b3 \u20ac"},
      {"conditional", [&] { log_.Conditional("a", "[a] channel", forged); },
       "level=debug msg=[a][a] channel x\\r\\nFORGED level=error msg=x"},
      {"record", [&] { log_.Debug(dbg::Lines().Add("Dump:").Add(" - ip =", forged).Add("")); },
       "level=debug msg=Dump:\n - ip = x\\r\\nFORGED level=error msg=x\n"},
      {"split record", [&] { log_.Info("frame", dbg::Lines::Split("Rx:\n00 01\n")); },
       "level=info msg=frame Rx:\n00 01\n"},
      {"writer", [&] { log_.Write(dbg::Severity::Info, "a\x1b\r\x7f\xc2\x85\x90\tb\nc"); },
       "level=info msg=a\\x1b\\r\\x7f\\u0085\\x90\tb\nc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out_.Clear();
    c.emit();
    EXPECT_EQ(out_.Messages(), std::vector<std::string>{c.record});
  }
  // ToString escapes a line feed in a plain operand but keeps those of a Lines record.
  EXPECT_EQ(ToString("a\nb", dbg::Lines::Split("c\nd")), "a\\nb c\nd");
}

// Counts the String() calls, showing whether an operand was formatted.
struct Counted {
  static inline int formatted = 0;
  std::string String() const {
    ++formatted;
    return "counted";
  }
};

TEST_F(LoggerTest, NothingIsFormattedBelowTheThreshold) {
  Counted::formatted = 0;
  // Debug and Trace are below INFO and the letter q is not enabled, so none of these formats its
  // operand; the Info call below formats once.
  log_.Debug("value", Counted{});
  log_.Trace(Counted{});
  log_.Conditional("q", Counted{});
  EXPECT_EQ(Counted::formatted, 0);
  log_.Info(Counted{});
  EXPECT_EQ(Counted::formatted, 1);
}

TEST(LogLevel, NamesAndParsing) {
  const struct {
    LogLevel level;
    const char* name;
  } names[] = {{LogLevel::FATAL, "FATAL"},
               {LogLevel::PANIC, "PANIC"},
               {LogLevel::ERROR, "ERROR"},
               {LogLevel::WARN, "WARN"},
               {LogLevel::INFO, "INFO"},
               {LogLevel::DEBUG, "DEBUG"},
               {LogLevel::TRACE, "TRACE"},
               {static_cast<LogLevel>(7), "--?--"},
               {static_cast<LogLevel>(-1), "--?--"}};
  for (const auto& n : names) {
    EXPECT_EQ(String(n.level), n.name);
  }
  const struct {
    const char* text;
    LogLevel level;
  } parses[] = {
      {"", LogLevel::INFO},       {"W", LogLevel::WARN},       {"warning", LogLevel::WARN},
      {"WARN", LogLevel::WARN},   {"f", LogLevel::FATAL},      {"Panic", LogLevel::PANIC},
      {"e", LogLevel::ERROR},     {"DEBUG", LogLevel::DEBUG},  {"t", LogLevel::TRACE},
      {"trace", LogLevel::TRACE}, {"verbose", LogLevel::INFO}, {"de", LogLevel::INFO},
      {" debug", LogLevel::INFO},
  };
  for (const auto& p : parses) {
    EXPECT_EQ(FromString(p.text), p.level) << p.text;
  }
}

TEST(LogLevel, Json) {
  EXPECT_EQ(nlohmann::json(LogLevel::DEBUG).dump(), "\"DEBUG\"");
  // An out-of-range value is written as "--?--".
  EXPECT_EQ(nlohmann::json(static_cast<LogLevel>(12)).dump(), "\"--?--\"");
  EXPECT_EQ(LevelFromJSON("warning").value(), LogLevel::WARN);
  EXPECT_EQ(LevelFromJSON("nonsense").value(), LogLevel::INFO);
  // JSON null reads as INFO, like an empty name.
  EXPECT_EQ(LevelFromJSON(nullptr).value(), LogLevel::INFO);
  EXPECT_EQ(LevelFromJSON(3).error().Message(),
            "json: cannot unmarshal number into Go value of type string");
  EXPECT_EQ(LevelFromJSON(true).error().Message(),
            "json: cannot unmarshal bool into Go value of type string");
  EXPECT_EQ(ToString("a", 2, false), "a 2 false");
}

TEST(LoggerDeath, FatalEndsWithStatusOneWhateverTheThreshold) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Fatal exits with status 1 even at the FATAL threshold, and its line reaches standard error
  // before the exit.
  EXPECT_EXIT(
      {
        Logger log;
        log.SetLevel(LogLevel::FATAL);
        log.Fatal("Failed to load configuration", 2);
      },
      ::testing::ExitedWithCode(1), "level=fatal msg=Failed to load configuration 2");
}

TEST(LoggerDeath, PanicAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern expects the ordinary panic line, then any text including line feeds, then the
  // "panic:" header that Terminate writes before the backtrace.
  EXPECT_DEATH(
      {
        Logger log;
        log.Panic("button lines");
      },
      "level=panic msg=button lines(.|\n)*panic: button lines");
}

}  // namespace
}  // namespace logging
