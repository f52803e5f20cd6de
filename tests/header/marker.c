/* The marker as C programs find it: out[i] == NO_VALUE, and
 * PAVIKII_IS_NO_VALUE(out[i]), which compares its bits. Built once for each
 * strict C standard (C89, C99, C11) and optimisation level, on x86 with the
 * x87 unit where the compiler has it (-mfpmath=387; 32-bit Windows uses it
 * anyway). There a strict C compiler evaluates floating constants in long
 * double (FLT_EVAL_METHOD 2), and a constant that is not exactly the float
 * compares unequal to every marker PavikII stores. MARKER_CHECK is the name
 * of the check function in each build. Written in C89: no // comments,
 * declarations first. */
#include "PavikII.h"

int MARKER_CHECK(void);

/* 0, or the first failed check. */
int MARKER_CHECK(void) {
  const float series[6] = {10, 11, 12, 11, 13, 12};
  float out[6];
  float held = NO_VALUE;
  volatile float zero = 0.0f;
  float nan;
  int i;
  /* N = 4: out[0] and out[1] are warm-up, the rest have levels. */
  if (PavikII(series, 4, 1.0f, PAVIKII_UPPER_TOUCH_VALUE, 6, out) != 0)
    return 1;
  if (!(out[0] == NO_VALUE) || !(out[1] == PAVIKII_NO_VALUE)) return 2;
  if (out[0] != held || held != NO_VALUE) return 3;
  for (i = 2; i < 6; ++i)
    if (out[i] == NO_VALUE || !(out[i] > 10.0f && out[i] < 20.0f)) return 4;
  /* The same by the bits: stored markers, the constants, a double that
     holds the marker; not the levels, NaN, the negated marker or a product
     (x87 keeps held * 1.0f wide, which the conversion to float undoes). */
  nan = zero / zero;
  if (!PAVIKII_IS_NO_VALUE(out[0]) || !PAVIKII_IS_NO_VALUE(held) ||
      !PAVIKII_IS_NO_VALUE(NO_VALUE) ||
      !PAVIKII_IS_NO_VALUE(PAVIKII_NO_VALUE) ||
      !PAVIKII_IS_NO_VALUE((double)out[1]) || !PAVIKII_IS_NO_VALUE(held * 1.0f))
    return 7;
  if (PAVIKII_IS_NO_VALUE(out[2]) || PAVIKII_IS_NO_VALUE(nan) ||
      PAVIKII_IS_NO_VALUE(-held) || PAVIKII_IS_NO_VALUE(held * 0.5f))
    return 8;
  /* x is evaluated once. */
  i = 0;
  if (!PAVIKII_IS_NO_VALUE(out[i++]) || i != 1) return 9;
  /* k = 3 with N = 4 leaves no position a level: markers everywhere. */
  if (PavikII(series, 4, 3.0f, PAVIKII_LOWER_TOUCH_VALUE, 6, out) != 0)
    return 5;
  for (i = 0; i < 6; ++i)
    if (out[i] != PAVIKII_NO_VALUE) return 6;
  return 0;
}
