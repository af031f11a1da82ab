/*
 * Runs external programs for the CommandRunner interface, either waiting for their end or starting
 * them and collecting them later. Run makes one or two close-on-exec pipes, spawns the program
 * onto their write ends, then polls the read ends until end of output, the deadline or the output
 * limit, and finally waits for the child and turns its status into an error. Start spawns with no
 * capture and records the pid; every Run and Start first reaps recorded children that have ended,
 * under the mutex that guards that list.
 */
#include "internal/platform/commandRunner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <utility>

#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/saturating.hpp"
#include "vorrel/helpers/text.hpp"

// The child gets this process's environment as it is at the spawn.
extern char** environ;

namespace platform {

// Sentinel causes that TimeOutError and OutputLimitError attach, so helpers::Is can tell them
// apart from the message text.
const helpers::Error ErrTimedOut = helpers::Error::New("timed out");
const helpers::Error ErrOutputTooLarge = helpers::Error::New("output too large");

helpers::Error TimeOutError(std::string_view program, std::chrono::milliseconds after) {
  return helpers::MakeError(
      fmt::format("{}: timed out after {}", program, helpers::FormatDuration(after)),
      {ErrTimedOut});
}

helpers::Error OutputLimitError(std::string_view program, std::size_t limit) {
  return helpers::MakeError(fmt::format("{}: stopped: output larger than {} bytes", program, limit),
                            {ErrOutputTooLarge});
}

namespace {

// The read end of a pipe from the program and the text it fills; closed at its end.
struct Capture {
  UniqueFd fd;
  std::string* into;
};

// Pointers into the strings of args, ended by the null that exec requires; valid only while args
// lives unchanged. The const_cast only fits the char* const[] that posix_spawnp takes.
struct Argv {
  std::vector<char*> ptrs;
  explicit Argv(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
      ptrs.push_back(const_cast<char*>(a.c_str()));
    }
    ptrs.push_back(nullptr);
  }
};

// Spawns cmd.argv with stdin from /dev/null, its standard output on outFd and its standard
// error on errFd (on outFd when errFd < 0); with outFd < 0 both go to /dev/null, except that
// cmd.stdoutToParent keeps standard output this process's own. It runs in cmd.workingDir
// when one is given (entered by the child before exec). The child gets default signal
// dispositions.
helpers::Result<pid_t> spawn(const Command& cmd, int outFd, int errFd) {
  const std::vector<std::string>& args = cmd.argv;
  if (args.empty() || args.front().empty()) {
    return helpers::Fail(helpers::Error::New("starting a command: no program given"));
  }
  if (helpers::Error err = StartRefusal(cmd)) {
    return helpers::Fail(err);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd >= 0 ? errFd : outFd, STDERR_FILENO);
  } else {
    if (!cmd.stdoutToParent) {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (!cmd.workingDir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, cmd.workingDir.c_str());
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  // An empty mask and default handling of every signal keep a signal blocked or ignored here
  // (SIGPIPE, say) from carrying over into the program.
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  Argv argv(args);
  pid_t pid = -1;
  const int rc =
      posix_spawnp(&pid, args.front().c_str(), &actions, &attr, argv.ptrs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    return helpers::Fail(helpers::Errorf("starting {}: {}", args.front(), helpers::ErrnoText(rc)));
  }
  return pid;
}

// A normal exit with status 0 gives no error. A signal gives its lowercased description, so
// SIGKILL reads "signal: killed"; exitStatus is -1 for anything but a normal exit.
helpers::Error statusError(int status, int& exitStatus) {
  if (WIFEXITED(status)) {
    exitStatus = WEXITSTATUS(status);
    if (exitStatus != 0) {
      return helpers::Errorf("exit status {}", exitStatus);
    }
    return {};
  }
  exitStatus = -1;
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = sigdescr_np(sig);
    std::string text = name != nullptr ? name : fmt::format("signal {}", sig);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return helpers::Error::New("signal: " + text);
  }
  return helpers::Error::New("ended abnormally");
}

// Retries only on EINTR; any other failure returns -1 with errno set.
pid_t waitFor(pid_t pid, int& status) {
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

ProcessRunner::~ProcessRunner() {
  reapFinished();
}

void ProcessRunner::reapFinished() {
  std::lock_guard lock(m_);
  // Drops a pid once it is collected here or is no longer this process's child (ECHILD); children
  // still running stay for a later call.
  std::erase_if(started_, [](pid_t pid) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

CommandResult ProcessRunner::Run(const Command& cmd) {
  reapFinished();
  CommandResult result;
  const std::string program = cmd.argv.empty() ? "" : cmd.argv.front();
  // One pipe for the output, a second for standard error when it is wanted apart.
  std::string* const targets[] = {&result.output, &result.errorOutput};
  std::vector<Capture> captures;
  std::vector<UniqueFd> writeEnds;
  // Targets are output, then errorOutput; only the first is used unless standard error is wanted
  // apart.
  for (std::string* into : std::span(targets).first(cmd.separateErrorOutput ? 2 : 1)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      result.err = helpers::Errorf("starting {}: {}", program, helpers::ErrnoText(errno));
      return result;
    }
    captures.push_back(Capture{UniqueFd(fds[0]), into});
    writeEnds.emplace_back(fds[1]);
  }
  // With an errFd of -1, spawn duplicates the output pipe onto standard error as well.
  auto pid = spawn(cmd, writeEnds[0].Get(), writeEnds.size() > 1 ? writeEnds[1].Get() : -1);
  // The parent's write ends must close now: end of output only comes once no process holds a write
  // end, and ours would keep the reads waiting for ever.
  writeEnds.clear();
  if (!pid) {
    result.err = pid.error();
    return result;
  }

  // Without a time-out the deadline never comes.
  const auto deadline = cmd.timeout
                            ? helpers::SaturatingAdd(std::chrono::steady_clock::now(), *cmd.timeout)
                            : std::chrono::steady_clock::time_point::max();
  bool timedOut = false;
  bool overflowed = false;
  bool exited = false;
  int status = 0;
  char buf[4096];
  // Reads once from the capture, keeping no more than the limit; true when there may be
  // more to read now. At the end of the output (every writer has closed it) the pipe is
  // closed.
  auto readOnce = [&](Capture& c) {
    const ssize_t n = ::read(c.fd.Get(), buf, sizeof buf);
    if (n > 0) {
      // Never underflows, since append keeps size at or below maxOutput. With maxOutput 10, 8 kept
      // and 5 read, 2 more are kept and the run is overflowed.
      const std::size_t room = cmd.maxOutput - c.into->size();
      c.into->append(buf, std::min(static_cast<std::size_t>(n), room));
      overflowed = overflowed || static_cast<std::size_t>(n) > room;
      return !overflowed;
    }
    if (n < 0 && errno == EINTR) {
      return true;
    }
    if (n < 0 && errno == EAGAIN) {
      return false;
    }
    c.fd.Reset();
    return false;
  };
  auto reading = [&] {
    return !overflowed && std::any_of(captures.begin(), captures.end(),
                                      [](const Capture& c) { return c.fd.Valid(); });
  };
  while (reading()) {
    int waitMs = 50;
    if (deadline != std::chrono::steady_clock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        timedOut = true;
        break;
      }
      // The cast rounds down, so one millisecond is added to wake after the deadline: 7.6 ms left
      // polls for 8, and at most 50 ms so a program's end is seen.
      waitMs = static_cast<int>(std::min<long>(left.count() + 1, waitMs));
    }
    std::array<pollfd, 2> polled{};
    for (std::size_t i = 0; i < captures.size(); ++i) {
      polled[i] = pollfd{captures[i].fd.Get(), POLLIN, 0};  // a closed one (-1) is left out
    }
    const int pr = ::poll(polled.data(), captures.size(), waitMs);
    // A failing poll stops the reading without a kill; the program is then waited for.
    if (pr < 0 && errno != EINTR) {
      break;
    }
    if (pr > 0) {
      for (std::size_t i = 0; i < captures.size() && !overflowed; ++i) {
        if (polled[i].revents != 0) {
          readOnce(captures[i]);
        }
      }
      continue;
    }
    // Nothing to read: the program may have ended while something it started in the
    // background still holds the output open. Take what is there and stop reading.
    if (pr == 0 && ::waitpid(*pid, &status, WNOHANG) == *pid) {
      exited = true;
      for (Capture& c : captures) {
        // Non-blocking, so the drain ends at EAGAIN once the pipe is empty instead of waiting on
        // the background holder.
        if (c.fd) {
          ::fcntl(c.fd.Get(), F_SETFL, O_NONBLOCK);
          while (readOnce(c)) {
          }
        }
      }
      break;
    }
  }
  // Closing the read ends first means a program still writing gets SIGPIPE, whose handling is the
  // default, rather than blocking on a full pipe during the wait.
  captures.clear();
  // An exited child was already collected, and its pid may belong to another process by now, so
  // only a running one is killed.
  if ((timedOut || overflowed) && !exited) {
    ::kill(*pid, SIGKILL);
  }
  if (!exited && waitFor(*pid, status) < 0) {
    result.err = helpers::Errorf("waiting for {}: {}", program, helpers::ErrnoText(errno));
    return result;
  }
  // The timeout and limit errors replace the "signal: killed" the kill would give; timedOut is
  // only set when a timeout was given.
  result.err = statusError(status, result.exitStatus);
  if (timedOut) {
    result.err = TimeOutError(program, *cmd.timeout);
  } else if (overflowed) {
    result.err = OutputLimitError(program, cmd.maxOutput);
  }
  return result;
}

// Only the recording of the pid needs the lock; reapFinished takes it itself.
helpers::Error ProcessRunner::Start(const Command& cmd) {
  reapFinished();
  auto pid = spawn(cmd, -1, -1);
  if (!pid) {
    return pid.error();
  }
  std::lock_guard lock(m_);
  started_.push_back(*pid);
  return {};
}

CommandRunner& DefaultRunner() {
  static ProcessRunner runner;
  return runner;
}

// Only the first argument with a NUL byte is reported; the working folder is checked once every
// argument has passed.
helpers::Error StartRefusal(const Command& cmd) {
  if (cmd.argv.empty()) {
    return {};
  }
  helpers::Error err;
  for (const std::string& a : cmd.argv) {
    if (!err) {
      err = helpers::RefuseNul("argument", a);
    }
  }
  if (!err) {
    err = helpers::RefuseNul("working folder", cmd.workingDir);
  }
  return err ? helpers::Wrapf(err, "starting {}", helpers::Quote(cmd.argv.front())) : err;
}

}  // namespace platform
