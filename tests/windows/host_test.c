/* Loads "Pavik II.dll" the way the host application does and replays a
 * vector file written by the native build, comparing every output bit.
 *
 *   host_test VECTOR-FILE [QUIET-CASES]
 *
 * With QUIET-CASES (64-bit only), the cases listed there, on which the
 * one-position form raises no floating-point exception, are replayed again
 * with MXCSR 0x1900, as a host that unmasks invalid operation, division by
 * zero and overflow sets it: a trap there is a failure.
 *
 * Prints "N passed, M failed" and exits non-zero on any failure. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "PavikII.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define HOST_TRAPS 1
#endif

typedef int32_t(__cdecl* PavikIIFn)(const float*, int32_t, float, int32_t,
                                    int32_t, float*);

enum { GUARD = 16, THREADS = 8, THREAD_REPEATS = 4, MAX_REPORTS = 20 };
static const uint32_t kGuardBits = 0x7FA5A5A5u;

typedef struct {
  int32_t period;
  float deviations;
  int32_t mode;
  int32_t count;
  int32_t result;
  uint32_t fill;
  const float* series;
  const uint32_t* expected;
} Case;

static PavikIIFn g_fn;
static int g_passed, g_failed, g_reports;

static void report(int ok, const char* what, long index) {
  if (ok) {
    ++g_passed;
    return;
  }
  ++g_failed;
  if (g_reports++ < MAX_REPORTS) printf("FAILED: %s (%ld)\n", what, index);
}

static uint32_t bits_of(float v) {
  uint32_t b;
  memcpy(&b, &v, sizeof b);
  return b;
}

static int is_nan_bits(uint32_t b) {
  return (b & 0x7F800000u) == 0x7F800000u && (b & 0x007FFFFFu) != 0;
}

/* Equal bits; NaN sign and payload are left open, so any NaN matches. */
static int same(uint32_t got, uint32_t want) {
  return got == want || (is_nan_bits(got) && is_nan_bits(want));
}

/* Runs one case into a buffer with guard entries on both sides; returns 1
 * when the result, every output and every guard are as expected. */
static int run_case(const Case* c) {
  size_t n = c->count > 0 ? (size_t)c->count : 0;
  float* buf = (float*)malloc((n + 2 * GUARD) * sizeof(float));
  float* out = buf + GUARD;
  uint32_t b;
  int ok = 1;
  size_t i;
  if (buf == NULL) return 0;
  for (i = 0; i < n + 2 * GUARD; ++i) memcpy(&buf[i], &kGuardBits, 4);
  for (i = 0; i < n; ++i) memcpy(&out[i], &c->fill, 4);
  if (g_fn(c->series, c->period, c->deviations, c->mode, c->count, out) !=
      c->result)
    ok = 0;
  for (i = 0; i < n && ok; ++i)
    if (!same(bits_of(out[i]), c->expected[i])) ok = 0;
  for (i = 0; i < GUARD && ok; ++i) {
    memcpy(&b, &buf[i], 4);
    if (b != kGuardBits) ok = 0;
    memcpy(&b, &out[n + i], 4);
    if (b != kGuardBits) ok = 0;
  }
  free(buf);
  return ok;
}

static DWORD WINAPI thread_main(LPVOID arg) {
  const Case* c = (const Case*)arg;
  int r, ok = 1;
  for (r = 0; r < THREAD_REPEATS; ++r) ok &= run_case(c);
  return ok ? 0u : 1u;
}

static unsigned char* read_file(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  unsigned char* data = NULL;
  long len;
  if (f == NULL) return NULL;
  if (fseek(f, 0, SEEK_END) == 0 && (len = ftell(f)) > 0 &&
      fseek(f, 0, SEEK_SET) == 0) {
    data = (unsigned char*)malloc((size_t)len);
    if (data != NULL && fread(data, 1, (size_t)len, f) != (size_t)len) {
      free(data);
      data = NULL;
    }
    *size = (size_t)len;
  }
  fclose(f);
  return data;
}

static uint32_t word(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
         (uint32_t)p[3] << 24;
}

#ifdef HOST_TRAPS
static long g_trap_case = -1;

/* A floating-point trap during the unmasked replay: report it, then end,
 * since the call cannot be resumed. */
static LONG CALLBACK on_exception(PEXCEPTION_POINTERS info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  const int float_trap =
      (code >= 0xC000008Du && code <= 0xC0000093u) || code == 0xC00002B4u ||
      code == 0xC00002B5u;
  if (!float_trap || g_trap_case < 0) return EXCEPTION_CONTINUE_SEARCH;
  printf("FAILED: floating-point trap 0x%08lX in case %ld with MXCSR 0x1900\n",
         (unsigned long)code, g_trap_case);
  printf("%d passed, %d failed\n", g_passed, g_failed + 1);
  fflush(stdout);
  ExitProcess(1);
  return EXCEPTION_CONTINUE_SEARCH;
}

/* Replays the listed cases with invalid operation, division by zero and
 * overflow unmasked. */
static void replay_unmasked(const char* path, const Case* all, size_t cases) {
  FILE* f = fopen(path, "r");
  unsigned long index;
  unsigned int saved;
  long replayed = 0;
  void* handler;
  if (f == NULL) {
    report(0, "cannot read the quiet cases", 0);
    return;
  }
  handler = AddVectoredExceptionHandler(1, on_exception);
  saved = _mm_getcsr();
  while (fscanf(f, "%lu", &index) == 1) {
    if (index >= cases) {
      report(0, "quiet case out of range", (long)index);
      continue;
    }
    g_trap_case = (long)index;
    _mm_setcsr(0x1900);
    report(run_case(&all[index]), "vector case with MXCSR 0x1900",
           (long)index);
    _mm_setcsr(saved);
    ++replayed;
  }
  g_trap_case = -1;
  RemoveVectoredExceptionHandler(handler);
  fclose(f);
  report(replayed > 0, "quiet cases replayed", replayed);
}
#endif

int main(int argc, char** argv) {
  HMODULE module;
  FARPROC by_name, by_ordinal;
  unsigned char* data;
  size_t size = 0, at, k;
  uint32_t cases;
  Case* all;
  const Case* longest = NULL;

  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: host_test VECTOR-FILE [QUIET-CASES]\n");
    return 2;
  }
  module = LoadLibraryA("Pavik II.dll");
  if (module == NULL) {
    printf("cannot load \"Pavik II.dll\" (error %lu)\n0 passed, 1 failed\n",
           (unsigned long)GetLastError());
    return 1;
  }
  by_name = GetProcAddress(module, "PavikII");
  by_ordinal = GetProcAddress(module, MAKEINTRESOURCEA(1));
  report(by_name != NULL, "PavikII resolved by name", 0);
  report(by_name != NULL && by_name == by_ordinal, "ordinal 1 is PavikII", 1);
  if (by_name == NULL) {
    printf("%d passed, %d failed\n", g_passed, g_failed);
    return 1;
  }
  g_fn = (PavikIIFn)(void (*)(void))by_name;

  data = read_file(argv[1], &size);
  if (data == NULL || size < 12 || memcmp(data, "PVKV", 4) != 0 ||
      word(data + 4) != 1) {
    printf("cannot read vector file %s\n0 passed, 1 failed\n", argv[1]);
    return 1;
  }
  cases = word(data + 8);
  all = (Case*)calloc(cases, sizeof(Case));
  if (all == NULL) return 1;
  for (at = 12, k = 0; k < cases; ++k) {
    Case* c = &all[k];
    uint32_t dev;
    if (at + 24 > size) break;
    c->period = (int32_t)word(data + at);
    dev = word(data + at + 4);
    memcpy(&c->deviations, &dev, 4);
    c->mode = (int32_t)word(data + at + 8);
    c->count = (int32_t)word(data + at + 12);
    c->result = (int32_t)word(data + at + 16);
    c->fill = word(data + at + 20);
    at += 24;
    if (c->count < 0 || at + 8 * (size_t)c->count > size) break;
    c->series = (const float*)(data + at);
    c->expected = (const uint32_t*)(data + at + 4 * (size_t)c->count);
    at += 8 * (size_t)c->count;
  }
  if (k != cases || at != size) {
    printf("vector file %s is truncated or malformed\n0 passed, 1 failed\n",
           argv[1]);
    return 1;
  }

  for (k = 0; k < cases; ++k) {
    report(run_case(&all[k]), "vector case", (long)k);
    if (longest == NULL || all[k].count > longest->count) longest = &all[k];
  }

  if (argc == 3) {
#ifdef HOST_TRAPS
    replay_unmasked(argv[2], all, cases);
#else
    report(0, "unmasked replay needs a 64-bit host", 0);
#endif
  }

  /* Null pointers: nothing read or written, count returned. */
  {
    float out[4] = {-1, -1, -1, -1};
    const float series[4] = {1, 2, 3, 4};
    int ok = g_fn(NULL, 3, 1.0f, 1, 4, out) == 4 && out[0] == -1 &&
             out[3] == -1 && g_fn(series, 3, 1.0f, 1, 4, NULL) == 4;
    report(ok, "null pointers", 0);
  }

  /* No state shared between calls: threads at once, each on its own arrays. */
  if (longest != NULL) {
    HANDLE threads[THREADS];
    int t, started = 0, ok = 1;
    for (t = 0; t < THREADS; ++t) {
      threads[t] = CreateThread(NULL, 0, thread_main, (LPVOID)longest, 0, NULL);
      if (threads[t] != NULL) ++started;
    }
    for (t = 0; t < THREADS; ++t) {
      DWORD code = 1;
      if (threads[t] == NULL) continue;
      WaitForSingleObject(threads[t], INFINITE);
      GetExitCodeThread(threads[t], &code);
      if (code != 0) ok = 0;
      CloseHandle(threads[t]);
    }
    report(ok && started == THREADS, "concurrent calls", (long)started);
  }

  FreeLibrary(module);
  free(all);
  free(data);
  printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
