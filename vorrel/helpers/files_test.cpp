/*
 * Tests ReadToEnd on non-blocking pipes that pipeWith fills when built and closes when destroyed.
 * The cases check that reading stops at the limit and leaves the rest for the next read. They also
 * check that a read that would wait ends or fails as asked, and that a failed read names the given
 * path.
 */
#include "vorrel/helpers/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "vorrel/helpers/osError.hpp"

namespace helpers {
namespace {

// A pipe holding the given bytes; the writing end stays open unless closeWriter.
class pipeWith {
 public:
  explicit pipeWith(const std::string& bytes, bool closeWriter) {
    EXPECT_EQ(::pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0);
    // The pipe is non-blocking, so a write the pipe has no room for would come back short, and
    // this check would catch it.
    EXPECT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (closeWriter) {
      ::close(fds_[1]);
      fds_[1] = -1;
    }
  }
  ~pipeWith() {
    for (const int fd : fds_) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  int reader() const { return fds_[0]; }
  int writer() const { return fds_[1]; }

 private:
  int fds_[2] = {-1, -1};
};

TEST(ReadToEnd, StopsAtTheLimitAndLeavesTheRest) {
  const std::string bytes(10000, 'x');
  // The writer is closed, so the reads end on end of file rather than EAGAIN, and the default
  // WouldBlock::Fails does not matter.
  pipeWith p(bytes + "tail", true);
  auto head = ReadToEnd(p.reader(), "p", bytes.size());
  ASSERT_TRUE(head.has_value()) << head.error().Message();
  EXPECT_EQ(*head, bytes);
  EXPECT_EQ(ReadToEnd(p.reader(), "p").value_or("?"), "tail");
  // After "tail" the pipe is at its end, so a third read gives an empty text and not an error.
  EXPECT_EQ(ReadToEnd(p.reader(), "p").value_or("?"), "");  // at its end
}

TEST(ReadToEnd, AReadThatWouldWaitEndsOrFailsAsAsked) {
  pipeWith p("ab", false);
  // The writer stays open, so after "ab" the next read would wait; Ends returns what was read,
  // while Fails reports EAGAIN.
  EXPECT_EQ(ReadToEnd(p.reader(), "p", 100, WouldBlock::Ends).value_or("?"), "ab");
  const auto failed = ReadToEnd(p.reader(), "p", 100, WouldBlock::Fails);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), PathError("read", "p", EAGAIN).Message());
}

TEST(ReadToEnd, AFailedReadNamesThePath) {
  pipeWith p("", false);
  const auto failed = ReadToEnd(p.writer(), "/x/y");  // the writing end cannot be read
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), "read /x/y: " + ErrnoText(EBADF));
}

}  // namespace
}  // namespace helpers
