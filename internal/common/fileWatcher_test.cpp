/*
 * Drives real watchers against a temporary directory while a fake clock stands in for time, so
 * debounce deadlines are crossed exactly rather than waited for. The fixture builds each watcher
 * with its own logger and clock and keeps one debounce state across that watcher's checks. A
 * notification test changes files, then settle() takes the kernel events while the clock stands
 * still, then expectAfterDebounce() steps the clock up to the deadline and over it. That order
 * matters, because a path's quiet time runs from the check that takes its last event. Polling
 * tests compare listings check by check, and the last test drives GuardedWatcher through a
 * counting fake of FileWatching.
 */
#include "internal/common/fileWatcher.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "internal/testsupport/fakeClock.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace common {

// Found by gtest through argument-dependent lookup, so failed comparisons of events print as the
// quoted name and operations instead of raw bytes.
void PrintTo(const FileChangeEvent& e, std::ostream* os) {
  *os << e.String();
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Keeps every line as "<severity>: <message>".
class RecordingLogger final : public dbg::Logger {
 public:
  // Every severity is enabled, so trace and debug lines are recorded too; the write-burst test
  // counts them.
  bool Enabled(dbg::Severity) const override { return true; }
  std::vector<std::string> lines;

  // Matches a whole line, so the caller must include the "<severity>: " prefix.
  bool Has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

 protected:
  char FirstEnabledLetter(std::string_view) const override { return 0; }
  void Write(dbg::Severity s, std::string_view msg) override {
    lines.push_back(std::string(dbg::String(s)) + ": " + std::string(msg));
  }
  [[noreturn]] void Terminate(dbg::Severity, std::string_view) override { std::abort(); }
};

// The stream is a temporary, so it is flushed and closed at the end of this statement, before the
// caller starts waiting for kernel events. The default mode replaces the contents; std::ios::app
// appends instead.
void writeFile(const std::string& path, const std::string& text,
               std::ios::openmode mode = std::ios::trunc) {
  std::ofstream(path, std::ios::out | mode) << text;
}

class FileWatcherTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Uses the fixture's logger and fake clock. A construction error is only a non-fatal failure,
  // and the watcher is still returned, since construction always yields one.
  std::unique_ptr<HVFileWatcher> watch(const std::vector<std::string>& paths,
                                       bool notification = true, bool pollInitOnly = false) {
    auto [w, err] = NewHVFileWatcher("w", log_, paths, notification, pollInitOnly, clock_);
    EXPECT_FALSE(err) << err.Message();
    return std::move(w);
  }

  // Checks until the watcher has taken every kernel event caused so far (the kernel needs
  // a moment to deliver them); the clock stands still, so nothing may be reported.
  void settle(HVFileWatcher& w) {
    // Real time, not the fake clock: the kernel delivers events in real time, and the fake clock
    // must not move here.
    const auto giveUp = std::chrono::steady_clock::now() + 2s;
    for (;;) {
      const FileWatchResult r = w.CheckFileWatcherEvent(state_);
      // An event here would mean something was reported without the fake clock moving past a
      // debounce time.
      ASSERT_FALSE(r.Event) << r.Event->String();
      ASSERT_FALSE(r.Err) << r.Err.Message();
      if (w.Settled()) {
        return;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "kernel events not delivered";
      std::this_thread::sleep_for(1ms);
    }
  }

  // Nothing until the debounce time has passed since the last event was taken, then `want`
  // (or still nothing) once, then nothing more.
  void expectAfterDebounce(HVFileWatcher& w, const std::optional<FileChangeEvent>& want) {
    // With the default 100 ms, the check at 99.999999 ms after the last taken event finds nothing
    // and the check at exactly 100 ms reports, so the boundary is tested to the nanosecond.
    clock_.Advance(w.MaxWaitInBetween - 1ns);
    EXPECT_FALSE(w.CheckFileWatcherEvent(state_).Event) << "before the debounce time";
    clock_.Advance(1ns);
    const FileWatchResult r = w.CheckFileWatcherEvent(state_);
    EXPECT_EQ(r.Event, want);
    EXPECT_FALSE(r.Err);
    // Ten more debounce times (1 s at 100 ms) must still find nothing, so the event is reported
    // only once.
    clock_.Advance(10 * w.MaxWaitInBetween);
    EXPECT_FALSE(w.CheckFileWatcherEvent(state_).Event) << "reported twice";
  }

  // dir_ is initialised from tmp_, which works only because tmp_ is declared first and members are
  // initialised in declaration order.
  testsupport::TempDir tmp_{"fileWatcher"};
  const fs::path dir_{tmp_.Path()};
  RecordingLogger log_;
  testsupport::FakeClock clock_;
  // Starts empty, and the first check fills it in. Tests reset it whenever they build a new
  // watcher, so no pending entry carries over from an earlier one.
  std::shared_ptr<FileWatcherState> state_;
};

// The operations are given out of order but printed in the fixed order; the quote and newline in
// the name come out escaped; and an empty set leaves nothing after ": ".
TEST(FileChangeEventText, QuotedNameAndOperations) {
  const struct {
    FileChangeEvent ev;
    const char* want;
  } cases[] = {
      {{"/mnt/user/config.json", FileOp::Write}, R"("/mnt/user/config.json": WRITE)"},
      {{"a \"b\"\n",
        FileOp::Chmod | FileOp::Rename | FileOp::Write | FileOp::Remove | FileOp::Create},
       R"("a \"b\"\n": CREATE|REMOVE|WRITE|RENAME|CHMOD)"},
      {{"", FileOp{}}, R"("": )"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.ev.String(), c.want);
    EXPECT_EQ(helpers::TextOf(c.ev), c.want);
  }
}

TEST_F(FileWatcherTest, Construction) {
  fs::create_directory(path("poll"));
  const struct {
    const char* name;
    // The real temporary path is not known when the table is written, so each "@" is replaced
    // before use.
    std::vector<std::string> paths;  // "@" stands for the temporary directory
    bool notification;
    std::string wantErr;                 // "" for none
    std::vector<std::string> wantLines;  // in order, "@" as above
  } cases[] = {
      {"no paths",
       {},
       true,
       "Error creating w: Empty watch list",
       {"error: Error creating w: Empty watch list"}},
      {"no paths, polling",
       {},
       false,
       "Error creating w: Empty watch list",
       {"error: Error creating w: Empty watch list"}},
      {"absent file in a directory that exists",
       {"@/absent", ""},
       true,
       "",
       {"info: w started OK"}},
      {"directory missing",
       {"@/absent", "@/missing/file"},
       true,
       "",
       {"error: w on file @/missing/file failed: no such file or directory",
        "info: w started (with errors)"}},
      {"polling", {"@/poll", "@/ignored"}, false, "", {"info: w(poll) started OK"}},
      {"polling without a directory name",
       {""},
       false,
       "",
       {"info: w(poll) had empty directory name?"}},
      {"a path holding a NUL byte is not cut",
       {"@/absent\0/x"s},
       true,
       "",
       {"error: w on file @/absent\\x00/x failed: watch \"@/absent\\x00/x\": holds a NUL byte",
        "info: w started (with errors)"}},
      {"polling a directory holding a NUL byte",
       {"@/poll\0x"s},
       false,
       "Error creating w(poll): open \"@/poll\\x00x\": holds a NUL byte",
       {"error: Error creating w(poll): open \"@/poll\\x00x\": holds a NUL byte"}},
      {"polling a missing directory",
       {"@/missing"},
       false,
       "Error creating w(poll): open @/missing: no such file or directory",
       {"error: Error creating w(poll): open @/missing: no such file or directory"}},
  };
  // Replaces every "@" in turn, searching from the start after each replacement.
  auto expand = [&](std::string s) {
    for (std::size_t at; (at = s.find('@')) != std::string::npos;) {
      s.replace(at, 1, dir_.string());
    }
    return s;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.lines.clear();
    std::vector<std::string> paths;
    for (const std::string& p : c.paths) {
      paths.push_back(expand(p));
    }
    auto [w, err] = NewHVFileWatcher("w", log_, paths, c.notification, false, clock_);
    // A watcher comes back even when construction fails, so the check and close below run for
    // every case.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(err ? err.Message() : "", expand(c.wantErr));
    std::vector<std::string> want;
    for (const std::string& l : c.wantLines) {
      want.push_back(expand(l));
    }
    EXPECT_EQ(log_.lines, want);
    // 100 ms is the default debounce time in both modes.
    EXPECT_EQ(w->MaxWaitInBetween, 100ms);

    // Every case, failed ones included, must answer an empty first check and two closes without
    // error.
    std::shared_ptr<FileWatcherState> state;
    const FileWatchResult r = w->CheckFileWatcherEvent(state);
    EXPECT_FALSE(r.Event);
    EXPECT_FALSE(r.Err);
    EXPECT_FALSE(w->Close());
    EXPECT_FALSE(w->Close()) << "a second close";
  }
}

// Three writes 30 ms apart are each shorter than both debounce times, so every write restarts the
// wait. At 100 ms, the writes are taken at 0, 30 and 60 ms, and the single event comes at 160 ms.
// Pending stays at 1 throughout because all the writes are to one path.
TEST_F(FileWatcherTest, WriteBurstGivesOneEventAfterTheLastWrite) {
  const std::string file = path("config.json");
  writeFile(file, "{}");
  for (const helpers::Duration wait : {helpers::Duration{100ms}, helpers::Duration{1s}}) {
    SCOPED_TRACE(helpers::FormatDuration(wait));
    auto w = watch({file});
    w->MaxWaitInBetween = wait;
    // A new watcher needs an empty debounce state, so the state left over from the previous wait
    // value is dropped.
    state_.reset();
    log_.lines.clear();
    for (int i = 0; i < 3; ++i) {
      if (i > 0) {
        clock_.Advance(30ms);
      }
      writeFile(file, "{\"n\": " + std::to_string(i) + "}");
      ASSERT_NO_FATAL_FAILURE(settle(*w));
      ASSERT_NE(state_, nullptr);
      EXPECT_EQ(state_->Pending(), 1u);
    }
    expectAfterDebounce(*w, FileChangeEvent{file, FileOp::Write});
    EXPECT_EQ(state_->Pending(), 0u);

    // A report logs one trace line and one debug line. In notification mode the debug line has
    // nothing after " - ", and exactly one debug line shows that the burst gave a single report.
    const std::string text = "w File Change Event: \"" + file + "\": WRITE";
    EXPECT_TRUE(log_.Has("trace: " + text));
    EXPECT_TRUE(log_.Has("debug: " + text + "\n - \n"));
    EXPECT_EQ(std::count_if(log_.lines.begin(), log_.lines.end(),
                            [](const std::string& l) { return l.starts_with("debug: "); }),
              1);
  }
}

// Only a burst of creations and writes is reported, as the last operation of the burst. Removal,
// renaming away and a mode change give nothing, and so does another name in the same directory,
// because the parent directory is filtered by name.
TEST_F(FileWatcherTest, NotificationCases) {
  const std::string file = path("settings.json");
  const std::string temp = path("settings.json.tmp");
  const struct {
    const char* name;
    bool existsAtStart;
    std::function<void()> change;
    std::optional<FileOp> want;
  } cases[] = {
      {"write", true, [&] { writeFile(file, "new"); }, FileOp::Write},
      {"created empty", false, [&] { writeFile(file, ""); }, FileOp::Create},
      {"created with content (the last event of the burst)", false, [&] { writeFile(file, "new"); },
       FileOp::Write},
      {"created then removed", false,
       [&] {
         writeFile(file, "");
         fs::remove(file);
       },
       FileOp::Create},
      {"replaced by renaming a new file over it", true,
       [&] {
         writeFile(temp, "new");
         fs::rename(temp, file);
       },
       FileOp::Create},
      {"removed", true, [&] { fs::remove(file); }, std::nullopt},
      {"renamed away", true, [&] { fs::rename(file, temp); }, std::nullopt},
      {"mode changed", true, [&] { ::chmod(file.c_str(), 0600); }, std::nullopt},
      {"another file in the directory", true, [&] { writeFile(path("other"), "x"); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both names are cleared before each case, so existsAtStart alone decides the starting state;
    // removing a missing file just returns false.
    fs::remove(file);
    fs::remove(temp);
    if (c.existsAtStart) {
      writeFile(file, "old");
    }
    // The watcher starts after the setup write, so the "old" contents are never reported.
    auto w = watch({file});
    state_.reset();
    c.change();
    ASSERT_NO_FATAL_FAILURE(settle(*w));
    std::optional<FileChangeEvent> want;
    if (c.want) {
      want = FileChangeEvent{file, *c.want};
    }
    expectAfterDebounce(*w, want);
  }
}

// Watching a directory, even with a trailing slash, reports each entry under its full path. A
// removed entry is not reported.
TEST_F(FileWatcherTest, WatchedDirectoryReportsItsEntries) {
  const std::string usb = path("usbmount");
  fs::create_directory(usb);
  auto w = watch({usb + "/"});

  writeFile(usb + "/stick.cfg", "");
  ASSERT_NO_FATAL_FAILURE(settle(*w));
  expectAfterDebounce(*w, FileChangeEvent{usb + "/stick.cfg", FileOp::Create});

  fs::remove(usb + "/stick.cfg");
  ASSERT_NO_FATAL_FAILURE(settle(*w));
  expectAfterDebounce(*w, std::nullopt);
}

// Each file has its own debounce time: files changed together are each reported once, the
// one whose last change came first first, one per check.
TEST_F(FileWatcherTest, FilesChangedTogetherAreEachReported) {
  const std::string usb = path("usbmount");
  fs::create_directory(usb);
  const std::string station = usb + "/wpa_supplicant.conf";
  const std::string notes = usb + "/notes.txt";
  auto w = watch({usb});

  // The station file is taken at 0 ms and the notes at 50 ms, so with 100 ms they fall due at 100
  // and 150 ms. The checks at 100 ms give the station file and then nothing, and the notes follow
  // exactly at 150 ms.
  writeFile(station, "network={}\n");
  ASSERT_NO_FATAL_FAILURE(settle(*w));
  clock_.Advance(50ms);
  writeFile(notes, "notes");
  ASSERT_NO_FATAL_FAILURE(settle(*w));
  EXPECT_EQ(state_->Pending(), 2u);

  // The station file's quiet time has passed, the notes' not yet.
  clock_.Advance(50ms);
  FileWatchResult r = w->CheckFileWatcherEvent(state_);
  EXPECT_EQ(r.Event, (FileChangeEvent{station, FileOp::Write}));
  EXPECT_FALSE(w->CheckFileWatcherEvent(state_).Event);
  clock_.Advance(50ms - 1ns);
  EXPECT_FALSE(w->CheckFileWatcherEvent(state_).Event);
  clock_.Advance(1ns);
  r = w->CheckFileWatcherEvent(state_);
  EXPECT_EQ(r.Event, (FileChangeEvent{notes, FileOp::Write}));
  clock_.Advance(1s);
  EXPECT_FALSE(w->CheckFileWatcherEvent(state_).Event);
  EXPECT_EQ(state_->Pending(), 0u);
  // Nothing is pending any more, so the next check starts from a new, empty state.
  state_.reset();

  // Two archives copied at once, due at the same time: both, one per check.
  const std::string first = usb + "/first.swu";
  const std::string second = usb + "/second.swu";
  writeFile(first, "1");
  writeFile(second, "2");
  ASSERT_NO_FATAL_FAILURE(settle(*w));
  // Both files are taken in one settle and fall due together. Three checks yield exactly two
  // events, one per check, and they are sorted because their order is not fixed here.
  clock_.Advance(w->MaxWaitInBetween);
  std::vector<std::string> got;
  for (int i = 0; i < 3; ++i) {
    if (const FileWatchResult c = w->CheckFileWatcherEvent(state_); c.Event) {
      got.push_back(c.Event->Name);
    }
  }
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{first, second}));
}

// More events than the queue holds: the reader waits for room instead of dropping them, so
// every path is still reported.
TEST_F(FileWatcherTest, AFullQueueHoldsTheReaderBackWithoutLoss) {
  const std::string a = path("a");
  const std::string b = path("b");
  writeFile(a, "");
  writeFile(b, "");
  auto w = watch({a, b});
  // Alternate the files so the kernel does not merge the events into one.
  for (int i = 0; i < 200; ++i) {
    // Each append adds a Write for one of two paths, and each path's writes collapse into one
    // pending entry.
    writeFile(i % 2 == 0 ? a : b, "x", std::ios::app);
  }
  ASSERT_NO_FATAL_FAILURE(settle(*w));
  clock_.Advance(w->MaxWaitInBetween);
  std::vector<std::string> got;
  for (int i = 0; i < 3; ++i) {
    const FileWatchResult r = w->CheckFileWatcherEvent(state_);
    if (r.Event) {
      EXPECT_EQ(r.Event->Op, FileOp::Write);
      got.push_back(r.Event->Name);
    }
  }
  // The names are compared unsorted, so a must be reported before b.
  EXPECT_EQ(got, (std::vector<std::string>{a, b}));
  // Zero dropped and no warning lines means the full queue held the reader back and lost nothing.
  EXPECT_EQ(w->DroppedEvents(), 0u);
  for (const std::string& l : log_.lines) {
    EXPECT_FALSE(l.starts_with("warning: ")) << l;
  }
  EXPECT_FALSE(w->Close());
}

// Far more files than may wait at once: at most kMaxPendingPaths wait for their quiet time,
// the changes of the others wait their turn, and every file is reported once. The clock
// moves 10 ms per check, as in the main loop, while the kernel's events are all taken or
// every place is in use.
TEST_F(FileWatcherTest, ManyFilesAtOnceAreAllReported) {
  const std::string usb = path("usbmount");
  fs::create_directory(usb);
  auto w = watch({usb});
  // 300 files is far more than the 64 pending places, so most changes must wait their turn.
  constexpr int kFiles = 300;
  std::vector<std::string> want;
  for (int i = 0; i < kFiles; ++i) {
    want.push_back(usb + "/archive" + std::to_string(1000 + i) + ".swu");
    writeFile(want.back(), "archive");
  }
  std::vector<std::string> got;
  std::size_t mostPending = 0;
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  while (got.size() < want.size()) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << got.size() << " reported";
    const FileWatchResult r = w->CheckFileWatcherEvent(state_);
    ASSERT_FALSE(r.Err) << r.Err.Message();
    if (r.Event) {
      got.push_back(r.Event->Name);
    }
    mostPending = std::max(mostPending, state_->Pending());
    // Time moves only once the kernel's events are all taken or every place is full. A due time
    // therefore cannot pass while events for other paths are still arriving, and with 10 ms per
    // step and 100 ms of debounce the first 64 paths wait about ten steps.
    if (w->Settled() || state_->Pending() == kMaxPendingPaths) {
      clock_.Advance(10ms);
    }
  }
  // After everything has been reported, a further debounce time gives nothing, so no file was
  // reported twice.
  ASSERT_NO_FATAL_FAILURE(settle(*w));
  clock_.Advance(w->MaxWaitInBetween);
  EXPECT_FALSE(w->CheckFileWatcherEvent(state_).Event);
  // The peak equals kMaxPendingPaths exactly, so the cap was both reached and never exceeded.
  EXPECT_EQ(mostPending, kMaxPendingPaths);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
  EXPECT_EQ(w->DroppedEvents(), 0u);
  EXPECT_FALSE(w->Close());
}

TEST_F(FileWatcherTest, CloseStopsTheNotifications) {
  const std::string file = path("f");
  auto w = watch({file});
  // Once closed, the later write gives no event even after 3 s of fake time, and a second Close
  // still returns no error.
  EXPECT_FALSE(w->Close());
  writeFile(file, "x");
  for (int i = 0; i < 3; ++i) {
    clock_.Advance(1s);
    EXPECT_FALSE(w->CheckFileWatcherEvent(state_).Event);
  }
  EXPECT_FALSE(w->Close());
}

TEST_F(FileWatcherTest, PollingFirstListing) {
  writeFile(path("one"), "1");
  writeFile(path("two"), "22");
  for (const bool initOnly : {true, false}) {
    SCOPED_TRACE(initOnly);
    // Polling mode watches a single directory. With initOnly the first check only records the
    // listing.
    auto w = watch({dir_.string()}, false, initOnly);
    const FileWatchResult first = w->CheckFileWatcherEvent(state_);
    if (initOnly) {
      EXPECT_FALSE(first.Event);
    } else {
      // One of the two, whichever the directory lists first; the other is absorbed.
      ASSERT_TRUE(first.Event);
      EXPECT_EQ(first.Event->Op, FileOp::Create);
      EXPECT_TRUE(first.Event->Name == path("one") || first.Event->Name == path("two"))
          << first.Event->Name;
    }
    // Each check compares against the newest listing, so whatever change the first check did not
    // report is not reported later either.
    EXPECT_FALSE(w->CheckFileWatcherEvent(state_).Event);
  }
}

TEST_F(FileWatcherTest, PollingChanges) {
  writeFile(path("keep"), "k");
  // The trailing slash is accepted, and the first check only records "keep", so each step below is
  // judged against the listing left by the step before.
  auto w = watch({dir_.string() + "/"}, false, true);
  ASSERT_FALSE(w->CheckFileWatcherEvent(state_).Event);

  const struct {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> want;  // the possible names; none for no event
    FileOp op;
  } steps[] = {
      {"nothing changed", [] {}, {}, {}},
      {"two new files: one reported",
       [&] {
         writeFile(path("b"), "b");
         writeFile(path("c"), "c");
       },
       {path("b"), path("c")},
       FileOp::Create},
      {"the other one was absorbed", [] {}, {}, {}},
      {"name changed in case only",
       [&] { fs::rename(path("b"), path("B")); },
       {path("B")},
       FileOp::Rename},
      {"size changed", [&] { writeFile(path("keep"), "kk"); }, {path("keep")}, FileOp::Create},
      {"stamped in 2286, beyond a 64-bit count of nanoseconds",
       [&] {
         // The access time is left as it is, and the modification time is set to 10,000,000,000 s,
         // beyond the roughly 9.22e9 s that a signed 64-bit nanosecond count can hold.
         const timespec times[2] = {{0, UTIME_OMIT}, {10'000'000'000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, path("keep").c_str(), times, 0), 0);
       },
       {path("keep")},
       FileOp::Create},
      {"a new file beside an old one of another case",
       [&] { writeFile(path("C"), "C"); },
       {path("C")},
       FileOp::Create},
      {"removed", [&] { fs::remove(path("c")); }, {path("c")}, FileOp::Remove},
      {"nothing changed again", [] {}, {}, {}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    const FileWatchResult r = w->CheckFileWatcherEvent(state_);
    EXPECT_FALSE(r.Err);
    if (s.want.empty()) {
      EXPECT_FALSE(r.Event) << r.Event->String();
      continue;
    }
    ASSERT_TRUE(r.Event);
    EXPECT_EQ(r.Event->Op, s.op);
    EXPECT_NE(std::find(s.want.begin(), s.want.end(), r.Event->Name), s.want.end())
        << r.Event->Name;
  }

  // The report carries the new listing, in directory order.
  const std::string& last = log_.lines.back();
  EXPECT_TRUE(last.starts_with("debug: w File Change Event: \"" + path("c") + "\": REMOVE\n - \n"))
      << last;
  for (const char* entry : {"keep (2)", "B (1)", "C (1)"}) {
    EXPECT_NE(last.find(entry), std::string::npos) << entry;
  }
  EXPECT_EQ(last.find("c (1)"), std::string::npos);
  EXPECT_FALSE(w->Close());
}

// A watcher that answers one event per check, fills the debounce state in as the real one
// does, and counts its closes.
class CountingWatching final : public FileWatching {
 public:
  FileWatchResult CheckFileWatcherEvent(std::shared_ptr<FileWatcherState>& data) override {
    if (!data) {
      data = std::make_shared<FileWatcherState>();
    }
    states.push_back(data.get());
    return {FileChangeEvent{"/mnt/usbmount/a.swu", FileOp::Create}, {}};
  }
  helpers::Error Close() override {
    ++*closes;
    return {};
  }
  std::vector<const FileWatcherState*> states;
  std::shared_ptr<int> closes = std::make_shared<int>(0);
};

TEST(GuardedWatcher, ChecksReachTheWatcherUntilItIsClosed) {
  auto owned = std::make_unique<CountingWatching>();
  CountingWatching& watching = *owned;
  // A copy is kept because `watching` no longer refers to a live object once Close has destroyed
  // the fake.
  const std::shared_ptr<int> closes = watching.closes;
  GuardedWatcher guarded(std::move(owned));

  // A watcher already there is kept.
  bool made = false;
  // The function must not run while a watcher is already held.
  guarded.SetIfNone([&] {
    made = true;
    return std::unique_ptr<FileWatching>();
  });
  EXPECT_FALSE(made);

  for (int i = 0; i < 2; ++i) {
    const FileWatchResult r = guarded.Check();
    ASSERT_TRUE(r.Event);
    EXPECT_EQ(r.Event->Name, "/mnt/usbmount/a.swu");
  }
  ASSERT_EQ(watching.states.size(), 2U);
  // Both checks pass the same state object, so GuardedWatcher keeps one debounce state across
  // checks.
  EXPECT_EQ(watching.states[0], watching.states[1]) << "one debounce state across checks";

  EXPECT_FALSE(guarded.Close());
  EXPECT_EQ(*closes, 1);
  const FileWatchResult after = guarded.Check();
  EXPECT_FALSE(after.Event);
  EXPECT_FALSE(after.Err);
  // The second close finds no watcher and does not reach the fake again, so the count stays at 1.
  EXPECT_FALSE(guarded.Close());
  EXPECT_EQ(*closes, 1) << "closed once";

  // Once closed, a new watcher may be given.
  guarded.SetIfNone([] { return std::make_unique<CountingWatching>(); });
  EXPECT_TRUE(guarded.Check().Event);
}

}  // namespace
}  // namespace common
