/* Loads the shared library at run time, as a program that takes it in as a
 * plug-in does (dlopen, then dlsym "PavikII"), and replays a vector file,
 * comparing every output bit.
 *
 *   dlopen_host LIBRARY VECTOR-FILE
 *
 * Prints "N passed, M failed" and exits non-zero on any failure. */
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "replay.h"

enum { THREADS = 8, THREAD_REPEATS = 4 };

typedef struct {
  PavikIIFn fn;
  const VectorCase* c;
  int ok;
} ThreadJob;

static void* thread_main(void* arg) {
  ThreadJob* job = (ThreadJob*)arg;
  int r;
  job->ok = 1;
  for (r = 0; r < THREAD_REPEATS; ++r) job->ok &= replay_case(job->fn, job->c);
  return NULL;
}

/* No state shared between calls: threads at once, each on its own arrays. */
static void check_concurrent_calls(PavikIIFn fn, const VectorCase* c,
                                   Tally* t) {
  pthread_t threads[THREADS];
  ThreadJob jobs[THREADS];
  int started[THREADS];
  int i, count = 0, ok = 1;
  for (i = 0; i < THREADS; ++i) {
    jobs[i].fn = fn;
    jobs[i].c = c;
    jobs[i].ok = 0;
    started[i] = pthread_create(&threads[i], NULL, thread_main, &jobs[i]) == 0;
    count += started[i];
  }
  for (i = 0; i < THREADS; ++i) {
    if (!started[i]) continue;
    pthread_join(threads[i], NULL);
    ok &= jobs[i].ok;
  }
  tally(t, ok && count == THREADS, "concurrent calls", (long)count);
}

int main(int argc, char** argv) {
  void* library;
  void* symbol;
  PavikIIFn fn;
  VectorFile file;
  Tally t = {0, 0, 0};
  int status;

  if (argc != 3) {
    fprintf(stderr, "usage: dlopen_host LIBRARY VECTOR-FILE\n");
    return 2;
  }
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    printf("cannot load %s: %s\n", argv[1], dlerror());
    tally(&t, 0, "dlopen", 0);
    return print_summary(&t);
  }
  symbol = dlsym(library, "PavikII");
  tally(&t, symbol != NULL, "PavikII resolved by name", 0);
  if (symbol == NULL) return print_summary(&t);
  /* ISO C has no conversion from an object pointer to a function pointer;
   * POSIX guarantees the representation is the same. */
  memcpy(&fn, &symbol, sizeof fn);

  if (vectors_read(argv[2], &file) != 0) {
    tally(&t, 0, "vector file", 0);
    return print_summary(&t);
  }
  replay_all(fn, &file, &t);
  check_null_pointers(fn, &t);
  if (file.count > 0) check_concurrent_calls(fn, vectors_longest(&file), &t);

  vectors_free(&file);
  dlclose(library);
  status = print_summary(&t);
  return status;
}
