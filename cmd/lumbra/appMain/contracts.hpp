// The contracts between the application builder and what it runs: main-loop participants,
// the runtime interface that decides when the application ends, and what the exit road
// needs of the display.
#pragma once

#include <functional>
#include <string>

#include "internal/debug/dbg/logger.hpp"
#include "internal/domain/buttons/buttons.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"
#include "vorrel/helpers/errors.hpp"

namespace appMain {

// A main-loop participant: Update once per pass, Close once at teardown.
class packager {
 public:
  virtual ~packager() = default;
  virtual void Update() = 0;
  virtual helpers::Error Close() = 0;
};

// What the exit road needs of the display.
class ExitAppDisplayer {
 public:
  virtual ~ExitAppDisplayer() = default;
  // Closes any open confirm dialog (the text names it; empty: whichever is open).
  virtual void CloseConfirmDialog(const std::string& text) = 0;
  // Told the answer of the dialog that offered a retry after a failed power-off.
  virtual void RecoverFromFailedShutdown(bool answer) = 0;
  virtual void ShowConfirmDialog(const std::string& title, const std::string& message,
                                 tpdisplay::DialogBtnOpts buttons,
                                 std::function<void(bool)> callback) = 0;
  // Redraws now.
  virtual void UpdateFromUserInput() = 0;
};

// The display as the UI thread drives it.
class UiDisplayer {
 public:
  virtual ~UiDisplayer() = default;
  // The periodic refresh.
  virtual void Update() = 0;
  virtual void ButtonPressed(buttons::ID id, int durationMs) = 0;
  virtual void ButtonReleased(buttons::ID id) = 0;
  // Redraws now.
  virtual void UpdateFromUserInput() = 0;
};

// The one place where the application decides to end itself.
class RuntimeInterfacer {
 public:
  virtual ~RuntimeInterfacer() = default;
  // Ends the main loop at its next poll, without a command.
  virtual void Close() = 0;
  // Polled once per main-loop pass; true when the main loop is to end now.
  virtual bool ExitApplication(dbg::Logger& logger, ExitAppDisplayer& display) = 0;
  // A reboot or a power-off, acted on at the tenth following poll.
  virtual void Reboot() = 0;
  virtual void Shutdown() = 0;
};

}  // namespace appMain
