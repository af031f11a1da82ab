// The sensor table file (sensorSpec.csv): one row per raw channel name with the name to show, the
// kind, the unit and decimals that override the head's, the molecular weight and the
// default alarm and warning levels.
#pragma once

#include <istream>
#include <string>

#include "internal/config/tpconfig/tpconfig.hpp"
#include "internal/debug/dbg/logger.hpp"

namespace config {

// Reads the file: a regular file (a link to one is followed) of at most 1 MiB. One that
// cannot be read (missing, no regular file, too large) is logged and gives an empty map.
tpconfig::SensorSpecs ReadSensorSpecs(const std::string& path, dbg::Logger& logger);

// Reads rows from a stream (bad rows are logged and dropped).
tpconfig::SensorSpecs ParseSensorSpecs(std::istream& in, dbg::Logger& logger);

}  // namespace config
