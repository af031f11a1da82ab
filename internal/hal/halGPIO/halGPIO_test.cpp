/*
 * Tests GPIO on fake ports, first pass by pass on a fake clock and then in real time, including
 * buttons read from a FIFO and a shutdown under a flood of FIFO input. RecordingLogger keeps every
 * log line and throws on PANIC, so Init failures can be caught and checked. Watched provides a
 * watchdog participant whose wake time bounds each pass. PollTest drains the output after every
 * pass, so the timing of press, repeat and release events can be checked exactly.
 */
#include "internal/hal/halGPIO/halGPIO.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "internal/platform/clock.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/fakePort.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "internal/watchdog/notifier.hpp"

namespace buttons {
// Lets gtest print button events in failure messages as {ID Type Duration}.
void PrintTo(const Event& e, std::ostream* os) {
  *os << "{" << String(e.ID) << " " << String(e.Type) << " " << e.Duration << "}";
}
}  // namespace buttons

namespace halGPIO {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using buttons::Action;
using buttons::ID;
using inputs::Direction;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What a PANIC line would end the program with, thrown instead.
struct Panicked {
  std::string message;
};

// Keeps every line as "<severity>: <message>"; Panic and Fatal throw Panicked.
class RecordingLogger final : public dbg::Logger {
 public:
  // Every severity is enabled, so Info and Warning lines are kept too.
  bool Enabled(dbg::Severity) const override { return true; }
  std::vector<std::string> lines;

 protected:
  char FirstEnabledLetter(std::string_view) const override { return 0; }
  void Write(dbg::Severity s, std::string_view msg) override {
    lines.push_back(std::string(dbg::String(s)) + ": " + std::string(msg));
  }
  // Throwing instead of ending the process lets a test catch the PANIC after its line has been
  // recorded.
  [[noreturn]] void Terminate(dbg::Severity s, std::string_view msg) override {
    Write(s, msg);
    throw Panicked{std::string(msg)};
  }
};

// Does nothing and reports interval as the watch interval, from which the watchdog's timing comes;
// PollTest's 2 ms gives wake times 1 ms ahead.
class QuietNotifier final : public watchdog::Notifier {
 public:
  explicit QuietNotifier(helpers::Duration interval) : interval_(interval) {}
  helpers::Error Feed() override { return {}; }
  helpers::Error Ready() override { return {}; }
  helpers::Result<helpers::Duration> StartWatch() override { return interval_; }
  helpers::Error StopWatch() override { return {}; }

 private:
  helpers::Duration interval_;
};

// A watchdog that is never run, for its participant.
struct Watched {
  // A watchdog that could not be made leaves wd null and the fixture unusable, so the failure is
  // reported and the process aborts.
  Watched(dbg::Logger& log, platform::Clock& clock, helpers::Duration interval)
      : notifier(interval) {
    auto made = watchdog::Watchdog::New(&log, &notifier, clock);
    if (!made) {
      ADD_FAILURE() << made.error().Message();
      std::abort();
    }
    wd = std::move(*made);
    participant = &wd->Add("hal gpio");
  }
  QuietNotifier notifier;
  std::unique_ptr<watchdog::Watchdog> wd;
  watchdog::Participant* participant = nullptr;
};

// The expected event; ms is the held time of a repeat and 0 for the first press.
buttons::Event press(ID id, int ms = 0) {
  return {id, Action::Press, ms};
}
buttons::Event release(ID id) {
  return {id, Action::Release, 0};
}

// The poll thread's passes driven one by one on a fake clock. The watchdog's wake time
// (1 ms of the fake clock) bounds every real wait of a pass to 1 ms.
class PollTest : public ::testing::Test {
 protected:
  PollTest() { gpio_.Init(); }

  // Fails the test when the fake port did not take the edge.
  void edge(ID id, Direction d) { ASSERT_TRUE(fakes_.Edge(id, d)); }

  // One pass; the events it sent are collected.
  void step() {
    // A default stop_token can never be stopped, so Step can only return false here if the edge
    // queue was closed.
    ASSERT_TRUE(gpio_.Step(std::stop_token{}, *watched_.participant));
    // TryPop drains without waiting, so the output queue never fills and no pass blocks in send.
    while (auto e = gpio_.Events()->TryPop()) {
      events_.push_back(*e);
    }
  }

  // Moves the clock on by `total` in steps of 50 ms, with one pass after each.
  void hold(std::chrono::milliseconds total) {
    // With 50 ms steps, repeats due at 1000, 1250 and 1500 ms fall exactly on a pass, so the held
    // times come out exact.
    for (auto t = 0ms; t < total; t += 50ms) {
      clock_.Advance(50ms);
      step();
    }
  }

  RecordingLogger log_;
  testsupport::FakeClock clock_;
  testsupport::FakePorts fakes_;
  Watched watched_{log_, clock_, 2ms};
  // Declared after log_, clock_, fakes_ and watched_, so they exist when it is built; members are
  // destroyed in reverse, so gpio_ closes its ports before fakes_ goes.
  GPIO gpio_{log_, fakes_.Opener(), clock_};
  std::vector<buttons::Event> events_;
};

TEST_F(PollTest, InitRequestsTheSixButtonsOnTheirChips) {
  EXPECT_THAT(log_.lines, ::testing::Contains("info: Initialising GPIO Package"));
  std::vector<ID> ids;
  for (const auto& p : gpio_.Pads()) {
    ids.push_back(p.UniqueID);
  }
  EXPECT_THAT(ids, ElementsAre(ID::Pwr, ID::Up, ID::Right, ID::Down, ID::Left, ID::Ok));
  EXPECT_EQ(fakes_.Ports().size(), 4u);
  EXPECT_THAT(fakes_.Port(2)->Lines(), ElementsAre(0, 7, 9));
  EXPECT_THAT(fakes_.Port(3)->Lines(), ElementsAre(0));  // Left only: no power latch here
  EXPECT_EQ(fakes_.Port(0)->Consumer(), "lumbra");
  EXPECT_EQ(gpio_.Events()->Capacity(), 6u);
}

TEST_F(PollTest, AShortPressGivesPressAndRelease) {
  edge(ID::Ok, Direction::Falling);
  step();
  clock_.Advance(200ms);
  edge(ID::Ok, Direction::Rising);
  step();
  // Two more seconds with no repeat show that the release stopped the timer.
  hold(2s);
  EXPECT_THAT(events_, ElementsAre(press(ID::Ok), release(ID::Ok)));
  // Every pass checks in.
  EXPECT_EQ(watched_.participant->NextWake(), clock_.Steady() + 1ms);
}

TEST_F(PollTest, AHeldButtonRepeatsWithItsTimeHeldUntilReleased) {
  edge(ID::Up, Direction::Falling);
  step();
  // Held from 0 to 1600 ms, the press repeats at 1000 ms and then every 250 ms, at 1250 and 1500;
  // the release comes before 1750.
  hold(1600ms);
  edge(ID::Up, Direction::Rising);
  step();
  hold(2s);
  EXPECT_THAT(events_, ElementsAre(press(ID::Up), press(ID::Up, 1000), press(ID::Up, 1250),
                                   press(ID::Up, 1500), release(ID::Up)));
}

TEST_F(PollTest, ButtonsHeldTogetherRepeatIndependently) {
  edge(ID::Up, Direction::Falling);
  step();
  hold(300ms);
  edge(ID::Down, Direction::Falling);
  step();
  hold(1300ms);  // 1600 ms into the Up press
  edge(ID::Up, Direction::Rising);
  step();
  hold(500ms);
  edge(ID::Down, Direction::Rising);
  step();
  hold(1s);
  // Down, pressed at 300 ms, repeats at 1300, 1550, 1800 and 2050 ms of Up's time (held 1000 to
  // 1750), interleaved with Up's repeats at 1000, 1250 and 1500.
  EXPECT_THAT(events_, ElementsAre(press(ID::Up), press(ID::Down), press(ID::Up, 1000),
                                   press(ID::Up, 1250), press(ID::Down, 1000), press(ID::Up, 1500),
                                   press(ID::Down, 1250), release(ID::Up), press(ID::Down, 1500),
                                   press(ID::Down, 1750), release(ID::Down)));
}

// After a 1600 ms stall, one repeat carries 1600 ms and the next is due 250 ms after that pass:
// nothing comes 249 ms later, and it is sent after 1 ms more.
TEST_F(PollTest, ALateRepeatCarriesTheWholeTimeAndTheNextComesARepeatLater) {
  edge(ID::Left, Direction::Falling);
  step();
  clock_.Advance(1600ms);  // the thread was held up
  step();
  clock_.Advance(249ms);
  step();
  clock_.Advance(1ms);
  step();
  // A release without a press only sends the release.
  edge(ID::Right, Direction::Rising);
  step();
  EXPECT_THAT(events_, ElementsAre(press(ID::Left), press(ID::Left, 1600), press(ID::Left, 1850),
                                   release(ID::Right)));
}

// Six queued releases fill the output queue, so the press for the Pwr edge cannot be sent and Step
// waits in send until the stop request makes the push give up.
TEST_F(PollTest, AFullOutputHoldsThePassUntilStop) {
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(gpio_.Events()->TryPush(release(ID::Pwr)));
  }
  edge(ID::Pwr, Direction::Falling);
  std::stop_source stop;
  bool more = true;
  std::jthread pass([&] { more = gpio_.Step(stop.get_token(), *watched_.participant); });
  // Gives the pass time to reach the waiting send; had the stop come first, Step would return
  // false at its first check and the test would pass as well.
  std::this_thread::sleep_for(20ms);
  stop.request_stop();
  pass.join();
  EXPECT_FALSE(more);
  // The size stays 6, so the press was never added.
  EXPECT_EQ(gpio_.Events()->Size(), 6u);
}

TEST(InitFailure, PanicsNamingEveryFailingButton) {
  RecordingLogger log;
  testsupport::FakeClock clock;
  testsupport::FakePorts fakes;
  fakes.FailOpen(2, helpers::Error::New("no chip"));
  fakes.FailAddPin(3, 0, helpers::Error::New("busy"));
  GPIO gpio(log, fakes.Opener(), clock);
  const std::string want =
      "could not initialize GPIO pins: "
      "error creating Pwr/sw1 GPIO Input, group: 2, consumer: 'lumbra' err: error initializing "
      "new chip: no chip; "
      "error creating Up/sw2 GPIO Input, group: 2, consumer: 'lumbra' err: error initializing "
      "new chip: no chip; "
      "error creating Right/sw3 GPIO Input, group: 2, consumer: 'lumbra' err: error initializing "
      "new chip: no chip; "
      "error adding Left/sw5 to GPIO Input: group: 3, pin: 0 err: error initializing line: busy";
  try {
    gpio.Init();
    FAIL() << "Init did not panic";
  } catch (const Panicked& p) {
    EXPECT_EQ(p.message, want);
  }
  // The panic line is written before the throw, so it is the last line logged.
  EXPECT_EQ(log.lines.back(), "panic: " + want);
}

// Waits for the next button event in real time.
std::optional<buttons::Event> next(GPIO& gpio, std::chrono::milliseconds wait = 2s) {
  // Gives nothing when no event comes within wait.
  return gpio.Events()->PopFor(wait);
}

TEST(PollThread, RepeatsInRealTimeAndStopsOnRelease) {
  RecordingLogger log;
  platform::SystemClock clock;
  testsupport::FakePorts fakes;
  Watched watched(log, clock, 200ms);
  // Short delays of 40 ms and then 10 ms keep the real-time test quick.
  GPIO gpio(log, fakes.Opener(), clock, 40ms, 10ms);
  gpio.Init();
  std::jthread poll([&](std::stop_token stop) { gpio.PollForEvents(stop, *watched.participant); });

  ASSERT_TRUE(fakes.Edge(ID::Right, Direction::Falling));
  EXPECT_EQ(next(gpio), press(ID::Right));
  auto first = next(gpio);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Type, Action::Press);
  // In real time only lower bounds hold: the first repeat comes at least 40 ms after the press,
  // and each one after it at least 10 ms later.
  EXPECT_GE(first->Duration, 40);
  auto second = next(gpio);
  ASSERT_TRUE(second);
  EXPECT_GE(second->Duration, first->Duration + 10);

  ASSERT_TRUE(fakes.Edge(ID::Right, Direction::Rising));
  // Repeats sent before the release arrived may still be waiting.
  std::optional<buttons::Event> e;
  while ((e = next(gpio)) && e->Type == Action::Press) {
    EXPECT_EQ(e->ID, ID::Right);
  }
  EXPECT_EQ(e, release(ID::Right));
  // Nothing more within 100 ms shows that the timer stopped.
  EXPECT_FALSE(next(gpio, 100ms));
  poll.request_stop();
  poll.join();
}

// With no chip device under root/dev, the buttons are played from text lines written to the FIFO.
TEST(PollThread, PlaysButtonsFromTheFifoWhenThereAreNoChips) {
  const testsupport::TempDir tmp("halGPIO");
  const fs::path root = tmp.Path();
  fs::create_directories(root / "dev");
  fs::create_directories(root / "run");
  const std::string fifo = (root / "run/buttons").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    RecordingLogger log;
    platform::SystemClock clock;
    Watched watched(log, clock, 200ms);
    GPIO gpio(log, inputs::DefaultPortOpener({(root / "dev/gpiochip").string(), fifo}), clock);
    gpio.Init();
    std::jthread poll(
        [&](std::stop_token stop) { gpio.PollForEvents(stop, *watched.participant); });

    // Opening a FIFO for writing with O_NONBLOCK fails unless a reader already has it open, so
    // success shows the reader is in place.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const std::string text = "press Ok\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(next(gpio), press(ID::Ok));
    // Pads()[5] is Ok, the last in request order; after the press it reads level 0, and after the
    // release level 1.
    EXPECT_EQ(gpio.Pads()[5].ReadPin().Level, 0);
    const std::string up = "release Ok\n";
    ASSERT_EQ(::write(fd, up.data(), up.size()), static_cast<ssize_t>(up.size()));
    ::close(fd);
    EXPECT_EQ(next(gpio), release(ID::Ok));
    EXPECT_EQ(gpio.Pads()[5].ReadPin().Level, 1);
    // Leaving the scope destroys poll first, which requests stop and joins it, and only then gpio,
    // in reverse order of declaration.
    poll.request_stop();
  }
}

TEST(PollThread, WithoutAnOpenerIgnoredFifoLinesAreLoggedThroughTheGPIOsLogger) {
  const testsupport::TempDir tmp("halGPIO");
  const fs::path root = tmp.Path();
  fs::create_directories(root / "dev");
  fs::create_directories(root / "run");
  const std::string fifo = (root / "run/buttons").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // With the guard set to root, the default opener, built from an empty one, reads this FIFO.
  const testsupport::DeviceRootGuard deviceRoot(root.string());
  RecordingLogger log;
  RecordingLogger watchLog;  // the poll thread's check-ins, apart from the reader's lines
  platform::SystemClock clock;
  Watched watched(watchLog, clock, 200ms);
  // The empty opener makes the constructor build the default one with log, which is how the
  // ignored line reaches log.
  GPIO gpio(log, {}, clock);
  gpio.Init();
  std::jthread poll([&](std::stop_token stop) { gpio.PollForEvents(stop, *watched.participant); });

  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const std::string text = "hello\npress Ok\n";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  // The line before the press was handled before it.
  EXPECT_EQ(next(gpio), press(ID::Ok));
  // log holds only the GPIO's own lines, because the watchdog logs to watchLog.
  EXPECT_THAT(log.lines, ElementsAre("info: Initialising GPIO Package",
                                     "warning: ignoring button line \"hello\""));
}

// Keeps the FIFO full of presses and releases until stopped.
class Storm {
 public:
  // writer_ is declared after writing_ and writes_, so both are initialised before the thread
  // starts.
  explicit Storm(std::string fifo) : writer_([this, fifo = std::move(fifo)] { write(fifo); }) {}
  ~Storm() { Stop(); }
  Storm(const Storm&) = delete;
  Storm& operator=(const Storm&) = delete;

  // How many writes the FIFO took so far.
  int Writes() const { return writes_; }
  // Can be called twice: the call from the destructor finds the thread already joined.
  void Stop() {
    writing_ = false;
    if (writer_.joinable()) {
      writer_.join();
    }
  }

 private:
  void write(const std::string& fifo) {
    // Once the reader is gone a write fails with EPIPE instead of ending the test.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    // When no reader has the FIFO open, the open fails and the loop never runs.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    std::string lines;
    for (int i = 0; i < 300; ++i) {
      lines += "press Up\nrelease Up\n";
    }
    // A write may take part of the text: the next one goes on from there.
    std::size_t at = 0;
    // A write that the full FIFO refuses returns no bytes and is retried at once, so the thread
    // keeps trying until Stop.
    while (fd >= 0 && writing_) {
      const ssize_t n = ::write(fd, lines.data() + at, lines.size() - at);
      if (n > 0) {
        // at wraps to 0 at the end of the text, so the same presses and releases are sent over and
        // over.
        at = (at + static_cast<std::size_t>(n)) % lines.size();
        ++writes_;
      }
    }
    ::close(fd);
  }

  std::atomic<bool> writing_ = true;
  std::atomic<int> writes_ = 0;
  std::thread writer_;
};

// Nobody pops the output, so it fills to its capacity of 6 and the poll thread waits in send; the
// loop waits for that and for at least three accepted writes.
TEST(PollThread, AStormNobodyReadsFillsTheQueueAndShutdownStillEnds) {
  const testsupport::TempDir tmp("halGPIO");
  const fs::path root = tmp.Path();
  fs::create_directories(root / "dev");
  fs::create_directories(root / "run");
  const std::string fifo = (root / "run/buttons").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  RecordingLogger log;
  RecordingLogger watchLog;  // the poll thread's check-ins, apart from the reader's lines
  platform::SystemClock clock;
  Watched watched(watchLog, clock, 200ms);
  auto gpio = std::make_unique<GPIO>(
      log, inputs::DefaultPortOpener({(root / "dev/gpiochip").string(), fifo}, &log), clock);
  gpio->Init();
  std::jthread poll([&](std::stop_token stop) { gpio->PollForEvents(stop, *watched.participant); });

  // Hundreds of lines go in while the output fills; then the FIFO stays full and the
  // writer is refused.
  Storm storm(fifo);
  const auto events = gpio->Events();
  while (events->Size() < events->Capacity() || storm.Writes() < 3) {
    std::this_thread::yield();
  }
  EXPECT_EQ(events->Size(), GPIO::kInputEventsCapacity);

  // The poll thread and the FIFO's reader, both held up, still end while the storm goes on.
  auto ended = std::async(std::launch::async, [&] {
    poll.request_stop();
    poll.join();
    // Destroying the GPIO closes the edge queue and then the ports, which include the FIFO's
    // reader.
    gpio.reset();
  });
  const bool prompt = ended.wait_for(5s) == std::future_status::ready;
  storm.Stop();
  // Makes sure shutdown has finished before gpio, poll and the other locals it uses are destroyed.
  ended.wait();
  EXPECT_TRUE(prompt) << "shutdown waited for the storm to end";
  // No warning was logged, because every line of the storm is a valid button line.
  EXPECT_THAT(log.lines, ElementsAre("info: Initialising GPIO Package"));
}

}  // namespace
}  // namespace halGPIO
