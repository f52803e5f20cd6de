#include "series.h"

#include "PavikII.h"

namespace pavik {

void TrackedSeries::push(float entry, std::string_view label) {
  static constexpr int32_t kModes[] = {PAVIKII_UPPER_TOUCH_VALUE,
                                       PAVIKII_LOWER_TOUCH_VALUE};
  float out[2];
  stream.push(entry, kModes, out);
  values.push_back(entry);
  upper.push_back(out[0]);
  lower.push_back(out[1]);
  if (with_labels) labels.emplace_back(label);
}

}  // namespace pavik
