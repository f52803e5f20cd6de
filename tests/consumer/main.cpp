/*
 * Calls PavikII on five entries with period 3 and checks the exact bits of the lower-touch value
 * at index 1, then that NO_VALUE's bits equal PAVIKII_NO_VALUE_BITS; each failed check gives its
 * own exit code.
 */
#include <PavikII.h>

#include <bit>
#include <cstdio>
#include <vector>

int main() {
  const std::vector<float> series{10, 11, 12, 11, 13};
  std::vector<float> out(series.size());
  if (PavikII(series.data(), 3, 1.0f, PAVIKII_LOWER_TOUCH_VALUE, 5,
              out.data()) != 0)
    return 1;
  if (std::bit_cast<uint32_t>(out[1]) != 0x411A24C3u) return 2;
  if (std::bit_cast<uint32_t>(NO_VALUE) != PAVIKII_NO_VALUE_BITS) return 3;
  std::printf("C++ consumer: lower touch %.7g\n", static_cast<double>(out[1]));
  return 0;
}
