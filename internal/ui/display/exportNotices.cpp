// Data control's export notices: a dialog when an export starts (it stays until the outcome
// replaces it) and one for its success or failure. Each is logged first.
#include <string>
#include <string_view>

#include "internal/ui/display/display.hpp"

namespace display {

namespace {

using Opts = tpdisplay::DialogBtnOpts;

// The extension of the file an export format writes; empty for a format without one.
std::string_view exportExtension(const std::string& format) {
  if (format == tpdataControl::kFormatCloud) {
    return ".sync";
  }
  if (format == tpdataControl::kFormatCSV) {
    return ".csv";
  }
  return "";
}

}  // namespace

void Display::OnStart(const std::string& format, const std::string& interval) {
  d_.logger.Debug("Export started dialog", format, interval);
  ShowConfirmDialog("",
                    "Exporting data for " + format + "\nFrom: " + interval + "\n\nPlease wait...",
                    Opts::NoHint, nullptr);
}

void Display::OnSuccess(const std::string& format, const std::string& interval, int logsExported) {
  d_.logger.Debug("Export success dialog:", format, interval, logsExported);
  ShowConfirmDialog("",
                    "Export to " + format + " complete!\nFrom: " + interval +
                        "\n\nPlease connect to USB and\nretrieve the " +
                        std::string(exportExtension(format)) + " file!\n\n",
                    Opts::PressOk, nullptr);
}

void Display::OnFailure(const std::string& format, const std::string& interval,
                        const std::string& errorMessage) {
  d_.logger.Error("Export fail dialog:", format, interval, errorMessage);
  ShowConfirmDialog(
      "", "Failed to export for " + format + "\nFrom: " + interval + "\n\n" + errorMessage,
      Opts::PressOk, nullptr);
}

}  // namespace display
