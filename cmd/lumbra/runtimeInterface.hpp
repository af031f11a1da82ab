// The one place where the application decides to end itself.
//
// The display asks for a reboot or a power-off, the upgrade for a reboot; the main loop
// polls ExitApplication once per pass. A request takes effect at the tenth poll after it:
// the open confirm dialog is closed, the display redraws, the clean-exit marker is removed
// and "reboot" or "poweroff" is started without waiting, and the main loop is told to
// stop. When the command cannot start, the request is withdrawn and an error dialog shown.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "cmd/lumbra/appMain/contracts.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/commandRunner.hpp"
#include "internal/systemState/systemState.hpp"

namespace lumbra {

// What to do when the count runs out.
enum class ExitAction : int { Exit = 0, Reboot = 1, Shutdown = 2 };

// "exit", "reboot", "shutdown".
std::string_view String(ExitAction action);

// Polls from a reboot or power-off request to its action.
inline constexpr int kRebootPolls = 10;

class RuntimeInterface final : public appMain::RuntimeInterfacer {
 public:
  // The request state, always read and written as a whole.
  struct Fields {
    bool exitApp = false;  // an exit has been requested and not withdrawn
    ExitAction action = ExitAction::Exit;
    int rebootAfter = 0;  // main-loop polls still to wait
  };

  RuntimeInterface(platform::CommandRunner& runner, const systemState::SystemState& marker)
      : runner_(runner), marker_(marker) {}

  // Ends the main loop at its next poll when no count is pending; no command is run and
  // the marker stays.
  void Close() override;
  // Polled once per main-loop pass; true when the main loop is to end now.
  bool ExitApplication(dbg::Logger& logger, appMain::ExitAppDisplayer& display) override;
  // A fresh count of ten polls; the last request wins.
  void Reboot() override;
  void Shutdown() override;

  // A consistent copy of the request state.
  Fields Snapshot() const;

 private:
  void request(ExitAction action);
  void handleRebootAction(dbg::Logger& logger, appMain::ExitAppDisplayer& display,
                          ExitAction action, std::uint64_t request);
  void withdraw(std::uint64_t request);

  platform::CommandRunner& runner_;
  const systemState::SystemState& marker_;

  mutable std::mutex m_;  // guards fields_ and requests_
  Fields fields_;
  // Counts requests, so that a failed start withdraws only the request it acted on.
  std::uint64_t requests_ = 0;
};

}  // namespace lumbra
