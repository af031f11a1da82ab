// Running other programs.
//
// Every program the system starts goes through a CommandRunner: an argument vector, looked
// up on PATH and started directly (never through a shell), its standard output and error
// captured together. Tests use FakeCommandRunner, which records the calls and answers from
// a script; host runs put stand-in scripts first on PATH.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vorrel/helpers/errors.hpp"

namespace platform {

struct Command {
  std::vector<std::string> argv;  // argv[0] is the program, found on PATH
  // Killed (SIGKILL) when it runs longer; none waits for ever.
  std::optional<std::chrono::milliseconds> timeout;
  // The folder the program runs in; empty: this process's working folder. Only the program's
  // folder is set (in the child, before it runs): this process's never changes. A folder
  // that cannot be entered is a start error.
  std::string workingDir{};
  // Start only: the program writes its standard output to this process's standard output
  // (its standard error still goes nowhere). Run always captures both.
  bool stdoutToParent = false;
};

struct CommandResult {
  std::string output;   // standard output and standard error, interleaved as written
  int exitStatus = -1;  // the exit status; -1 when it did not exit normally
  // Set when the program could not start ("starting wpa_cli: No such file or directory"),
  // timed out ("wpa_cli: timed out after 5s"), was killed ("signal: killed") or ended
  // with a non-zero status ("exit status 3").
  helpers::Error err;
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs the program to its end and returns what it wrote and how it ended.
  virtual CommandResult Run(const Command& cmd) = 0;
  // Starts the program and returns at once; its output goes nowhere (unless
  // cmd.stdoutToParent) and its end is collected in the background. Error when it cannot
  // start.
  virtual helpers::Error Start(const Command& cmd) = 0;
};

// Runs real programs with posix_spawnp.
class ProcessRunner final : public CommandRunner {
 public:
  ProcessRunner() = default;
  ~ProcessRunner() override;
  ProcessRunner(const ProcessRunner&) = delete;
  ProcessRunner& operator=(const ProcessRunner&) = delete;

  CommandResult Run(const Command& cmd) override;
  helpers::Error Start(const Command& cmd) override;

 private:
  void reapFinished();

  std::mutex m_;
  std::vector<pid_t> started_;  // started without waiting, not yet collected
};

// The process-wide runner of real programs.
CommandRunner& DefaultRunner();

// Records every call and answers from rules; calls without a matching rule succeed with
// no output. Safe to use from several threads.
class FakeCommandRunner final : public CommandRunner {
 public:
  struct Call {
    std::vector<std::string> argv;
    bool started;     // true for Start, false for Run
    Command command;  // the whole command as given (working folder, time-out, output)
  };
  using Responder = std::function<CommandResult(const std::vector<std::string>& argv)>;

  // Answers calls whose argument vector begins with `prefix`. Later rules win.
  void On(std::vector<std::string> prefix, CommandResult result);
  void On(std::vector<std::string> prefix, Responder responder);
  // Makes Start of a program with this prefix fail with the given error.
  void FailStart(std::vector<std::string> prefix, helpers::Error err);

  CommandResult Run(const Command& cmd) override;
  helpers::Error Start(const Command& cmd) override;

  std::vector<Call> Calls() const;
  // The argument vectors of all calls, each joined with single blanks.
  std::vector<std::string> CallLines() const;
  void ClearCalls();

 private:
  struct Rule {
    std::vector<std::string> prefix;
    Responder responder;
    helpers::Error startError;
  };
  const Rule* match(const std::vector<std::string>& argv) const;

  mutable std::mutex m_;
  std::vector<Rule> rules_;
  std::vector<Call> calls_;
};

// A failed result with the Go-style status text, for fakes: ExitWith(3, "out") gives
// {output "out", status 3, err "exit status 3"}.
CommandResult ExitWith(int status, std::string output = {});

}  // namespace platform
