/*
 * Runs a named program with its arguments through the command runner, putting the name first in
 * the argument vector and applying the commander's one time-out to every run; the two public calls
 * differ only in whether they keep the output.
 */
#include "internal/upgrade/osCommander.hpp"

#include <utility>

namespace upgrade {

RunnerCommander::RunnerCommander(platform::CommandRunner& runner, std::chrono::milliseconds timeout)
    : runner_(runner), timeout_(timeout) {
}

platform::CommandResult RunnerCommander::run(const std::string& name,
                                             const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(name);
  argv.insert(argv.end(), args.begin(), args.end());
  return runner_.Run(platform::Command{.argv = std::move(argv), .timeout = timeout_});
}

helpers::Result<std::string> RunnerCommander::RunCombinedOutput(
    const std::string& name, const std::vector<std::string>& args) {
  platform::CommandResult result = run(name, args);
  if (result.err) {
    return helpers::Fail(result.err);
  }
  // On success the output is moved out of the local result.
  return std::move(result.output);
}

helpers::Error RunnerCommander::RunCommand(const std::string& name,
                                           const std::vector<std::string>& args) {
  return run(name, args).err;
}

}  // namespace upgrade
