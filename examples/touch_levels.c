/* Prints, for a short price series, the levels at which the next price would
 * touch the upper and the lower band (period 3, 1 standard deviation).
 * Entries without a level hold the marker, found by PAVIKII_IS_NO_VALUE. */
#include <PavikII.h>
#include <stdio.h>

int main(void) {
  const float prices[] = {10, 11, 12, 11, 13, 12.5f, 12.75f, 14, 13.5f, 13};
  enum { COUNT = sizeof prices / sizeof prices[0], PERIOD = 3 };
  float upper[COUNT], lower[COUNT];
  PavikII(prices, PERIOD, 1.0f, PAVIKII_UPPER_TOUCH_VALUE, COUNT, upper);
  PavikII(prices, PERIOD, 1.0f, PAVIKII_LOWER_TOUCH_VALUE, COUNT, lower);
  printf("%5s %10s %14s %14s\n", "i", "price", "next upper", "next lower");
  for (int i = 0; i < COUNT; ++i) {
    if (PAVIKII_IS_NO_VALUE(upper[i])) {
      printf("%5d %10.4f %14s %14s\n", i, prices[i], "-", "-");
    } else {
      printf("%5d %10.4f %14.4f %14.4f\n", i, prices[i], upper[i], lower[i]);
    }
  }
  return 0;
}
