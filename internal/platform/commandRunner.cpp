#include "internal/platform/commandRunner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "internal/platform/uniqueFd.hpp"
#include "vorrel/helpers/duration.hpp"
#include "vorrel/helpers/osError.hpp"
#include "vorrel/helpers/saturating.hpp"
#include "vorrel/helpers/text.hpp"

extern char** environ;

namespace platform {

namespace {

struct Argv {
  std::vector<char*> ptrs;
  explicit Argv(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
      ptrs.push_back(const_cast<char*>(a.c_str()));
    }
    ptrs.push_back(nullptr);
  }
};

// Spawns cmd.argv with stdin from /dev/null, its standard output and error on outFd; with
// outFd < 0 both go to /dev/null, except that cmd.stdoutToParent keeps standard output this
// process's own. It runs in cmd.workingDir when one is given (entered by the child before
// exec). The child gets default signal dispositions.
helpers::Result<pid_t> spawn(const Command& cmd, int outFd) {
  const std::vector<std::string>& args = cmd.argv;
  if (args.empty() || args.front().empty()) {
    return helpers::Fail(helpers::Error::New("starting a command: no program given"));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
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
  std::erase_if(started_, [](pid_t pid) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

CommandResult ProcessRunner::Run(const Command& cmd) {
  reapFinished();
  CommandResult result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    result.err = helpers::Errorf("starting {}: {}", cmd.argv.empty() ? "" : cmd.argv.front(),
                                 helpers::ErrnoText(errno));
    return result;
  }
  UniqueFd readEnd(fds[0]);
  UniqueFd writeEnd(fds[1]);
  auto pid = spawn(cmd, writeEnd.Get());
  writeEnd.Reset();
  if (!pid) {
    result.err = pid.error();
    return result;
  }

  // Without a time-out the deadline never comes.
  const auto deadline = cmd.timeout
                            ? helpers::SaturatingAdd(std::chrono::steady_clock::now(), *cmd.timeout)
                            : std::chrono::steady_clock::time_point::max();
  bool timedOut = false;
  bool exited = false;
  int status = 0;
  char buf[4096];
  auto drain = [&] {
    ::fcntl(readEnd.Get(), F_SETFL, O_NONBLOCK);
    ssize_t n;
    while ((n = ::read(readEnd.Get(), buf, sizeof buf)) > 0) {
      result.output.append(buf, static_cast<std::size_t>(n));
    }
  };
  while (true) {
    int waitMs = 50;
    if (deadline != std::chrono::steady_clock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        timedOut = true;
        break;
      }
      waitMs = static_cast<int>(std::min<long>(left.count() + 1, waitMs));
    }
    pollfd p{readEnd.Get(), POLLIN, 0};
    const int pr = ::poll(&p, 1, waitMs);
    if (pr < 0 && errno != EINTR) {
      break;
    }
    if (pr > 0) {
      const ssize_t n = ::read(readEnd.Get(), buf, sizeof buf);
      if (n > 0) {
        result.output.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0 || errno != EINTR) {
        break;  // end of output: every writer has closed it
      }
      continue;
    }
    // Nothing to read: the program may have ended while something it started in the
    // background still holds the output open. Take what is there and stop reading.
    if (::waitpid(*pid, &status, WNOHANG) == *pid) {
      exited = true;
      drain();
      break;
    }
  }
  if (timedOut) {
    ::kill(*pid, SIGKILL);
  }
  if (!exited && waitFor(*pid, status) < 0) {
    result.err = helpers::Errorf("waiting for {}: {}", cmd.argv.front(), helpers::ErrnoText(errno));
    return result;
  }
  result.err = statusError(status, result.exitStatus);
  if (timedOut) {
    result.err = helpers::Errorf("{}: timed out after {}", cmd.argv.front(),
                                 helpers::FormatDuration(*cmd.timeout));
  }
  return result;
}

helpers::Error ProcessRunner::Start(const Command& cmd) {
  reapFinished();
  auto pid = spawn(cmd, -1);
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

// ---------------------------------------------------------------------------------------

CommandResult ExitWith(int status, std::string output) {
  CommandResult r;
  r.output = std::move(output);
  r.exitStatus = status;
  if (status != 0) {
    r.err = helpers::Errorf("exit status {}", status);
  }
  return r;
}

void FakeCommandRunner::On(std::vector<std::string> prefix, CommandResult result) {
  On(std::move(prefix), [result](const std::vector<std::string>&) { return result; });
}

void FakeCommandRunner::On(std::vector<std::string> prefix, Responder responder) {
  std::lock_guard lock(m_);
  rules_.push_back(Rule{std::move(prefix), std::move(responder), {}});
}

void FakeCommandRunner::FailStart(std::vector<std::string> prefix, helpers::Error err) {
  std::lock_guard lock(m_);
  rules_.push_back(Rule{std::move(prefix), nullptr, std::move(err)});
}

const FakeCommandRunner::Rule* FakeCommandRunner::match(
    const std::vector<std::string>& argv) const {
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    if (it->prefix.size() <= argv.size() &&
        std::equal(it->prefix.begin(), it->prefix.end(), argv.begin())) {
      return &*it;
    }
  }
  return nullptr;
}

CommandResult FakeCommandRunner::Run(const Command& cmd) {
  Responder responder;
  {
    std::lock_guard lock(m_);
    calls_.push_back(Call{cmd.argv, false, cmd});
    const Rule* rule = match(cmd.argv);
    if (rule != nullptr && rule->startError) {
      CommandResult r;
      r.err = rule->startError;
      return r;
    }
    if (rule != nullptr) {
      responder = rule->responder;
    }
  }
  if (!responder) {
    return ExitWith(0);
  }
  return responder(cmd.argv);
}

helpers::Error FakeCommandRunner::Start(const Command& cmd) {
  std::lock_guard lock(m_);
  calls_.push_back(Call{cmd.argv, true, cmd});
  const Rule* rule = match(cmd.argv);
  return rule != nullptr ? rule->startError : helpers::Error{};
}

std::vector<FakeCommandRunner::Call> FakeCommandRunner::Calls() const {
  std::lock_guard lock(m_);
  return calls_;
}

std::vector<std::string> FakeCommandRunner::CallLines() const {
  std::vector<std::string> lines;
  for (const Call& c : Calls()) {
    std::string line;
    for (const std::string& a : c.argv) {
      if (!line.empty()) {
        line.push_back(' ');
      }
      line += a;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void FakeCommandRunner::ClearCalls() {
  std::lock_guard lock(m_);
  calls_.clear();
}

}  // namespace platform
