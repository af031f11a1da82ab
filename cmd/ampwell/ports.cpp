/*
 * Reports which button pads are open, logs them before closing all pads, and finds a pad by button
 * ID.
 */
#include "cmd/ampwell/ports.hpp"

namespace ampwell {

std::string ActiveButtonsDiagnostic(const std::vector<inputs::Pad>& pads) {
  std::string names;
  for (const inputs::Pad& pad : pads) {
    // Pads without a port are left out, so a list with no open pad gives a pair of empty quotes.
    if (!pad.Port) {
      continue;
    }
    if (!names.empty()) {
      names.push_back(' ');
    }
    names += buttons::String(pad.UniqueID);
  }
  return "\"" + names + "\"";
}

void ClosePorts(dbg::Logger& logger, std::vector<inputs::Pad>& pads) {
  logger.Info("Closing gpio for buttons:", ActiveButtonsDiagnostic(pads));
  inputs::Close(pads);
}

const inputs::Pad& FindPad(const std::vector<inputs::Pad>& pads, buttons::ID id) {
  // One shared static default pad answers every missing ID, so the returned reference never
  // dangles.
  static const inputs::Pad kNone{};
  for (const inputs::Pad& pad : pads) {
    if (pad.UniqueID == id) {
      return pad;
    }
  }
  return kNone;
}

}  // namespace ampwell
