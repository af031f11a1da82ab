// The installer: an application image started on the other boot slot, the boot loader
// written while we wait.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/upgrade/bootSlot.hpp"
#include "internal/upgrade/fileHandler.hpp"
#include "vorrel/helpers/text.hpp"

namespace upgrade {

namespace {

constexpr std::string_view kInstallSucceeded = "Software updated successfully";

}  // namespace

helpers::Error FileHandler::StartInstall(const std::string& path) {
  // Runs before the boot slot is read, so it happens even when the slot lookup or the install
  // later fails.
  removePrivateDir();
  const auto slot = GetBootSlot(runner_, opts_.CommandTimeout);
  if (!slot) {
    return slot.error();
  }
  logger_.Debug("Current slot", *slot);
  std::string target;
  // The target is always the slot not running: a current slot of kSlotA deploys to kSlotB and the
  // reverse, and the target becomes the selector "stable,<target>" below.
  if (*slot == kSlotA) {
    target = kSlotB;
  } else if (*slot == kSlotB) {
    target = kSlotA;
  } else {
    // Any other slot value stops here, before the installer is started.
    return helpers::Error::New("unknown destination application slot");
  }
  logger_.Debug("Deploying to slot", target);

  std::error_code ec;
  // The marker's existence alone turns on -v; an error while checking fills ec instead of
  // throwing, and it counts as absent.
  const bool verbose = std::filesystem::exists(verboseMarker_, ec);
  std::vector<std::string> argv{"swupdate"};
  if (verbose) {
    argv.push_back("-v");
  }
  argv.insert(argv.end(), {"-i", path, "-e", "stable," + target});

  // The archive's name comes from the stick: quoted, it stays on its line.
  std::ostream& out = opts_.Stdout != nullptr ? *opts_.Stdout : std::cout;
  out << fmt::format("Executing command: swupdate{} -i {} -e stable,{}", verbose ? " -v" : "",
                     helpers::Quote(path), target)
      << std::endl;

  // Start does not wait for the installer. No time-out is set, so a long install is not killed,
  // and stdoutToParent is set on the command.
  if (helpers::Error err = runner_.Start(platform::Command{
          .argv = std::move(argv), .timeout = std::nullopt, .stdoutToParent = true})) {
    return helpers::Wrap(err, "install error");
  }
  return {};
}

helpers::Error FileHandler::InstallBootloader(const std::string& path) {
  removePrivateDir();
  const platform::CommandResult r = runner_.Run(platform::Command{
      .argv = {"swupdate", "-i", path, "-e", "stable,uboot"}, .timeout = opts_.BootloaderTimeout});
  if (r.err) {
    return helpers::Wrap(r.err, "running swupdate cmd");
  }
  // A run without error is still refused when its output lacks the success phrase; the whole
  // output is quoted into the error.
  if (r.output.find(kInstallSucceeded) == std::string::npos) {
    return helpers::Error::New("swupdate responded with: " + helpers::Quote(r.output));
  }
  return {};
}

}  // namespace upgrade
