/* Reading a conformance vector file (see tests/VECTORS.md) and replaying its
 * calls through a PavikII function pointer, every output compared by its
 * bits: the part the hosts share that load the library as programs do. */
#ifndef PAVIKII_REPLAY_H
#define PAVIKII_REPLAY_H

#include <stddef.h>
#include <stdint.h>

#include "PavikII.h"

typedef int32_t(PAVIKII_CALL* PavikIIFn)(const float* series, int32_t period,
                                         float deviations, int32_t mode,
                                         int32_t count, float* out);

/* One recorded call: its arguments, its result and the outputs it left. */
typedef struct {
  int32_t period;
  float deviations;
  int32_t mode;
  int32_t count;
  int32_t result;
  uint32_t fill; /* what out held before the call */
  const float* series;
  const uint32_t* expected; /* count output bit patterns */
} VectorCase;

typedef struct {
  unsigned char* data; /* the whole file; the cases point into it */
  VectorCase* cases;
  uint32_t count;
} VectorFile;

/* Reads and checks a vector file. Returns 0, or prints why it cannot (the
 * file name and what is wrong) and returns -1. */
int vectors_read(const char* path, VectorFile* file);
void vectors_free(VectorFile* file);

/* The case with the most entries, or NULL when there are none. */
const VectorCase* vectors_longest(const VectorFile* file);

/* Calls fn for c into an output array with guard entries on both sides.
 * Returns 1 when the result, every output and every guard are as expected:
 * equal bits, except that any NaN matches any NaN. */
int replay_case(PavikIIFn fn, const VectorCase* c);

/* Checks counted for the summary line; the first failures are named. */
typedef struct {
  long passed;
  long failed;
  int reported;
} Tally;

void tally(Tally* t, int ok, const char* what, long index);

/* One check per case of the file. */
void replay_all(PavikIIFn fn, const VectorFile* file, Tally* t);

/* Null pointers: nothing read or written, count returned. One check. */
void check_null_pointers(PavikIIFn fn, Tally* t);

/* Prints the summary line, "N passed, M failed", and returns the exit
 * status: 0 when nothing failed and something passed. */
int print_summary(const Tally* t);

#endif /* PAVIKII_REPLAY_H */
