/* The header in a C program. Built twice: as is, and with
 * PAVIKII_NO_SHORT_NAMES, where the program declares a NO_VALUE of its own
 * after the include, which must compile and keep its value. NAMES_CHECK is
 * the name of the check function in each build. */
#include "PavikII.h"

#include <stdint.h>
#include <string.h>

#ifdef PAVIKII_NO_SHORT_NAMES
enum { FOUND, NO_VALUE };
#endif

static uint32_t bits_of(float v) {
  uint32_t b;
  memcpy(&b, &v, sizeof b);
  return b;
}

int NAMES_CHECK(void) {
  const float series[4] = {10, 11, 12, 11};
  float out[4];
  if (PavikII(series, 4, 1.0f, PAVIKII_UPPER_TOUCH_VALUE, 4, out) != 0)
    return 1;
  if (bits_of(out[0]) != PAVIKII_NO_VALUE_BITS ||
      bits_of(PAVIKII_NO_VALUE) != PAVIKII_NO_VALUE_BITS)
    return 2;
#ifdef PAVIKII_NO_SHORT_NAMES
  if (FOUND != 0 || NO_VALUE != 1) return 3;
#else
  if (bits_of(NO_VALUE) != PAVIKII_NO_VALUE_BITS || out[1] != NO_VALUE)
    return 3;
#endif
  return 0;
}
