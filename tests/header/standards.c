/* The public header in every language standard a host may compile with:
 * C89 to C11, C++98 to C++20, and as Microsoft's compiler reads it. Compiled
 * only (-fsyntax-only) by tests/check_header_standards.cmake, as C or as C++
 * by the language the driver is told, with -Wfloat-equal: the marker's test
 * PAVIKII_IS_NO_VALUE compares no floats. Written in the subset all of them
 * accept: no // comments, declarations first. */
#include "PavikII.h"

typedef int32_t (PAVIKII_CALL *pavikii_function)(const float*, int32_t, float,
                                                 int32_t, int32_t, float*);

int use_the_header(void);

int use_the_header(void) {
  pavikii_function f = &PavikII;
  float marker = PAVIKII_NO_VALUE;
  enum PavikIIMode mode = PAVIKII_WINDOW_SUM_OF_SQUARES;
#ifndef PAVIKII_NO_SHORT_NAMES
  float short_name = NO_VALUE;
  marker = short_name;
#endif
  return f != 0 && marker > 0.0f && mode == 11 &&
         PAVIKII_NO_VALUE_BITS == 0x7F7FC99Eu && PAVIKII_IS_NO_VALUE(marker) &&
         !PAVIKII_IS_NO_VALUE(marker * 0.5f) &&
         PAVIKII_IS_NO_VALUE(PAVIKII_NO_VALUE);
}
