// Many series at once, in any set of output modes: the rows of a long table
// (date, symbol, close), each row the next entry of the series its code
// names. Every row's values, or only those of each series' last row (the
// levels for the entry after it). Row by row (SeriesGroup) or whole arrays
// at once (group_every_row, group_last_row), with the same bits: at every
// row, what PavikII stores at that row's position of its series alone.
//
// The rules that every front end shares live here:
// - warm-up: a series' first N - 2 rows are the marker, as in PavikII;
// - missing values: a NaN entry is an entry like any other (it gives no
//   touch value while it is in the window, as in PavikII); nothing is
//   skipped, so a series' positions are its rows;
// - markers: unless raw, every PAVIKII_NO_VALUE written out becomes a quiet
//   NaN, the missing value of tables and data frames; raw keeps the module's
//   bits;
// - modes: as PavikII takes them, 1 to 11, 0 or less as 2; for 12 or more
//   the caller's value is left where PavikII would leave it; but 101 to 104
//   are the classic bands (band_classic.h), with the same marker rule.
//
// Codes are the caller's: 0, 1, 2... (SeriesKeys gives them to text keys).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "band_stream.h"

namespace pavikii {

// What every series of a group computes.
struct BandSettings {
  int32_t period;    // N, as PavikII takes it
  float deviations;  // k
  std::span<const int32_t> modes;
  bool raw;  // keep the markers (true) or write NaN for them (false)
};

// Unless raw: the markers among `count` values become quiet NaN.
void finish_values(float* values, size_t count, bool raw);

class SeriesGroup {
 public:
  explicit SeriesGroup(const BandSettings& settings);

  // Values per row: one per mode.
  size_t width() const { return modes_.size(); }
  // Series so far: codes 0 to size() - 1 (the largest code seen, plus one).
  uint32_t size() const { return static_cast<uint32_t>(series_.size()); }

  // Every row: the next entry of series `code`; its values to out[0] ..
  // out[width() - 1].
  void push(uint32_t code, float entry, float* out);

  // Last row only: `entry` becomes the held (latest) entry of series
  // `code`; the entry it replaces moves the window on without being
  // evaluated.
  void hold(uint32_t code, float entry);
  // The values of series `code`'s held entry to out, which the series then
  // takes as its next entry (the marker for a mode of 12 or more, which
  // stores nothing). False, and markers (NaN unless raw), when it holds
  // none.
  bool take_held(uint32_t code, float* out);

 private:
  struct Series {
    Series(int32_t period, float deviations, bool classic)
        : stream(period, deviations, classic) {}
    BandStream stream;
    float held = 0.0f;
    bool holding = false;
  };
  Series& series(uint32_t code);

  int32_t period_;
  float deviations_;
  std::vector<int32_t> modes_;
  bool raw_;
  bool classic_;  // a classic band among the modes
  std::vector<Series> series_;
};

// Whole arrays. Row i holds entry values[i] of series codes[i], which is in
// 0 .. groups - 1; codes == nullptr puts every row in series 0 (so groups
// is 1, or 0 without rows). Each series takes its rows in row order. Both
// return false, and write nothing, when a code is outside that range.

// How the whole-array form may share its work among threads: run(jobs, job)
// calls job(0) .. job(jobs - 1), each once, on any threads, and returns
// when all are done; parts is how many shares to make. The engine starts
// no thread of its own (it is built where there are none: WebAssembly);
// without run, every share runs on the caller's thread.
struct Parallel {
  size_t parts = 1;
  std::function<void(size_t jobs, const std::function<void(size_t)>& job)> run;
};

// Every row: mode m's value of row i at out[m * count + i] (column-major,
// one run of count floats per mode, as band_touch_modes writes them). Also
// false, writing nothing, for a series of more than INT32_MAX rows, the
// most one PavikII call takes. Each series is gathered into a run of its
// own (a counting sort of the rows by series), computed in one pass over
// every mode, and its values put back in their rows' places: extra memory
// of 8 bytes per row and 4 per value. Each series' values come from one
// band_touch_modes call, so they are the same bits whatever the parts.
bool group_every_row(const BandSettings& settings, const float* values,
                     const int32_t* codes, size_t count, uint32_t groups,
                     float* out, const Parallel& parallel = {});

// The last row of each series: last[g] the row (-1 for a series without
// rows, whose values are markers, NaN unless raw), and mode m's value at
// out[g * width + m] (row-major: one run of modes per series).
bool group_last_row(const BandSettings& settings, const float* values,
                    const int32_t* codes, size_t count, uint32_t groups,
                    int64_t* last, float* out);

}  // namespace pavikii
