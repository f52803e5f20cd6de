// The streaming engine: the one-position form of band_touch.h over a ring
// of the last N - 1 entries.
#include "band_stream.h"

#include "band_touch.h"

namespace pavikii {

BandStream::BandStream(int32_t period, float deviations)
    : period_(period),
      deviations_(deviations),
      k_(coefficients(period < 2 ? 2 : period, deviations)) {}

void BandStream::reset() {
  window_ = Window{};
  taken_ = 0;
  ring_.clear();
}

BandStream::State BandStream::state() const {
  return State{window_.s,    window_.q, window_.nans, window_.up,
               window_.down, taken_,    ring_};
}

bool BandStream::restore(const State& state) {
  // push indexes the ring by the entries taken: its length must be the one
  // those entries give, and the counts of non-finite entries must fit it.
  const int64_t known = period_ < 2 ? 0 : period_ - 1;
  const int64_t ring = state.taken < known ? state.taken : known;
  auto count_fits = [&](int32_t c) { return c >= 0 && c <= known; };
  if (state.taken < 0 || static_cast<int64_t>(state.ring.size()) != ring ||
      !count_fits(state.nans) || !count_fits(state.up) ||
      !count_fits(state.down))
    return false;
  window_.s = state.s;
  window_.q = state.q;
  window_.nans = state.nans;
  window_.up = state.up;
  window_.down = state.down;
  taken_ = state.taken;
  ring_ = state.ring;
  return true;
}

float BandStream::push(float entry, int32_t mode) {
  float out = PAVIKII_NO_VALUE;
  push(entry, std::span<const int32_t>(&mode, 1), &out);
  return out;
}

void BandStream::push(float entry, std::span<const int32_t> modes, float* out) {
  const int64_t i = taken_++;
  if (period_ < 2) {
    for (size_t m = 0; m < modes.size(); ++m) out[m] = PAVIKII_NO_VALUE;
    return;
  }
  const int64_t known = period_ - 1;  // entries in the known window
  // Entry i at i mod (N - 1); the vector grows while the window fills.
  const auto slot = static_cast<size_t>(i % known);
  if (ring_.size() < static_cast<size_t>(known))
    ring_.push_back(entry);
  else
    ring_[slot] = entry;

  Window& w = window_;
  if (i < period_ - 2) {
    // The warm-up.
    w.warm(entry);
    for (size_t m = 0; m < modes.size(); ++m) out[m] = PAVIKII_NO_VALUE;
  } else {
    const double x = w.add(entry);
    const Sums at = w.sums();
    for (size_t m = 0; m < modes.size(); ++m)
      out[m] = pavikii::evaluate(modes[m], k_, at.s, at.q, x, out[m]);
    // The oldest entry, i - N + 2, leaves; the rest are i - N + 3 .. i, in
    // that order in the ring from the slot after it.
    const auto oldest = static_cast<size_t>((i + 1) % known);
    w.remove(ring_[oldest], [&] {
      Sums r{0.0, 0.0};
      auto sum = [&](size_t from, size_t to) {
        for (size_t j = from; j < to; ++j) {
          const double e = ring_[j];
          r.s = r.s + e;
          r.q = r.q + e * e;
        }
      };
      sum(oldest + 1, ring_.size());
      sum(0, oldest);
      return r;
    });
  }
}

}  // namespace pavikii
