#include "band_period.h"

#include <cmath>
#include <limits>

#include "band_touch.h"

namespace pavikii {

bool never_solvable(int32_t period, float deviations) {
  // NaN deviations make a NaN: no claim either way.
  return coefficients(period, deviations).a <= 0.0;
}

bool gives_levels(int32_t mode) { return is_root(mode_of(mode)); }

bool no_level_possible(int32_t period, float deviations,
                       std::span<const int32_t> modes) {
  for (const int32_t mode : modes)
    if (gives_levels(mode)) return never_solvable(period, deviations);
  return false;
}

std::optional<int32_t> smallest_period_with_levels(float deviations) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  if (std::isnan(deviations)) return std::nullopt;
  const double k2 = static_cast<double>(deviations) * deviations;
  // a > 0 exactly when N - 1 > k^2, up to one rounding of a: start a little
  // below the bound and step up to the first period the module solves.
  const double from = std::floor(k2) - 2.0;
  if (from >= kMax) return std::nullopt;
  int32_t n = from < 2.0 ? 2 : static_cast<int32_t>(from);
  for (; never_solvable(n, deviations); ++n)
    if (n == kMax) return std::nullopt;
  return n;
}

}  // namespace pavikii
