// Test support of the upgrade package: archives built with the real cpio, and a runner
// that records every command and runs only the harmless ones (cpio, rm) for real.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "internal/platform/commandRunner.hpp"
#include "internal/testsupport/fakeCommandRunner.hpp"

namespace upgrade::testing {

// Writes a file whole.
inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Builds the newc archive `out` from the files `names`, read in the folder `from` and stored
// under those names exactly (cpio -o keeps "../x" and absolute names as they are).
inline void MakeArchive(const std::string& from, const std::string& out,
                        const std::vector<std::string>& names) {
  std::vector<std::string> argv{"sh", "-c",
                                "printf '%s\\n' \"$@\" | cpio -o -H newc --quiet -F \"$0\"", out};
  argv.insert(argv.end(), names.begin(), names.end());
  platform::ProcessRunner runner;
  const platform::CommandResult r =
      runner.Run({.argv = argv, .timeout = std::chrono::seconds(30), .workingDir = from});
  ASSERT_FALSE(r.err) << "cpio -o: " << r.err.Message() << ": " << r.output;
}

// Records every command in `fake` and answers from its rules, except the programs named in
// `real`, which run for real (after being recorded).
class MixedRunner final : public platform::CommandRunner {
 public:
  explicit MixedRunner(std::set<std::string> real = {"cpio", "rm"}) : real_(std::move(real)) {}

  platform::CommandResult Run(const platform::Command& cmd) override {
    platform::CommandResult faked = fake.Run(cmd);
    if (!cmd.argv.empty() && real_.contains(cmd.argv.front())) {
      return process_.Run(cmd);
    }
    return faked;
  }
  helpers::Error Start(const platform::Command& cmd) override { return fake.Start(cmd); }

  // From now on the program is answered by `fake` alone. Call it before the run that should
  // see it starts (before the worker that runs it is started).
  void FakeOnly(const std::string& program) { real_.erase(program); }

  testsupport::FakeCommandRunner fake;

 private:
  std::set<std::string> real_;
  platform::ProcessRunner process_;
};

}  // namespace upgrade::testing
