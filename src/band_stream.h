// A series fed one entry at a time: at each entry, the values PavikII stores
// at that position of the same series, bit for bit (warm-up markers, the
// outlier re-summing and non-finite entries included). For data that arrives
// row by row: a CSV stream, live ticks, one series of many.
//
// The arithmetic is compiled inside the project's library with its exactness
// options; this header declares and never computes, so the flags of a
// program that includes it cannot change a bit.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "band_state.h"

namespace pavikii {

class BandStream {
 public:
  // period: N, as PavikII takes it; below 2 every value is PAVIKII_NO_VALUE, as
  // PavikII stores then. deviations: k. classic: keep the classic band's
  // window, which modes 101 to 104 need; without it (when the caller knows
  // no push asks for them) a push costs less, and writes PAVIKII_NO_VALUE
  // for any classic mode all the same.
  BandStream(int32_t period, float deviations, bool classic = true);

  // Takes the next entry and writes, for each modes[m], the value PavikII
  // stores in that mode at this entry's position to out[m] (out holds
  // modes.size() floats). Modes as PavikII takes them: 1 to 11, 0 or less as
  // 2; for 12 or more out[m] is left as it was after the warm-up, as PavikII
  // leaves it; but 101 to 104 are the classic bands over the last N entries
  // (band_classic.h), as band_touch_modes gives them.
  void push(float entry, std::span<const int32_t> modes, float* out);

  // The value of one mode at the next position, as push would write it.
  float push(float entry, int32_t mode);

  // Entries taken so far.
  int64_t size() const { return taken_; }
  int32_t period() const { return period_; }
  float deviations() const { return deviations_; }

  // Back to no entries, keeping period and deviations.
  void reset();

  // Everything the stream has taken in, so that a stream of the same period
  // and deviations set to it goes on bit for bit (a saved stream, a copy in
  // another process): the running sums and counts, the entries taken and
  // the ring of the last N - 1 of them; band_*: the same sums and counts of
  // the classic band's window of N entries. peak: Q's peak since the sums
  // were last summed afresh (band_state.h); +infinity where it is not known
  // has the next slide sum the window afresh.
  struct State {
    double s = 0.0, q = 0.0;
    int32_t nans = 0, up = 0, down = 0;
    int64_t taken = 0;
    std::vector<float> ring;
    double band_s = 0.0, band_q = 0.0;
    int32_t band_nans = 0, band_up = 0, band_down = 0;
    double peak = 0.0, band_peak = 0.0;
  };
  State state() const;
  // Sets the state; false, and no change, for one that no stream of this
  // period can be in (a ring of the wrong length, counts beyond the ring).
  bool restore(const State& state);

 private:
  // The classic band's window at entry i, whose entry replaced `leaving`
  // in the ring; its values to out[m] for the classic modes among modes.
  void push_classic(int64_t i, float entry, float leaving,
                    std::span<const int32_t> modes, float* out);
  // S and Q afresh of `entries` entries of the ring from slot `from` on,
  // wrapping: oldest first.
  Sums resum_ring(size_t from, size_t entries) const;

  int32_t period_;
  float deviations_;
  bool classic_;
  // The call's coefficients and the running window (band_state.h: data
  // here, arithmetic in the library).
  Coefficients k_;
  Window window_;
  // The classic band's window: the N entries ending at the latest (kept
  // only with classic_).
  Window band_;
  int64_t taken_ = 0;
  // The last N - 1 entries, entry j at j mod (N - 1); grows to that size.
  std::vector<float> ring_;
};

}  // namespace pavikii
