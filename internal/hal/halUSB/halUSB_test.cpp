#include "internal/hal/halUSB/halUSB.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "internal/logging/logging.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/memorySink.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace halUSB {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the fake watcher did and will do; outlives the watcher, which the USB owns.
struct watcherScript {
  std::deque<common::FileWatchResult> results;  // one per check; nothing once empty
  int checks = 0;
  int closes = 0;
  helpers::Error closeErr;
};

class fakeWatcher final : public filewatcher {
 public:
  explicit fakeWatcher(std::shared_ptr<watcherScript> s) : s_(std::move(s)) {}
  common::FileWatchResult CheckFileWatcherEvent(
      std::shared_ptr<common::FileWatcherState>&) override {
    ++s_->checks;
    if (s_->results.empty()) {
      return {};
    }
    common::FileWatchResult r = s_->results.front();
    s_->results.pop_front();
    return r;
  }
  helpers::Error Close() override {
    ++s_->closes;
    return s_->closeErr;
  }

 private:
  std::shared_ptr<watcherScript> s_;
};

class USBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "sys/devices/platform/udc");
    log_.SetLevel(logging::LogLevel::DEBUG);
  }

  void put(const std::string& content) { std::ofstream(stateFile_, std::ios::binary) << content; }
  std::unique_ptr<USB> withFake() {
    return std::make_unique<USB>(log_, stateFile_, std::make_unique<fakeWatcher>(script_));
  }
  // The lines logged since the last call.
  std::vector<std::string> newMessages() {
    std::vector<std::string> out = sink_.Messages();
    sink_.Clear();
    return out;
  }

  // Set before stateFile_, which is made under it.
  testsupport::TempDir tmp_{"halUSB"};
  const fs::path root_{tmp_.Path()};
  const std::string stateFile_ = (root_ / "sys/devices/platform/udc/state").string();
  std::shared_ptr<watcherScript> script_ = std::make_shared<watcherScript>();
  testsupport::FakeClock clock_;
  testsupport::MemorySink sink_;
  logging::Logger log_{sink_.sink(), clock_};
};

const common::FileChangeEvent kWrite{"state", common::FileOp::Write};
constexpr const char* kMissing = "<missing>";
constexpr const char* kKeep = "";

enum class Watch { Nothing, Event, EventWithError };

struct Step {
  std::string file;  // new content, kKeep or kMissing
  Watch watch;
  bool connected;
  std::string log;  // the line logged, or ""
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

const std::string kOn = "level=info msg=USB connected: true (configured)";
const std::string kOff = "level=info msg=USB connected: false (not attached)";

// Until the file has been read once it is read on every pass; after that only when the
// watcher reports a change without an error.
TEST_F(USBTest, StateSequences) {
  const Scenario scenarios[] = {
      {"host at start",
       {{"configured\n", Watch::Nothing, true, kOn},
        {"not attached", Watch::Nothing, true, ""},  // not read again without an event
        {kKeep, Watch::EventWithError, true, "level=debug msg=usbState watcher error: boom"},
        {kKeep, Watch::Event, false, kOff},
        {"configured", Watch::Event, true, kOn},
        {"suspended", Watch::Event, true, ""},  // any state but "not attached" is a host
        {kMissing, Watch::Event, true, ""}}},   // an unreadable file changes nothing
      {"no host at start",
       {{"not attached\n", Watch::Nothing, false, ""},
        {kKeep, Watch::Nothing, false, ""},
        {"configured", Watch::Nothing, false, ""},  // not read again without an event
        {kKeep, Watch::Event, true, kOn},
        {"not attached", Watch::Nothing, true, ""},
        {kKeep, Watch::Event, false, kOff}}},
      {"file missing at start",
       {{kMissing, Watch::Nothing, false, ""},
        {kMissing, Watch::Event, false, ""},
        {"  configured  ", Watch::Nothing, true, kOn},  // no read has succeeded yet
        {"not attached", Watch::Nothing, true, ""}}},
  };
  for (const Scenario& sc : scenarios) {
    SCOPED_TRACE(sc.name);
    fs::remove(stateFile_);
    newMessages();
    auto usb = withFake();
    EXPECT_FALSE(usb->IsConnected());
    int n = 0;
    for (const Step& st : sc.steps) {
      SCOPED_TRACE("step " + std::to_string(n++));
      if (st.file == kMissing) {
        fs::remove(stateFile_);
      } else if (st.file != kKeep) {
        put(st.file);
      }
      if (st.watch == Watch::Event) {
        script_->results.push_back({kWrite, {}});
      } else if (st.watch == Watch::EventWithError) {
        script_->results.push_back({kWrite, helpers::Error::New("boom")});
      }
      EXPECT_FALSE(usb->Update());
      EXPECT_EQ(usb->IsConnected(), st.connected);
      EXPECT_EQ(fs::exists(stateFile_), st.file != kMissing);  // never created
      EXPECT_EQ(newMessages(),
                st.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{st.log});
    }
    EXPECT_TRUE(script_->results.empty());
  }
}

// Counts the openings of one file, from the kernel's own notifications.
class openCounter {
 public:
  explicit openCounter(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_TRUE(fd_.Valid());
    EXPECT_GE(::inotify_add_watch(fd_.Get(), path.c_str(), IN_OPEN), 0);
  }

  // The openings since the last call. Called after every one that matters: the kernel
  // merges an event into an identical one still queued.
  int Take() {
    alignas(inotify_event) char buf[4096];
    int n = 0;
    for (;;) {
      const ssize_t got = ::read(fd_.Get(), buf, sizeof buf);
      if (got <= 0) {
        return n;
      }
      for (ssize_t off = 0; off < got;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
        n += (ev->mask & IN_OPEN) != 0 ? 1 : 0;
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    }
  }

 private:
  platform::UniqueFd fd_;
};

// With no host at start the state does not change, yet after the first read the file is
// opened again only for a watcher event: not on every 10 ms pass.
TEST_F(USBTest, StateFileIsReadOnceThenOnlyOnEvents) {
  put("not attached\n");
  auto usb = withFake();
  openCounter opens(stateFile_);
  const auto passes = [&](int n) {
    int total = 0;
    for (int i = 0; i < n; ++i) {
      usb->Update();
      total += opens.Take();
    }
    return total;
  };
  EXPECT_EQ(passes(1), 1);
  EXPECT_EQ(passes(100), 0);
  script_->results.push_back({kWrite, {}});
  EXPECT_EQ(passes(1), 1);
  EXPECT_EQ(passes(100), 0);
  script_->results.push_back({kWrite, helpers::Error::New("boom")});  // not an event
  EXPECT_EQ(passes(1), 0);
  EXPECT_FALSE(usb->IsConnected());
  // No host all along: nothing logged at INFO.
  EXPECT_EQ(newMessages(),
            std::vector<std::string>{"level=debug msg=usbState watcher error: boom"});
}

// A watcher error is logged at DEBUG when it differs from the last one logged, so a
// repeating failure is logged once.
TEST_F(USBTest, WatcherErrorsLoggedOncePerChange) {
  put("configured");
  auto usb = withFake();
  usb->Update();
  newMessages();
  for (const char* text : {"queue overflow", "queue overflow", "", "queue overflow", "gone", "gone",
                           "queue overflow"}) {
    common::FileWatchResult r;
    if (*text != '\0') {
      r.Err = helpers::Error::New(text);  // a new error each time, as the watcher makes them
    }
    script_->results.push_back(r);
    usb->Update();
  }
  EXPECT_EQ(newMessages(), (std::vector<std::string>{
                               "level=debug msg=usbState watcher error: queue overflow",
                               "level=debug msg=usbState watcher error: gone",
                               "level=debug msg=usbState watcher error: queue overflow",
                           }));
}

TEST_F(USBTest, CloseAndNoWatcher) {
  put("configured");
  USB none(log_, stateFile_, nullptr);
  EXPECT_FALSE(none.Update());
  EXPECT_FALSE(none.IsConnected());
  EXPECT_FALSE(none.Close());

  script_->closeErr = helpers::Error::New("close failed");
  auto usb = withFake();
  EXPECT_EQ(usb->Close(), script_->closeErr);
  EXPECT_FALSE(usb->Close());  // dropped: nothing more to close
  usb->Update();
  EXPECT_EQ(script_->checks, 0);
  EXPECT_EQ(script_->closes, 1);
  EXPECT_FALSE(usb->IsConnected());
  EXPECT_TRUE(newMessages().empty());
}

// With the real watcher: the state at start, then a change seen through the watcher once
// the file has been written and the debounce time has passed.
TEST_F(USBTest, NewWatchesTheStateFile) {
  log_.SetLevel(logging::LogLevel::INFO);  // without the watcher's own event lines
  put("configured\n");
  auto usb = New(log_, stateFile_, clock_);
  usb->Update();
  EXPECT_TRUE(usb->IsConnected());
  EXPECT_EQ(newMessages(), (std::vector<std::string>{"level=info msg=usbState started OK", kOn}));

  put("not attached\n");
  const auto giveUp = std::chrono::steady_clock::now() + 5s;
  while (usb->IsConnected() && std::chrono::steady_clock::now() < giveUp) {
    usb->Update();
    clock_.Advance(1s);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_FALSE(usb->IsConnected());
  EXPECT_EQ(newMessages(), std::vector<std::string>{kOff});
  EXPECT_FALSE(usb->Close());
}

}  // namespace
}  // namespace halUSB
