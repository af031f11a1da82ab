// The processor's temperatures as the charging program logs them.
#pragma once

#include "vorrel/helpers/errors.hpp"

namespace tphaltemprh {

// The two thermal zones of the processor, °C; a zone whose read failed has its error set
// and temperature 0.
struct CPUTemp {
  helpers::Error CPUErr0;
  float CPUTemp0 = 0;
  helpers::Error CPUErr1;
  float CPUTemp1 = 0;
};

}  // namespace tphaltemprh
