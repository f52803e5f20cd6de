// The classic bands' output numbers (band_classic.h), and which numbers the
// engine leaves alone. Declares and never computes, so that a front end can
// sort modes without bringing the arithmetic in. Internal: not installed.
#pragma once

#include <cstdint>

#include "PavikII.h"

namespace pavikii {

// As src/modes.def numbers them.
enum class Classic : int32_t {
  middle = 101,
  upper = 102,
  lower = 103,
  percent_b = 104,
};

constexpr bool is_classic(int32_t mode) {
  return mode >= static_cast<int32_t>(Classic::middle) &&
         mode <= static_cast<int32_t>(Classic::percent_b);
}

// Whether the engine leaves a mode's evaluated positions as they were:
// above PavikII's last mode, and not one of the classic bands.
constexpr bool stores_nothing(int32_t mode) {
  return mode > PAVIKII_WINDOW_SUM_OF_SQUARES && !is_classic(mode);
}

}  // namespace pavikii
