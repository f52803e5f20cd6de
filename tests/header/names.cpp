// The header in a C++ program. Built twice: as is, and with
// PAVIKII_NO_SHORT_NAMES, where the program declares a NO_VALUE of its own
// after the include, which must compile and keep its value. NAMES_CHECK is
// the name of the check function in each build.
#include "PavikII.h"

#include <bit>
#include <cstdint>

#ifdef PAVIKII_NO_SHORT_NAMES
enum { FOUND, NO_VALUE };
#endif

static_assert(std::bit_cast<uint32_t>(PAVIKII_NO_VALUE) ==
              PAVIKII_NO_VALUE_BITS);
#ifdef PAVIKII_NO_SHORT_NAMES
static_assert(FOUND == 0 && NO_VALUE == 1);
#else
static_assert(std::bit_cast<uint32_t>(NO_VALUE) == PAVIKII_NO_VALUE_BITS);
#endif

extern "C" int NAMES_CHECK() {
  const float series[4] = {10, 11, 12, 11};
  float out[4];
  if (PavikII(series, 4, 1.0f, PAVIKII_UPPER_TOUCH_VALUE, 4, out) != 0)
    return 1;
  if (std::bit_cast<uint32_t>(out[0]) != PAVIKII_NO_VALUE_BITS) return 2;
#ifndef PAVIKII_NO_SHORT_NAMES
  if (std::bit_cast<uint32_t>(out[1]) != PAVIKII_NO_VALUE_BITS) return 3;
#endif
  // The marker's test, an inline function in C++.
  if (!PAVIKII_IS_NO_VALUE(out[0]) || PAVIKII_IS_NO_VALUE(series[0]) ||
      PAVIKII_IS_NO_VALUE(-PAVIKII_NO_VALUE))
    return 4;
  return 0;
}
