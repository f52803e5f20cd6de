#include "series.h"

#include "PavikII.h"

namespace pavik {

void TrackedSeries::push(float entry, std::string_view label) {
  static constexpr int32_t kModes[] = {PAVIKII_UPPER_TOUCH_VALUE,
                                       PAVIKII_LOWER_TOUCH_VALUE};
  float out[2];
  stream.push(entry, kModes, out);
  chart.push(entry, out[0], out[1], label);
}

}  // namespace pavik
