/* See replay.h. Plain C, for every platform's host program. */
#include "replay.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* GUARD counts floats of padding on each side of the output; HEADER is the file's magic, version
   and case count; CASE_HEADER is six 4-byte words per case. */
enum { GUARD = 16, MAX_REPORTS = 20, HEADER = 12, CASE_HEADER = 24 };
static const uint32_t kGuardBits = 0x7FA5A5A5u;

/* Builds the word from little-endian bytes one at a time, so the file reads the same on hosts of
   either byte order. */
static uint32_t word(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
         (uint32_t)p[3] << 24;
}

/* Copying through memcpy reads the float's bits without dereferencing it as another type. */
static uint32_t bits_of(float v) {
  uint32_t b;
  memcpy(&b, &v, sizeof b);
  return b;
}

/* An all-ones exponent with a nonzero fraction marks a NaN; an infinity has a zero fraction and
   fails this test. */
static int is_nan_bits(uint32_t b) {
  return (b & 0x7F800000u) == 0x7F800000u && (b & 0x007FFFFFu) != 0;
}

/* Equal bits; NaN sign and payload are left open, so any NaN matches. */
static int same(uint32_t got, uint32_t want) {
  return got == want || (is_nan_bits(got) && is_nan_bits(want));
}

/* The whole file in memory, or NULL. */
static unsigned char* read_all(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  unsigned char* data = NULL;
  long len;
  if (f == NULL) return NULL;
  if (fseek(f, 0, SEEK_END) == 0 && (len = ftell(f)) >= 0 &&
      fseek(f, 0, SEEK_SET) == 0) {
    /* At least one byte is requested, so an empty file still gives a buffer; a short read frees it
       and returns NULL. */
    data = (unsigned char*)malloc(len > 0 ? (size_t)len : 1);
    if (data != NULL && fread(data, 1, (size_t)len, f) != (size_t)len) {
      free(data);
      data = NULL;
    }
    *size = (size_t)len;
  }
  fclose(f);
  return data;
}

/* Points the cases into data; returns how many were whole. */
static uint32_t parse_cases(const unsigned char* data, size_t size,
                            VectorCase* cases, uint32_t count, size_t* end) {
  /* Each case is its header (period, deviations bits, mode, count, result, fill), then count
     series floats, then count expected words: 8 bytes per entry, so a case with count 10 takes 24
     + 80 = 104 bytes. */
  size_t at = HEADER;
  uint32_t k;
  for (k = 0; k < count; ++k) {
    VectorCase* c = &cases[k];
    uint32_t dev;
    if (size - at < CASE_HEADER) break;
    c->period = (int32_t)word(data + at);
    dev = word(data + at + 4);
    memcpy(&c->deviations, &dev, 4);
    c->mode = (int32_t)word(data + at + 8);
    c->count = (int32_t)word(data + at + 12);
    c->result = (int32_t)word(data + at + 16);
    c->fill = word(data + at + 20);
    at += CASE_HEADER;
    /* Dividing the remaining bytes by 8, rather than multiplying count by 8, cannot overflow on a
       huge count; a negative count stops parsing. */
    if (c->count < 0 || (size - at) / 8 < (size_t)c->count) break;
    c->series = (const float*)(const void*)(data + at);
    c->expected =
        (const uint32_t*)(const void*)(data + at + 4 * (size_t)c->count);
    at += 8 * (size_t)c->count;
  }
  *end = at;
  return k;
}

int vectors_read(const char* path, VectorFile* file) {
  size_t size = 0, end = 0;
  uint32_t whole;
  memset(file, 0, sizeof *file);
  file->data = read_all(path, &size);
  if (file->data == NULL) {
    printf("cannot read vector file %s\n", path);
    return -1;
  }
  if (size < HEADER || memcmp(file->data, "PVKV", 4) != 0) {
    printf("%s is not a vector file (no \"PVKV\" at its start)\n", path);
    vectors_free(file);
    return -1;
  }
  if (word(file->data + 4) != 1) {
    printf("%s: vector file version %lu, this program reads version 1\n", path,
           (unsigned long)word(file->data + 4));
    vectors_free(file);
    return -1;
  }
  file->count = word(file->data + 8);
  /* Every case takes at least its header: a count beyond that is corrupt. */
  if (file->count > (size - HEADER) / CASE_HEADER) {
    printf("%s: %lu cases cannot fit in %lu bytes\n", path,
           (unsigned long)file->count, (unsigned long)size);
    vectors_free(file);
    return -1;
  }
  /* At least one element is requested, so a file with zero cases is not mistaken for running out
     of memory. */
  file->cases =
      (VectorCase*)calloc(file->count ? file->count : 1, sizeof(VectorCase));
  if (file->cases == NULL) {
    printf("%s: out of memory\n", path);
    vectors_free(file);
    return -1;
  }
  whole = parse_cases(file->data, size, file->cases, file->count, &end);
  /* Both checks are needed: every case must be whole, and no bytes may be left over after the last
     case. */
  if (whole != file->count || end != size) {
    printf("%s: truncated or malformed at case %lu of %lu (byte %lu of %lu)\n",
           path, (unsigned long)whole, (unsigned long)file->count,
           (unsigned long)end, (unsigned long)size);
    vectors_free(file);
    return -1;
  }
  return 0;
}

void vectors_free(VectorFile* file) {
  free(file->cases);
  free(file->data);
  /* Zeroing the struct lets vectors_free run again safely on a file it has already freed. */
  memset(file, 0, sizeof *file);
}

const VectorCase* vectors_longest(const VectorFile* file) {
  const VectorCase* longest = NULL;
  uint32_t k;
  for (k = 0; k < file->count; ++k)
    if (longest == NULL || file->cases[k].count > longest->count)
      longest = &file->cases[k];
  return longest;
}

int replay_case(PavikIIFn fn, const VectorCase* c) {
  size_t n = c->count > 0 ? (size_t)c->count : 0;
  float* buf = (float*)malloc((n + 2 * GUARD) * sizeof(float));
  float* out = buf + GUARD;
  uint32_t b;
  int ok = 1;
  size_t i;
  if (buf == NULL) return 0;
  /* Every slot first takes the guard bits, then the output slots take fill, so a write outside the
     array or a missing write shows up. */
  for (i = 0; i < n + 2 * GUARD; ++i) memcpy(&buf[i], &kGuardBits, 4);
  for (i = 0; i < n; ++i) memcpy(&out[i], &c->fill, 4);
  if (fn(c->series, c->period, c->deviations, c->mode, c->count, out) !=
      c->result)
    ok = 0;
  for (i = 0; i < n && ok; ++i) {
    memcpy(&b, &c->expected[i], 4);
    if (!same(bits_of(out[i]), b)) ok = 0;
  }
  /* Guards are compared by exact bits, not with same(), since the function must not write to them
     at all. */
  for (i = 0; i < GUARD && ok; ++i) {
    memcpy(&b, &buf[i], 4);
    if (b != kGuardBits) ok = 0;
    memcpy(&b, &out[n + i], 4);
    if (b != kGuardBits) ok = 0;
  }
  free(buf);
  return ok;
}

void tally(Tally* t, int ok, const char* what, long index) {
  if (ok) {
    ++t->passed;
    return;
  }
  ++t->failed;
  /* Every failure is counted, but only the first MAX_REPORTS are printed. */
  if (t->reported++ < MAX_REPORTS) printf("FAILED: %s (%ld)\n", what, index);
}

void replay_all(PavikIIFn fn, const VectorFile* file, Tally* t) {
  uint32_t k;
  for (k = 0; k < file->count; ++k)
    tally(t, replay_case(fn, &file->cases[k]), "vector case", (long)k);
}

void check_null_pointers(PavikIIFn fn, Tally* t) {
  float out[4] = {-1, -1, -1, -1};
  const float series[4] = {1, 2, 3, 4};
  /* Period 3, mode 1 and count 4: a null series must return 4 and leave out as it was, checked at
     its first and last entries; a null out must also return 4. */
  int ok = fn(NULL, 3, 1.0f, 1, 4, out) == 4 && out[0] == -1 && out[3] == -1 &&
           fn(series, 3, 1.0f, 1, 4, NULL) == 4;
  tally(t, ok, "null pointers", 0);
}

int print_summary(const Tally* t) {
  printf("%ld passed, %ld failed\n", t->passed, t->failed);
  /* A run in which nothing passed also gives status 1, so an empty vector file never exits 0. */
  return t->failed == 0 && t->passed > 0 ? 0 : 1;
}
