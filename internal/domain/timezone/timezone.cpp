#include "internal/domain/timezone/timezone.hpp"

namespace domain::timezone {

std::string FormatOffset(helpers::Duration offset, std::string_view layout) {
  const bool negative = offset < helpers::Duration::zero();
  // The most negative duration has no positive counterpart; the largest one stands in.
  const helpers::Duration abs = !negative                            ? offset
                                : offset == helpers::Duration::min() ? helpers::Duration::max()
                                                                     : -offset;
  std::string out(1, negative ? '-' : '+');
  return out.append(helpers::FormatTime(helpers::Time{abs}, layout, helpers::Zone::UTC()));
}

}  // namespace domain::timezone
