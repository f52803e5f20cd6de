// Several series of equal length in one pass (band_lanes.h): each series'
// checks and warm-up as band_touch_modes does them, then the chains of
// kLaneSeries series side by side with the variant the processor runs. What
// the lanes do not cover goes series by series through band_touch_modes:
// the series left over from the last full group, calls with the classic
// bands, and calls where no position is past the warm-up.
#include "band_lanes.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "PavikII.h"
#include "band_classic_modes.h"
#include "band_modes_with.h"
#include "band_multi.h"
#include "band_touch.h"
#include "band_variants.h"
#include "band_window.h"

namespace pavikii {

namespace {

// kLaneSeries series, from position 0: the warm-up of each (markers in every
// column), then the positions after it in the lanes. Only modes 1 to 11 and
// those beyond, which store nothing, and at least one position past the
// warm-up (period - 2 < count).
void lane_group(const Variant& variant, const float* const* series,
                int32_t period, float deviations,
                std::span<const int32_t> modes, int32_t count,
                float* const* out) {
  Window w[kLaneSeries];
  std::vector<Column> columns;
  columns.reserve(kLaneSeries * modes.size());
  for (int32_t l = 0; l < kLaneSeries; ++l) {
    const auto column = [&](size_t m) {
      return out[l] + m * static_cast<size_t>(count);
    };
    w[l] = warm_up(series[l], period, count, column(0));
    for (size_t m = 1; m < modes.size(); ++m)
      std::fill_n(column(m), period - 2, PAVIKII_NO_VALUE);
    for (size_t m = 0; m < modes.size(); ++m)
      if (mode_of(modes[m]) != Mode::none)
        columns.push_back({mode_of(modes[m]), column(m)});
  }
  if (columns.empty()) return;
  const auto per_series = static_cast<int32_t>(columns.size() / kLaneSeries);
  std::vector<ModeSet> sets;
  sets.reserve(kLaneSeries);
  for (int32_t l = 0; l < kLaneSeries; ++l)
    sets.emplace_back(columns.data() + l * per_series, per_series);
  variant.run_lanes(series, period, w, coefficients(period, deviations),
                    sets.data(), count);
}

}  // namespace

void band_touch_lanes(std::span<const float* const> series, int32_t period,
                      float deviations, std::span<const int32_t> modes,
                      int32_t count, std::span<float* const> out) {
  band_touch_lanes_with(chosen_variant(), series, period, deviations, modes,
                        count, out);
}

void band_touch_lanes_with(const Variant& variant,
                           std::span<const float* const> series, int32_t period,
                           float deviations, std::span<const int32_t> modes,
                           int32_t count, std::span<float* const> out) {
  const size_t size = std::min(series.size(), out.size());
  const bool lanes = variant.run_lanes != nullptr && !modes.empty() &&
                     period >= 2 && period - 2 < count &&
                     std::none_of(modes.begin(), modes.end(), is_classic);
  size_t done = 0;
  if (lanes) {
    for (; size - done >= kLaneSeries; done += kLaneSeries) {
      const auto group = [&](const auto* p) {
        return std::none_of(p + done, p + done + kLaneSeries,
                            [](const auto* a) { return a == nullptr; });
      };
      if (!group(series.data()) || !group(out.data())) break;
      lane_group(variant, series.data() + done, period, deviations, modes,
                 count, out.data() + done);
    }
  }
  for (; done < size; ++done)
    band_touch_modes_with(variant, series[done], period, deviations, modes,
                          count, out[done]);
}

}  // namespace pavikii
