/*
 * Holds the single pending exit request behind a mutex and carries it out as the main loop polls.
 * Reboot and Shutdown replace the whole request with a fresh count and a new request number. Close
 * only switches the action to a plain exit and leaves any running count as it is. ExitApplication
 * counts down under the lock and runs handleRebootAction outside it on the poll that reaches zero.
 * It then reads the state again, so a request withdrawn by a failed start already answers false on
 * that same poll.
 */
#include "cmd/lumbra/runtimeInterface.hpp"

#include <array>

#include "vorrel/helpers/text.hpp"

namespace lumbra {

namespace {

constexpr std::string_view kRebootFailedMessage =
    "Error auto-restarting\n\nPlease power off\nand on again";
constexpr std::string_view kPowerOffFailedMessage =
    "Error shutting down\n\nPlease retry, or\nhold POWER and DOWN buttons\ntogether for 15s to "
    "force\na hard shutdown";

}  // namespace

std::string_view String(ExitAction action) {
  static constexpr std::array<std::string_view, 3> kTexts = {"exit", "reboot", "shutdown"};
  return helpers::TableText(kTexts, action, "exitAction(?)");
}

void RuntimeInterface::request(ExitAction action) {
  std::lock_guard lock(m_);
  // Replacing all of Fields restarts the count at kRebootPolls, and the newest action wins.
  // Raising requests_ makes a withdraw still pending for an older request do nothing.
  fields_ = Fields{true, action, kRebootPolls};
  ++requests_;
}

void RuntimeInterface::Reboot() {
  request(ExitAction::Reboot);
}

void RuntimeInterface::Shutdown() {
  request(ExitAction::Shutdown);
}

void RuntimeInterface::Close() {
  std::lock_guard lock(m_);
  // rebootAfter is left untouched. With no count running, the next poll answers true. With a count
  // running, the loop ends only when the count runs out, and handleRebootAction then returns at
  // once for Exit.
  fields_.exitApp = true;
  fields_.action = ExitAction::Exit;
  ++requests_;
}

RuntimeInterface::Fields RuntimeInterface::Snapshot() const {
  std::lock_guard lock(m_);
  return fields_;
}

bool RuntimeInterface::ExitApplication(dbg::Logger& logger, appMain::ExitAppDisplayer& display) {
  ExitAction action;
  std::uint64_t request;
  bool act = false;
  {
    std::lock_guard lock(m_);
    if (!fields_.exitApp) {
      return false;
    }
    // The count only goes down while positive and stays at zero afterwards, so act is true on
    // exactly one poll per request. After Reboot the count is 10; polls 1 to 9 leave 9 down to 1,
    // and poll 10 reaches 0 and acts.
    if (fields_.rebootAfter > 0) {
      --fields_.rebootAfter;
      act = fields_.rebootAfter == 0;
    }
    action = fields_.action;
    request = requests_;
  }
  // This runs without the lock because withdraw takes m_ itself, and std::mutex is not recursive.
  if (act) {
    handleRebootAction(logger, display, action, request);
  }
  std::lock_guard lock(m_);
  return fields_.exitApp && fields_.rebootAfter == 0;
}

void RuntimeInterface::withdraw(std::uint64_t request) {
  std::lock_guard lock(m_);
  // A request made while the command was starting has raised requests_, so the newer request is
  // kept.
  if (requests_ == request) {
    fields_.exitApp = false;
  }
}

void RuntimeInterface::handleRebootAction(dbg::Logger& logger, appMain::ExitAppDisplayer& display,
                                          ExitAction action, std::uint64_t request) {
  if (action == ExitAction::Exit) {
    // A plain exit that overtook a pending reboot or power-off ends the loop as a plain
    // exit always does: no command, and the marker stays.
    return;
  }
  // The dialog is closed and the display redrawn before the marker is removed and the command is
  // started.
  display.CloseConfirmDialog("");
  display.UpdateFromUserInput();
  // Only this road removes the marker; a marker already gone is no matter.
  (void)marker_.SetCleanExit();

  if (action == ExitAction::Reboot) {
    if (helpers::Error err = runner_.Start(platform::Command{{"reboot"}, std::nullopt})) {
      // Only exitApp is cleared; the count is already 0, so later polls answer false and start
      // nothing until a new request.
      withdraw(request);
      logger.Error("Reboot command failed:", err);
      display.ShowConfirmDialog("", std::string(kRebootFailedMessage),
                                tpdisplay::DialogBtnOpts::PressOk, nullptr);
      return;
    }
    logger.Info("Exiting/Rebooting application");
    return;
  }

  if (helpers::Error err = runner_.Start(platform::Command{{"poweroff"}, std::nullopt})) {
    withdraw(request);
    logger.Error("poweroff command failed:", err);
    display.ShowConfirmDialog(
        "", std::string(kPowerOffFailedMessage), tpdisplay::DialogBtnOpts::PressOk,
        [&display](bool answer) { display.RecoverFromFailedShutdown(answer); });
    return;
  }
  logger.Info("Exiting/Shutting-Down application");
}

}  // namespace lumbra
