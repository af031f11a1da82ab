// Which boot slot is running, from the boot loader's environment ("fw_printenv", run through
// the command runner with a time-out and waited for).
//
// Nothing here keeps state; the functions may be called from any thread the runner allows.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "internal/platform/commandRunner.hpp"
#include "vorrel/helpers/errors.hpp"

namespace upgrade {

inline constexpr std::string_view kSlotA = "bootA";
inline constexpr std::string_view kSlotB = "bootB";

// Runs "fw_printenv <name>" and reads "<name>=<decimal>" from its output. Errors (the tool's
// texts quoted):
//   getting current boot env <name>: <the runner's error>
//   invalid <name> response: "<output>"           (not exactly one "=", or another name)
//   invalid <name> value "<text after =>": <the number's error>
helpers::Result<std::int64_t> GetBootEnvValue(platform::CommandRunner& runner,
                                              std::chrono::milliseconds timeout,
                                              const std::string& name);

// "bootA" for bootpart 1 with rootpart 5, "bootB" for bootpart 2 with rootpart 6. Any other
// pair: "mismatched or unexpect bootpart/rootpart <b>/<r>"; the values' own errors as they
// are.
helpers::Result<std::string> GetBootSlot(platform::CommandRunner& runner,
                                         std::chrono::milliseconds timeout);

}  // namespace upgrade
