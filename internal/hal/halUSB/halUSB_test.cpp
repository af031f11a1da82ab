#include "internal/hal/halUSB/halUSB.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "internal/logging/logging.hpp"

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
  void TearDown() override { fs::remove_all(root_); }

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
  const fs::path root_ = fs::path(::testing::TempDir()) / ("halUSB_" + std::to_string(::getpid()));
  const std::string stateFile_ = (root_ / "sys/devices/platform/udc/state").string();
  std::shared_ptr<watcherScript> script_ = std::make_shared<watcherScript>();
  platform::FakeClock clock_;
  logging::MemorySink sink_;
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

// Until the first change of state the file is read on every pass; after it only when the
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
        {"configured", Watch::Nothing, true, kOn},  // read again without an event
        {"not attached", Watch::Nothing, true, ""},
        {kKeep, Watch::Event, false, kOff}}},
      {"file missing at start",
       {{kMissing, Watch::Nothing, false, ""},
        {kMissing, Watch::Event, false, ""},
        {"  configured  ", Watch::Nothing, true, kOn}}},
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
