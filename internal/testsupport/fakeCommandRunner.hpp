// A command runner for tests: it records every call and answers from rules instead of
// starting programs.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "internal/platform/commandRunner.hpp"
#include "vorrel/helpers/errors.hpp"

namespace testsupport {

// Records every call and answers from rules; calls without a matching rule succeed with
// no output. An answer is held to the command as a real run would be: cut at maxOutput
// (with OutputLimitError), and its errorOutput appended to output unless the command asks
// for it apart; a command holding a NUL byte is refused as every runner refuses it
// (platform::StartRefusal). Safe to use from several threads.
class FakeCommandRunner final : public platform::CommandRunner {
 public:
  struct Call {
    std::vector<std::string> argv;
    bool started;               // true for Start, false for Run
    platform::Command command;  // the whole command as given (working folder, time-out, output)
  };
  using Responder = std::function<platform::CommandResult(const std::vector<std::string>& argv)>;

  // Answers calls whose argument vector begins with `prefix`. Later rules win.
  void On(std::vector<std::string> prefix, platform::CommandResult result);
  void On(std::vector<std::string> prefix, Responder responder);
  // Makes Start of a program with this prefix fail with the given error.
  void FailStart(std::vector<std::string> prefix, helpers::Error err);

  platform::CommandResult Run(const platform::Command& cmd) override;
  helpers::Error Start(const platform::Command& cmd) override;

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
platform::CommandResult ExitWith(int status, std::string output = {});

}  // namespace testsupport
