/*
 * Places special files at a name through PlantStandIn and runs a step under ExpectReturns, which
 * waits for the step on a thread of its own; when the step hangs on a FIFO, it opens the other end
 * so the step can finish and the test still ends.
 */
#include "internal/testsupport/standIns.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <future>
#include <system_error>
#include <thread>

namespace testsupport {

void PlantStandIn(StandIn kind, const std::string& path, const std::string& target) {
  switch (kind) {
    case StandIn::Fifo:
      EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
      return;
    case StandIn::LinkToDevZero:
      EXPECT_EQ(::symlink("/dev/zero", path.c_str()), 0) << path;
      return;
    case StandIn::Folder:
      EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
      return;
    case StandIn::SparseFile: {
      // O_EXCL makes the call fail when something already stands at path; ftruncate then sets the
      // length without writing a byte, so the file holds no data blocks.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      EXPECT_GE(fd, 0) << path;
      if (fd >= 0) {
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(kSparseFileSize)), 0) << path;
        ::close(fd);
      }
      return;
    }
    case StandIn::LinkToFile:
      EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
      return;
  }
}

void ExpectReturns(const std::function<void()>& step, const std::string& fifoPath) {
  std::packaged_task<void()> task(step);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the step waits on " << fifoPath;
    // A non-blocking open for writing succeeds only while some process has the FIFO open for
    // reading, so success here means the step waits as a reader.
    const int fd = ::open(fifoPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);  // the waiting reader's open returns, and its read finds the end
    } else if (const int in = ::open(fifoPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
               in >= 0) {
      // A writer waits: its open returns, and what it writes is read until it is done.
      std::array<char, 4096> buf{};
      while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        while (::read(in, buf.data(), buf.size()) > 0) {
        }
      }
      ::close(in);
    }
  }
  runner.join();
  // Rethrows whatever the step threw, after the thread has been joined.
  done.get();
}

}  // namespace testsupport
