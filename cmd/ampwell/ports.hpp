// The GPIO pad lists of the charging program and how they are shown and closed.
#pragma once

#include <string>
#include <vector>

#include "internal/debug/dbg/logger.hpp"
#include "internal/hal/halGPIO/inputs/inputs.hpp"

namespace ampwell {

// The names of the pads that still have a port, separated by blanks, in double quotes:
// "\"Pwr/sw1 Up/sw2\"", or "\"\"" when none is open.
std::string ActiveButtonsDiagnostic(const std::vector<inputs::Pad>& pads);

// Logs "Closing gpio for buttons:" with the open pads, then closes them all.
void ClosePorts(dbg::Logger& logger, std::vector<inputs::Pad>& pads);

// The pad of the button in the list; a pad without a port (whose read gives 2) when there
// is none.
const inputs::Pad& FindPad(const std::vector<inputs::Pad>& pads, buttons::ID id);

}  // namespace ampwell
