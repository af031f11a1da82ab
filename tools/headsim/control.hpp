// The control lines that switch faults and status flags while a simulator runs (the
// program reads them from its control FIFO, one per line):
//
//   fault silence on|off          no replies
//   fault delay <ms>|<duration>|off   e.g. "fault delay 1500", "fault delay 1.5s"
//   fault split on|off [pause]    each reply in two parts, pause in ms or as a duration
//   fault noise on|off [count]    random bytes (8 by default) before each reply
//   fault badchecksum on|off      legacy checksums off by one
//   fault badcrc on|off           frame CRC-32 wrong
//   fault badheadercrc on|off     frame CRC-16 wrong
//   fault wrongreply on|off       the reply to another command
//   fault swap on|off             the second identity
//   fault clear                   every fault off
//   status <flag> on|off          a status flag (warmingUp, standby, failed, aging, ...)
//
// Blank lines and lines starting with '#' do nothing.
#pragma once

#include <string_view>

#include "tools/headsim/head.hpp"
#include "vorrel/helpers/errors.hpp"

namespace headsim {

// Applies one line. On an error nothing changes.
helpers::Error ApplyControl(std::string_view line, Faults& faults, StatusFlags& status);

}  // namespace headsim
