/* Runs the checks of header/marker.c, one build of it for each C standard
 * and optimisation level. Written in C89. */
#include <stdio.h>

int marker_c90_O0(void);
int marker_c90_O2(void);
int marker_c99_O0(void);
int marker_c99_O2(void);
int marker_c11_O0(void);
int marker_c11_O2(void);

int main(void) {
  static const struct {
    const char* name;
    int (*check)(void);
  } checks[] = {{"C89 -O0", marker_c90_O0}, {"C89 -O2", marker_c90_O2},
                {"C99 -O0", marker_c99_O0}, {"C99 -O2", marker_c99_O2},
                {"C11 -O0", marker_c11_O0}, {"C11 -O2", marker_c11_O2}};
  int failed = 0;
  size_t i;
  for (i = 0; i < sizeof checks / sizeof checks[0]; ++i) {
    const int rc = checks[i].check();
    printf("out[i] == NO_VALUE, %s: %s (%d)\n", checks[i].name,
           rc == 0 ? "ok" : "FAILED", rc);
    failed += rc != 0;
  }
  return failed != 0;
}
