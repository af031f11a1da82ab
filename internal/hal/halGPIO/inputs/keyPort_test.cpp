#include "internal/hal/halGPIO/inputs/keyPort.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "internal/logging/logging.hpp"
#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "vorrel/helpers/boundedQueue.hpp"

namespace inputs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using buttons::ID;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ParseKeyLine, ReadsPressAndReleaseOfEveryButton) {
  struct row {
    std::string line;
    std::optional<std::pair<Direction, ID>> want;
  };
  const std::vector<row> rows = {
      {"press Up", {{Direction::Falling, ID::Up}}},
      {"release Up", {{Direction::Rising, ID::Up}}},
      {"  press\tPwrLatch \r", {{Direction::Falling, ID::PwrLatch}}},
      {"RELEASE Ok", {{Direction::Rising, ID::Ok}}},
      {"press Pwr", {{Direction::Falling, ID::Pwr}}},
      {"press Left", {{Direction::Falling, ID::Left}}},
      {"press up", std::nullopt},
      {"press Up/sw2", std::nullopt},
      {"press", std::nullopt},
      {"press ", std::nullopt},
      {"hold Up", std::nullopt},
      {"press None", std::nullopt},
      {"press Up Down", std::nullopt},
      {"", std::nullopt},
  };
  for (const row& r : rows) {
    auto got = ParseKeyLine(r.line);
    ASSERT_EQ(got.has_value(), r.want.has_value()) << '"' << r.line << '"';
    if (got) {
      EXPECT_EQ(got->SignalDirection, r.want->first) << r.line;
      EXPECT_EQ(got->ID, r.want->second) << r.line;
    }
  }
}

class KeyPortTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0); }

  std::shared_ptr<KeyPort> open(int chip, dbg::Logger* logger = nullptr) {
    auto port = KeyPort::Open(chip, "lumbra", fifo_, clock_, logger);
    EXPECT_TRUE(port) << port.error().Message();
    return port ? *port : nullptr;
  }

  // Writes as a short-lived writer does: open, write, close.
  void write(const std::string& text) {
    const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }

  // The next event a handler saw; the reader thread delivers it within a short real wait.
  std::optional<Event> next(std::chrono::milliseconds wait = 2s) { return seen_.PopFor(wait); }

  Handler handler() {
    return [this](const Event& e) { seen_.Push(e); };
  }

  // Writes the lines and then "press Up", and waits for that press: the reader has handled
  // every line before it. A port must have added Up.
  void writeAndSync(const std::string& text) {
    write(text + "press Up\n");
    auto e = next();
    ASSERT_TRUE(e);
    ASSERT_EQ(e->ID, ID::Up);
  }

  testsupport::TempDir tmp_{"keyPort"};
  const std::string fifo_{tmp_ / "buttons"};
  testsupport::FakeClock clock_;
  helpers::BoundedQueue<Event> seen_{32};
  testsupport::MemorySink sink_;
  logging::Logger log_{sink_.sink(), clock_};
};

TEST_F(KeyPortTest, LinesReachTheHandlerOfTheButtonAndSetItsLevel) {
  auto chip2 = open(2);
  auto chip1 = open(1);
  ASSERT_TRUE(chip2 && chip1);
  ASSERT_FALSE(chip2->AddPin(7, ID::Up, handler()));
  ASSERT_FALSE(chip1->AddPin(20, ID::Down, handler()));
  EXPECT_EQ(chip2->AddPin(7, ID::Up, handler()).Message(),
            "error initializing line: device or resource busy");
  EXPECT_EQ(chip2->ReadPin(7).Level, 1);

  write("press Up\n");
  auto e = next();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ID, ID::Up);
  EXPECT_EQ(e->SignalDirection, Direction::Falling);
  EXPECT_EQ(e->Time, clock_.Now());
  EXPECT_EQ(chip2->ReadPin(7).Level, 0);

  // Unknown and overlong lines are skipped; a line may arrive in pieces.
  write("hello\npress Right\n" + std::string(1000, 'x') + "\npress Do");
  write("wn\nrelease Up\n");
  e = next();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ID, ID::Down);
  EXPECT_EQ(e->SignalDirection, Direction::Falling);
  e = next();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ID, ID::Up);
  EXPECT_EQ(e->SignalDirection, Direction::Rising);
  EXPECT_EQ(chip2->ReadPin(7).Level, 1);
  EXPECT_EQ(chip1->ReadPin(20).Level, 0);

  PinLevel missing = chip2->ReadPin(9);
  EXPECT_EQ(missing.Level, 2);
  EXPECT_EQ(missing.Err.Message(), "pin 9 has not been added to port 2");

  // A closed port hears nothing more; the other one still does.
  chip2->Close();
  write("press Up\nrelease Down\n");
  e = next();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ID, ID::Down);
  EXPECT_EQ(e->SignalDirection, Direction::Rising);
  EXPECT_FALSE(next(50ms));
  EXPECT_EQ(chip2->ReadPin(7).Level, 2);
  chip1->Close();
}

TEST_F(KeyPortTest, TheReaderStartsAgainAfterTheLastPortClosed) {
  auto first = open(3);
  ASSERT_TRUE(first);
  first->Close();

  auto again = open(3);
  ASSERT_TRUE(again);
  ASSERT_FALSE(again->AddPin(27, ID::PwrLatch, handler()));
  write("press PwrLatch\n");
  auto e = next();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ID, ID::PwrLatch);
  EXPECT_EQ(again->ReadPin(27).Level, 0);
}

TEST_F(KeyPortTest, AnIgnoredLineIsLoggedOnceMadePrintableAndCut) {
  // Three ports share the FIFO, two with a logger: one line each, to the first port's.
  testsupport::MemorySink otherSink;
  logging::Logger other(otherSink.sink(), clock_);
  auto chip1 = open(1, &log_);
  auto chip2 = open(2, &other);
  auto chip0 = open(0);
  ASSERT_TRUE(chip2 && chip1 && chip0);
  ASSERT_FALSE(chip2->AddPin(7, ID::Up, handler()));

  std::string accents = "x";
  for (int i = 0; i < 50; ++i) {
    accents += "\u00e9";
  }
  std::string lines = "hello\n\x1b[2Jred\xff\"\r\n   \t\n\n";
  lines.append(1000, 'y').append("\n").append(accents).append("\n");
  writeAndSync(lines);
  // The accented line is cut at 79 bytes, before the character that would end at byte 81.
  std::string cut = "x";
  for (int i = 0; i < 39; ++i) {
    cut += "\u00e9";
  }
  EXPECT_THAT(
      sink_.Messages(),
      ElementsAre("level=warning msg=ignoring button line \"hello\"",
                  "level=warning msg=ignoring button line \"\\x1b[2Jred\\xff\\\"\\r\"",
                  "level=warning msg=ignoring button line \"" + std::string(80, 'y') + "\"...",
                  "level=warning msg=ignoring button line \"" + cut + "\"..."));
  EXPECT_THAT(otherSink.Messages(), IsEmpty());

  // A closed port's logger is not used any more; the next one's is.
  chip1->Close();
  sink_.Clear();
  writeAndSync("bye\n");
  EXPECT_THAT(sink_.Messages(), IsEmpty());
  EXPECT_THAT(otherSink.Messages(), ElementsAre("level=warning msg=ignoring button line \"bye\""));
}

TEST_F(KeyPortTest, AFloodOfIgnoredLinesIsCountedAtMostOnceAMinute) {
  auto port = open(2, &log_);
  ASSERT_TRUE(port);
  ASSERT_FALSE(port->AddPin(7, ID::Up, handler()));
  std::string flood;
  for (int i = 0; i < 300; ++i) {
    flood += "bad " + std::to_string(i) + "\n";
  }
  writeAndSync(flood);
  EXPECT_THAT(sink_.Messages(), ElementsAre("level=warning msg=ignoring button line \"bad 0\"",
                                            "level=warning msg=ignoring button line \"bad 1\"",
                                            "level=warning msg=ignoring button line \"bad 2\"",
                                            "level=warning msg=ignoring button line \"bad 3\"",
                                            "level=warning msg=ignoring button line \"bad 4\""));
  sink_.Clear();

  clock_.Advance(59s);
  writeAndSync("bad\nbad\n");
  EXPECT_THAT(sink_.Messages(), IsEmpty());

  // A minute after the first report the count goes out with the next line of any kind.
  clock_.Advance(1s);
  writeAndSync("");
  clock_.Advance(30s);
  writeAndSync("bad\n");
  EXPECT_THAT(sink_.Messages(), ElementsAre("level=warning msg=297 more button lines ignored"));
  sink_.Clear();

  // The next count comes a minute after that one; then, after a quiet minute, lines are
  // logged in full again.
  clock_.Advance(30s);
  writeAndSync("");
  EXPECT_THAT(sink_.Messages(), ElementsAre("level=warning msg=1 more button lines ignored"));
  sink_.Clear();
  clock_.Advance(60s);
  writeAndSync("again\n");
  EXPECT_THAT(sink_.Messages(), ElementsAre("level=warning msg=ignoring button line \"again\""));
}

}  // namespace
}  // namespace inputs
