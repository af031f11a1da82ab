/*
 * Tests the descriptor owner UniqueFd, the file helpers built on it and the eventfd wake-up
 * WakeFd, checking open or closed state directly with fcntl. Pipes supply pairs of real
 * descriptors, so each test can see which one a move, Reset, Release or Close really closed. The
 * file tests work inside a temporary directory. They check close-on-exec, the mode of written
 * files, and that a path holding a nul byte is refused before anything is opened or created. The
 * WakeFd tests poll its descriptor, both in the same thread and from another thread.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal/platform/fileRead.hpp"
#include "internal/platform/fileWrite.hpp"
#include "internal/platform/uniqueFd.hpp"
#include "internal/platform/wakeFd.hpp"
#include "internal/testsupport/testsupport.hpp"
#include "vorrel/helpers/files.hpp"
#include "vorrel/helpers/osError.hpp"

namespace platform {
namespace {

// A closed descriptor makes F_GETFD fail with -1; a negative value is reported closed without
// asking the kernel.
bool isOpen(int fd) {
  return fd >= 0 && ::fcntl(fd, F_GETFD) != -1;
}

// Both ends of a new pipe, each with its own owner.
std::pair<UniqueFd, UniqueFd> makePipe() {
  int fds[2];
  // ASSERT_* needs a function returning void, so a failure here is only recorded and the test goes
  // on.
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

TEST(UniqueFd, OwnsExactlyOneDescriptorAndClosesItOnce) {
  auto [r, w] = makePipe();
  const int rfd = r.Get();
  const int wfd = w.Get();
  {
    UniqueFd moved(std::move(r));
    EXPECT_FALSE(r.Valid());
    EXPECT_EQ(r.Get(), -1);
    EXPECT_EQ(moved.Get(), rfd);

    UniqueFd target(std::move(w));
    EXPECT_TRUE(isOpen(wfd));
    // Move-assignment closes the target's old descriptor before taking the new one, which is why
    // wfd is closed afterwards.
    target = std::move(moved);  // the write end goes, the read end moves in
    EXPECT_FALSE(isOpen(wfd));
    EXPECT_TRUE(isOpen(rfd));
    EXPECT_FALSE(static_cast<bool>(moved));

    UniqueFd& alias = target;
    // A self-move must neither close the descriptor nor empty the owner.
    target = std::move(alias);  // moving onto itself keeps it open
    EXPECT_TRUE(isOpen(rfd));
    EXPECT_EQ(target.Get(), rfd);
  }
  // Only target still held rfd, so its destruction at the end of the scope closed it; the emptied
  // owners closed nothing.
  EXPECT_FALSE(isOpen(rfd));
}

TEST(UniqueFd, ResetAndReleaseHandOverWithoutClosingTwice) {
  auto [r, w] = makePipe();
  const int rfd = r.Get();
  const int wfd = w.Get();

  // Closing here would leave the owner holding a number that is no longer open.
  r.Reset(rfd);  // the same descriptor again stays open
  EXPECT_TRUE(isOpen(rfd));

  const int released = w.Release();
  EXPECT_EQ(released, wfd);
  EXPECT_FALSE(w.Valid());
  w.Reset();  // owns nothing: closes nothing
  EXPECT_TRUE(isOpen(wfd));

  // errno is set first so that any change made by the close inside Reset shows.
  errno = ENOENT;
  r.Reset(released);  // the read end closes, the write end is owned again
  EXPECT_EQ(errno, ENOENT) << "a close in passing must not change errno";
  EXPECT_FALSE(isOpen(rfd));
  EXPECT_TRUE(isOpen(wfd));
  EXPECT_EQ(r.Get(), wfd);

  // Any negative value is stored as the empty value -1.
  UniqueFd negative(-5);
  EXPECT_FALSE(negative.Valid());
  EXPECT_EQ(negative.Get(), -1);
}

TEST(UniqueFd, CloseReportsTheFailureAndEmptiesTheOwner) {
  auto [r, w] = makePipe();
  const int wfd = w.Get();
  EXPECT_EQ(w.Close(), 0);
  EXPECT_FALSE(w.Valid());
  EXPECT_FALSE(isOpen(wfd));
  EXPECT_EQ(w.Close(), 0) << "nothing held, nothing to report";

  // A descriptor closed behind the owner's back: the failure is reported, not retried.
  const int rfd = r.Get();
  ASSERT_EQ(::close(rfd), 0);
  // The owner reports close's errno as its result and is emptied even though the close failed.
  EXPECT_EQ(r.Close(), EBADF);
  EXPECT_FALSE(r.Valid());
}

TEST(OpenFile, OpensCloseOnExecOrSaysWhyNot) {
  const testsupport::TempDir dir("uniqueFd");
  const UniqueFd created = OpenFile(dir / "file", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_TRUE(created.Valid());
  // The flags passed contain no O_CLOEXEC, so the flag must come from OpenFile itself.
  EXPECT_EQ(::fcntl(created.Get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

  errno = 0;
  const UniqueFd missing = OpenFile(dir / "missing", O_RDONLY);
  EXPECT_FALSE(missing.Valid());
  EXPECT_EQ(errno, ENOENT);
}

bool readable(const WakeFd& wake) {
  pollfd p{wake.Fd(), POLLIN, 0};
  // A zero timeout makes poll a check that never blocks; 1 means the single descriptor is ready.
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(WriteWholeFile, ReplacesTheContentWithTheModeOrSaysWhichStepFailed) {
  testsupport::TempDir dir;
  const std::string path = dir / "f";
  // With umask 0 the file's mode bits are exactly the ones requested, so the later 0640 check sees
  // what WriteWholeFile chose.
  const mode_t old = ::umask(0);
  ASSERT_FALSE(platform::WriteWholeFile(path, "a longer first content", 0640));
  ASSERT_FALSE(platform::WriteWholeFile(path, "short", 0600));
  ::umask(old);
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "short");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640U) << "an existing file keeps its mode";

  // A write to /dev/full fails with ENOSPC; a non-empty Error counts as true.
  EXPECT_TRUE(platform::WriteWholeFile("/dev/full", "x", 0644)) << "a full disk";
  EXPECT_TRUE(platform::WriteWholeFile(dir / "no/f", "x", 0644)) << "a missing folder";
}

// Each file helper given "<dir>/a\0b" while "<dir>/a" exists: open() would take the name
// for "<dir>/a", so the helper must refuse it and leave "a" alone.
TEST(FileHelpers, APathHoldingANulByteIsRefusedNotCut) {
  using namespace std::string_literals;
  const testsupport::TempDir dir("nulPath");
  const std::string cut = dir / "a";
  // The std::string literal keeps the nul byte, so path is cut.size() + 2 characters long; a plain
  // char literal would stop at the nul.
  const std::string path = cut + "\0b"s;
  ASSERT_FALSE(WriteWholeFile(cut, "kept", 0600));

  struct Case {
    const char* name;
    std::function<helpers::Error()> run;
  };
  // A success maps to an empty Error, which then fails the ErrNulByte check below.
  const auto errorOf = [](const helpers::Result<std::string>& r) {
    return r ? helpers::Error{} : r.error();
  };
  const std::vector<Case> cases = {
      {"ReadRegularFile", [&] { return errorOf(ReadRegularFile(path, 100)); }},
      {"helpers::ReadFile", [&] { return errorOf(helpers::ReadFile(path, 100)); }},
      {"WriteWholeFile", [&] { return WriteWholeFile(path, "written", 0600); }},
      {"ReplaceFile", [&] { return ReplaceFile(path, "written", 0600); }},
  };
  for (const Case& c : cases) {
    const helpers::Error err = c.run();
    EXPECT_TRUE(helpers::Is(err, helpers::ErrNulByte)) << c.name << ": " << fmt::format("{}", err);
  }
  EXPECT_EQ(helpers::ReadFile(cut, 100).value_or(""), "kept");
  // Nor was anything else made there (no temporary file).
  EXPECT_EQ(testsupport::NamesIn(dir.Path()), std::vector<std::string>{"a"});

  errno = 0;
  EXPECT_FALSE(OpenFile(path, O_RDONLY).Valid());
  EXPECT_EQ(errno, EINVAL);
  // With O_TRUNC a cut path would have emptied "a", so its unchanged content shows the open never
  // happened.
  EXPECT_FALSE(OpenFile(path, O_WRONLY | O_TRUNC).Valid());
  EXPECT_EQ(helpers::ReadFile(cut, 100).value_or(""), "kept");
}

TEST(WakeFd, WakeMakesItReadableUntilDrained) {
  auto wake = WakeFd::Create();
  ASSERT_TRUE(wake) << wake.error().Message();
  EXPECT_FALSE(readable(*wake));
  wake->Drain();  // nothing pending: no effect, no block
  EXPECT_FALSE(readable(*wake));

  wake->Wake();
  wake->Wake();
  EXPECT_TRUE(readable(*wake));
  wake->Drain();  // one drain takes every wake so far
  EXPECT_FALSE(readable(*wake));

  const int fd = wake->Fd();
  {
    // The moved-to object takes the eventfd, and closes it when it is destroyed at the end of this
    // block.
    WakeFd moved = std::move(*wake);
    EXPECT_EQ(moved.Fd(), fd);
    moved.Wake();
    EXPECT_TRUE(readable(moved));
  }
  EXPECT_FALSE(isOpen(fd));
}

TEST(WakeFd, WakesAPollInAnotherThread) {
  auto wake = WakeFd::Create();
  ASSERT_TRUE(wake);
  // wake is declared before the thread, so the thread is joined before wake is destroyed, as
  // WakeFd requires.
  std::jthread waker([&] { wake->Wake(); });
  pollfd p{wake->Fd(), POLLIN, 0};
  int n;
  // A timeout of -1 waits indefinitely; a Wake that runs before poll starts still leaves the
  // eventfd readable.
  do {
    n = ::poll(&p, 1, -1);
  } while (n < 0 && errno == EINTR);
  EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace platform
