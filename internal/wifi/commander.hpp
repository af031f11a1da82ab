// Running the Wi-Fi tools (iw, wpa_cli, systemctl).
//
// OSCommander is the small command interface the Wi-Fi code uses, so its logic can be
// driven by a scripted runner. ExecCommander runs the programs through a
// platform::CommandRunner: an argument vector found on PATH, never a shell, and a time-out
// after which the program is killed. A program that cannot start, times out or ends with a
// non-zero status is an error. Both are safe to use from several threads when the runner is.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/commandRunner.hpp"
#include "vorrel/helpers/errors.hpp"

namespace wifi {

class OSCommander {
 public:
  virtual ~OSCommander() = default;
  // Runs the program to its end; its standard output and error together, or the failure.
  virtual helpers::Result<std::string> RunCombinedOutput(std::string_view name,
                                                         const std::vector<std::string>& args) = 0;
  // Runs the program to its end; its output is dropped.
  virtual helpers::Error RunCommand(std::string_view name,
                                    const std::vector<std::string>& args) = 0;
};

// How long one Wi-Fi tool may run before it is killed. A scan by "iw" takes a few seconds;
// anything near this limit is hung.
inline constexpr std::chrono::seconds kCommandTimeout{30};

class ExecCommander final : public OSCommander {
 public:
  explicit ExecCommander(platform::CommandRunner& runner = platform::DefaultRunner(),
                         std::chrono::milliseconds timeout = kCommandTimeout)
      : runner_(&runner), timeout_(timeout) {}

  helpers::Result<std::string> RunCombinedOutput(std::string_view name,
                                                 const std::vector<std::string>& args) override;
  helpers::Error RunCommand(std::string_view name, const std::vector<std::string>& args) override;
  // Runs the program to its end; what it wrote is kept when it fails too.
  platform::CommandResult Run(std::string_view name, const std::vector<std::string>& args);

 private:
  platform::CommandRunner* runner_;
  std::chrono::milliseconds timeout_;
};

}  // namespace wifi
