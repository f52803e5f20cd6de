/* Runs the header checks built from names.c and names.cpp: C and C++, with
 * and without the short names. */
#include <stdio.h>

int c_short_names(void);
int c_prefixed_names(void);
int cxx_short_names(void);
int cxx_prefixed_names(void);

int main(void) {
  const struct {
    const char* name;
    int (*check)(void);
  } checks[] = {{"C, short names", c_short_names},
                {"C, PAVIKII_NO_SHORT_NAMES", c_prefixed_names},
                {"C++, short names", cxx_short_names},
                {"C++, PAVIKII_NO_SHORT_NAMES", cxx_prefixed_names}};
  int failed = 0;
  size_t i;
  for (i = 0; i < sizeof checks / sizeof checks[0]; ++i) {
    const int rc = checks[i].check();
    printf("%s: %s (%d)\n", checks[i].name, rc == 0 ? "ok" : "FAILED", rc);
    failed += rc != 0;
  }
  return failed != 0;
}
