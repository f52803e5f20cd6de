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

#include "replay.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define HOST_TRAPS 1
#endif

enum { THREADS = 8, THREAD_REPEATS = 4 };

typedef struct {
  PavikIIFn fn;
  const VectorCase* c;
} ThreadJob;

static DWORD WINAPI thread_main(LPVOID arg) {
  const ThreadJob* job = (const ThreadJob*)arg;
  int r, ok = 1;
  for (r = 0; r < THREAD_REPEATS; ++r) ok &= replay_case(job->fn, job->c);
  return ok ? 0u : 1u;
}

/* No state shared between calls: threads at once, each on its own arrays. */
static void check_concurrent_calls(PavikIIFn fn, const VectorCase* c,
                                   Tally* t) {
  HANDLE threads[THREADS];
  ThreadJob job;
  int i, started = 0, ok = 1;
  job.fn = fn;
  job.c = c;
  for (i = 0; i < THREADS; ++i) {
    threads[i] = CreateThread(NULL, 0, thread_main, &job, 0, NULL);
    if (threads[i] != NULL) ++started;
  }
  for (i = 0; i < THREADS; ++i) {
    DWORD code = 1;
    if (threads[i] == NULL) continue;
    WaitForSingleObject(threads[i], INFINITE);
    GetExitCodeThread(threads[i], &code);
    if (code != 0) ok = 0;
    CloseHandle(threads[i]);
  }
  tally(t, ok && started == THREADS, "concurrent calls", (long)started);
}

#ifdef HOST_TRAPS
static long g_trap_case = -1;
static Tally* g_tally;

/* A floating-point trap during the unmasked replay: report it, then end,
 * since the call cannot be resumed. */
static LONG CALLBACK on_exception(PEXCEPTION_POINTERS info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  const int float_trap = (code >= 0xC000008Du && code <= 0xC0000093u) ||
                         code == 0xC00002B4u || code == 0xC00002B5u;
  if (!float_trap || g_trap_case < 0) return EXCEPTION_CONTINUE_SEARCH;
  printf("FAILED: floating-point trap 0x%08lX in case %ld with MXCSR 0x1900\n",
         (unsigned long)code, g_trap_case);
  tally(g_tally, 0, "vector case with MXCSR 0x1900", g_trap_case);
  print_summary(g_tally);
  fflush(stdout);
  ExitProcess(1);
  return EXCEPTION_CONTINUE_SEARCH;
}

/* Replays the listed cases with invalid operation, division by zero and
 * overflow unmasked. */
static void replay_unmasked(PavikIIFn fn, const char* path,
                            const VectorFile* file, Tally* t) {
  FILE* f = fopen(path, "r");
  unsigned long index;
  unsigned int saved;
  long replayed = 0;
  void* handler;
  if (f == NULL) {
    tally(t, 0, "cannot read the quiet cases", 0);
    return;
  }
  g_tally = t;
  handler = AddVectoredExceptionHandler(1, on_exception);
  saved = _mm_getcsr();
  while (fscanf(f, "%lu", &index) == 1) {
    if (index >= file->count) {
      tally(t, 0, "quiet case out of range", (long)index);
      continue;
    }
    g_trap_case = (long)index;
    _mm_setcsr(0x1900);
    tally(t, replay_case(fn, &file->cases[index]),
          "vector case with MXCSR 0x1900", (long)index);
    _mm_setcsr(saved);
    ++replayed;
  }
  g_trap_case = -1;
  RemoveVectoredExceptionHandler(handler);
  fclose(f);
  tally(t, replayed > 0, "quiet cases replayed", replayed);
}
#endif

int main(int argc, char** argv) {
  HMODULE module;
  FARPROC by_name, by_ordinal;
  PavikIIFn fn;
  VectorFile file;
  Tally t = {0, 0, 0};

  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: host_test VECTOR-FILE [QUIET-CASES]\n");
    return 2;
  }
  module = LoadLibraryA("Pavik II.dll");
  if (module == NULL) {
    printf("cannot load \"Pavik II.dll\" (error %lu)\n",
           (unsigned long)GetLastError());
    tally(&t, 0, "LoadLibraryA", 0);
    return print_summary(&t);
  }
  by_name = GetProcAddress(module, "PavikII");
  by_ordinal = GetProcAddress(module, MAKEINTRESOURCEA(1));
  tally(&t, by_name != NULL, "PavikII resolved by name", 0);
  tally(&t, by_name != NULL && by_name == by_ordinal, "ordinal 1 is PavikII",
        1);
  if (by_name == NULL) return print_summary(&t);
  fn = (PavikIIFn)(void (*)(void))by_name;

  if (vectors_read(argv[1], &file) != 0) {
    tally(&t, 0, "vector file", 0);
    return print_summary(&t);
  }
  replay_all(fn, &file, &t);
  if (argc == 3) {
#ifdef HOST_TRAPS
    replay_unmasked(fn, argv[2], &file, &t);
#else
    tally(&t, 0, "unmasked replay needs a 64-bit host", 0);
#endif
  }
  check_null_pointers(fn, &t);
  if (file.count > 0) check_concurrent_calls(fn, vectors_longest(&file), &t);

  FreeLibrary(module);
  vectors_free(&file);
  return print_summary(&t);
}
