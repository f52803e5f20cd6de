// Several modes of one call in one pass (band_modes.h): PavikII's checks and
// warm-up once for every column, then the blocked pass of band_multi.h with
// the variant the processor runs.
#include "band_modes.h"

#include "band_modes_with.h"

#include <vector>

#include "PavikII.h"
#include "band_multi.h"
#include "band_touch.h"
#include "band_variants.h"

namespace pavikii {

void band_touch_modes(const float* series, int32_t period, float deviations,
                      std::span<const int32_t> modes, int32_t count,
                      float* out) {
  band_touch_modes_with(chosen_variant(), series, period, deviations, modes,
                        count, out);
}

void band_touch_modes_with(const Variant& variant, const float* series,
                           int32_t period, float deviations,
                           std::span<const int32_t> modes, int32_t count,
                           float* out) {
  if (series == nullptr || out == nullptr || modes.empty() || count <= 0)
    return;
  const auto column = [&](size_t m) {
    return out + m * static_cast<size_t>(count);
  };
  if (period < 2) {
    for (size_t m = 0; m < modes.size(); ++m)
      for (int32_t j = 0; j < count; ++j) column(m)[j] = PAVIKII_NO_VALUE;
    return;
  }
  const Window w = warm_up(series, period, count, column(0));
  const int32_t warm = period - 2 < count ? period - 2 : count;
  for (size_t m = 1; m < modes.size(); ++m)
    for (int32_t j = 0; j < warm; ++j) column(m)[j] = PAVIKII_NO_VALUE;
  if (period - 2 >= count) return;

  std::vector<Column> columns;
  columns.reserve(modes.size());
  for (size_t m = 0; m < modes.size(); ++m)
    if (mode_of(modes[m]) != Mode::none)
      columns.push_back({mode_of(modes[m]), column(m)});
  if (columns.empty()) return;
  const ModeSet set(columns.data(), static_cast<int32_t>(columns.size()));
  variant.run_modes(series, period, w, coefficients(period, deviations), set,
                    count);
}

}  // namespace pavikii
