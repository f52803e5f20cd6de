#include "series.h"

#include "PavikII.h"

namespace pavik {

void TrackedSeries::push(float entry, std::string_view label) {
  // The touch levels, and the classic bands (the engine's band-upper and
  // band-lower, which PavikII does not store).
  static constexpr int32_t kModes[] = {PAVIKII_UPPER_TOUCH_VALUE,
                                       PAVIKII_LOWER_TOUCH_VALUE, 102, 103};
  float out[4];
  stream.push(entry, kModes, out);
  chart.push(entry, {out[0], out[1]}, {out[2], out[3]}, label);
}

}  // namespace pavik
