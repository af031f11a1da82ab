// Small stateless helpers shared by several subsystems: wall-clock periods and time texts,
// file existence and disk usage, network interfaces.
#pragma once

#include "internal/common/fileHelpers.hpp"
#include "internal/common/netInfo.hpp"
#include "internal/common/timeHelpers.hpp"
