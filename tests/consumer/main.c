/*
 * Calls PavikII on five entries with period 3 and checks the exact bits of the upper-touch value
 * at index 1, then that index 0 holds NO_VALUE with PAVIKII_NO_VALUE_BITS.
 */
#include <PavikII.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  const float series[5] = {10, 11, 12, 11, 13};
  float out[5];
  uint32_t b;
  if (PavikII(series, 3, 1.0f, PAVIKII_UPPER_TOUCH_VALUE, 5, out) != 0)
    return 1;
  memcpy(&b, &out[1], sizeof b);
  if (b != 0x4135DB3Du) return 2;
  memcpy(&b, &out[0], sizeof b);
  if (out[0] != NO_VALUE || b != PAVIKII_NO_VALUE_BITS) return 3;
  printf("C consumer: upper touch %.7g\n", out[1]);
  return 0;
}
