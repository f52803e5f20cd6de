/* A program linked at build time against the bundle's import library, the
 * way a Windows host built with MSVC (PavikII.lib) or MinGW
 * (libPavikII.dll.a) takes the DLL in: the loader, not the program, finds
 * "Pavik II.dll" and PavikII in it.
 *
 * Built without the C run-time (no headers beyond the compiler's own, no
 * libraries beyond the import library), so that Linux can link it for MSVC
 * with clang and lld-link. Its entry point returns the exit status: 0 when
 * the call gives the documented bits. */
#include <stdint.h>

#include "PavikII.h"

/* MSVC's compiler refers to this symbol from any object that uses floating
 * point; the C run-time would define it. */
int _fltused = 0;

static uint32_t bits_of(float v) {
  union {
    float f;
    uint32_t u;
  } pun;
  pun.f = v;
  return pun.u;
}

#if defined(_WIN32) && !defined(_WIN64)
#define ENTRY_CALL __stdcall
#else
#define ENTRY_CALL
#endif

/* The process's entry point, called with the process environment block. */
unsigned long ENTRY_CALL link_test_entry(void* peb) {
  const float series[5] = {10, 11, 12, 11, 13};
  float out[5] = {0, 0, 0, 0, 0};
  (void)peb;
  if (PavikII(series, 3, 1.0f, PAVIKII_UPPER_TOUCH_VALUE, 5, out) != 0)
    return 1;
  if (bits_of(out[0]) != PAVIKII_NO_VALUE_BITS) return 2;
  if (bits_of(out[1]) != 0x4135DB3Du) return 3;
  return 0;
}
