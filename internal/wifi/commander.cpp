/*
 * Puts the program name before its arguments as one argument vector, then hands it with the
 * commander's time-out to the runner. The two interface methods reduce that result, one to output
 * or error and the other to the error alone.
 */
#include "internal/wifi/commander.hpp"

#include <utility>

namespace wifi {

platform::CommandResult ExecCommander::Run(std::string_view name,
                                           const std::vector<std::string>& args) {
  platform::Command cmd;
  cmd.argv.reserve(args.size() + 1);
  cmd.argv.emplace_back(name);
  cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
  cmd.timeout = timeout_;
  return runner_->Run(cmd);
}

helpers::Result<std::string> ExecCommander::RunCombinedOutput(
    std::string_view name, const std::vector<std::string>& args) {
  platform::CommandResult res = Run(name, args);
  if (res.err) {
    // A failed run's output is dropped here; callers that need it use Run.
    return helpers::Fail(res.err);
  }
  return std::move(res.output);
}

helpers::Error ExecCommander::RunCommand(std::string_view name,
                                         const std::vector<std::string>& args) {
  return Run(name, args).err;
}

}  // namespace wifi
