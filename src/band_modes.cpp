// Several modes of one call in one pass (band_modes.h): PavikII's checks and
// warm-up once for every column, then the blocked pass of band_multi.h with
// the variant the processor runs; the classic bands, if asked for, in one
// more blocked pass over the window of N entries (band_classic.h).
#include "band_modes.h"

#include "band_modes_with.h"

#include <cstdint>
#include <vector>

#include "PavikII.h"
#include "band_blocked.h"
#include "band_classic.h"
#include "band_multi.h"
#include "band_touch.h"
#include "band_variants.h"

namespace pavikii {

namespace {

// The classic columns: markers where the window of N entries is not full,
// out[0] .. out[N - 2], then the blocked pass from the window's warm-up. A
// window of N entries is the known window of a period of N + 1.
void classic_columns(const float* series, int32_t period, float deviations,
                     const std::vector<ClassicColumn>& columns, int32_t count) {
  const int32_t warm = period - 1 < count ? period - 1 : count;
  for (const ClassicColumn& c : columns)
    for (int32_t j = 0; j < warm; ++j) c.out[j] = PAVIKII_NO_VALUE;
  // period + 1 must be an int32: with period = INT32_MAX (and so count
  // INT32_MAX) only the last position would have a value.
  if (period - 1 >= count || period == INT32_MAX) return;
  Window w;
  for (int32_t j = 0; j <= period - 2; ++j) w.warm(series[j]);
  const ClassicOutputs outputs{series, classic_coefficients(period, deviations),
                               columns.data(),
                               static_cast<int32_t>(columns.size())};
  if constexpr (kBlocked) {
    Scratch scratch;
    run_blocks(series, period + 1, w, count, outputs, scratch);
  } else {
    // One position at a time, as the plain form of the modes: less code
    // where the blocked form gains nothing (band_variants.h).
    for (int32_t i = period - 1; i < count; ++i) {
      w.add(series[i]);
      const Sums at = w.sums();
      outputs(i, 1, &at.s, &at.q);
      remove_oldest(series, period + 1, w, i);
    }
  }
}

}  // namespace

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
  std::vector<ClassicColumn> classic;
  for (size_t m = 0; m < modes.size(); ++m)
    if (is_classic(modes[m]))
      classic.push_back({static_cast<Classic>(modes[m]), column(m)});
  if (!classic.empty())
    classic_columns(series, period, deviations, classic, count);

  const Window w = warm_up(series, period, count, column(0));
  const int32_t warm = period - 2 < count ? period - 2 : count;
  for (size_t m = 1; m < modes.size(); ++m)
    for (int32_t j = 0; j < warm; ++j) column(m)[j] = PAVIKII_NO_VALUE;
  if (period - 2 >= count) return;

  std::vector<Column> columns;
  columns.reserve(modes.size());
  for (size_t m = 0; m < modes.size(); ++m)
    if (mode_of(modes[m]) != Mode::none && !is_classic(modes[m]))
      columns.push_back({mode_of(modes[m]), column(m)});
  if (columns.empty()) return;
  const ModeSet set(columns.data(), static_cast<int32_t>(columns.size()));
  variant.run_modes(series, period, w, coefficients(period, deviations), set,
                    count);
}

}  // namespace pavikii
