// Running other programs.
//
// Every program the system starts goes through a CommandRunner: an argument vector, looked
// up on PATH and started directly (never through a shell), its standard output and error
// captured together (or apart, when asked). What a program may write into the result is
// bounded: a program that writes more is stopped. Tests give a recording fake
// (testsupport::FakeCommandRunner); host runs put stand-in scripts first on PATH.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorrel/helpers/errors.hpp"

namespace platform {

// The most a program may write into a result (each of output and errorOutput) unless its
// command allows another amount.
inline constexpr std::size_t kDefaultMaxOutput = 4 * 1024 * 1024;

// Causes of the run errors that callers tell apart (helpers::Is).
extern const helpers::Error ErrTimedOut;        // "timed out": killed at its time-out
extern const helpers::Error ErrOutputTooLarge;  // "output too large": stopped at maxOutput

// "cpio: timed out after 10m0s" (caused by ErrTimedOut).
helpers::Error TimeOutError(std::string_view program, std::chrono::milliseconds after);
// "wpa_cli: stopped: output larger than 4194304 bytes" (caused by ErrOutputTooLarge).
helpers::Error OutputLimitError(std::string_view program, std::size_t limit);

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
  // Run only: the most bytes kept of the program's output (and, apart, of its standard
  // error). At the first byte beyond it the program is killed (SIGKILL) and the run fails
  // with OutputLimitError; the result keeps the first maxOutput bytes.
  std::size_t maxOutput = kDefaultMaxOutput;
  // Run only: standard error is captured apart, in CommandResult::errorOutput, and output
  // holds standard output alone.
  bool separateErrorOutput = false;
};

struct CommandResult {
  std::string output;   // standard output and standard error, interleaved as written
  int exitStatus = -1;  // the exit status; -1 when it did not exit normally
  // Set when the program could not start ("starting wpa_cli: No such file or directory"),
  // timed out ("wpa_cli: timed out after 5s"), wrote more than it may ("wpa_cli: stopped:
  // output larger than 4194304 bytes"), was killed ("signal: killed") or ended with a
  // non-zero status ("exit status 3"). No text the program wrote is ever part of it.
  helpers::Error err;
  // Standard error, when the command asked for it apart (last, so that {output, status,
  // err} still initialises the rest).
  std::string errorOutput{};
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

// Why a command is refused before anything starts: an argument or the working folder holds a
// NUL byte, which the exec call would cut short ("starting \"touch\": argument \"x\\x00y\":
// holds a NUL byte"); none otherwise, and none for an empty argument vector.
helpers::Error StartRefusal(const Command& cmd);

}  // namespace platform
