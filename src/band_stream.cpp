// The streaming engine: the one-position form of band_touch.h over a ring
// of the last N - 1 entries, and the classic band (band_classic.h) over the
// same ring and the entry that leaves it.
#include "band_stream.h"

#include "band_classic.h"
#include "band_touch.h"

namespace pavikii {

BandStream::BandStream(int32_t period, float deviations, bool classic)
    : period_(period),
      deviations_(deviations),
      classic_(classic),
      k_(coefficients(period < 2 ? 2 : period, deviations)) {}

void BandStream::reset() {
  window_ = Window{};
  band_ = Window{};
  taken_ = 0;
  ring_.clear();
}

BandStream::State BandStream::state() const {
  return State{window_.s, window_.q,  window_.nans, window_.up, window_.down,
               taken_,    ring_,      band_.s,      band_.q,    band_.nans,
               band_.up,  band_.down, window_.peak, band_.peak};
}

bool BandStream::restore(const State& state) {
  // push indexes the ring by the entries taken: its length must be the one
  // those entries give, and the counts of non-finite entries must fit it.
  const int64_t known = period_ < 2 ? 0 : period_ - 1;
  const int64_t ring = state.taken < known ? state.taken : known;
  auto count_fits = [&](int32_t c, int64_t most) {
    return c >= 0 && c <= most;
  };
  // The classic band's window holds one entry more than the known window.
  const int64_t band = known + 1;
  if (state.taken < 0 || static_cast<int64_t>(state.ring.size()) != ring ||
      !count_fits(state.nans, known) || !count_fits(state.up, known) ||
      !count_fits(state.down, known) || !count_fits(state.band_nans, band) ||
      !count_fits(state.band_up, band) || !count_fits(state.band_down, band))
    return false;
  window_.s = state.s;
  window_.q = state.q;
  window_.nans = state.nans;
  window_.up = state.up;
  window_.down = state.down;
  window_.peak = state.peak;
  taken_ = state.taken;
  ring_ = state.ring;
  band_.s = state.band_s;
  band_.q = state.band_q;
  band_.nans = state.band_nans;
  band_.up = state.band_up;
  band_.down = state.band_down;
  band_.peak = state.band_peak;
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
  // Entry i at i mod (N - 1); the vector grows while the window fills. The
  // entry it replaces, i - N + 1, is the one that leaves the classic band's
  // window after this position.
  const auto slot = static_cast<size_t>(i % known);
  float leaving = 0.0f;
  if (ring_.size() < static_cast<size_t>(known)) {
    ring_.push_back(entry);
  } else {
    leaving = ring_[slot];
    ring_[slot] = entry;
  }
  if (classic_) {
    push_classic(i, entry, leaving, modes, out);
  } else {
    for (size_t m = 0; m < modes.size(); ++m)
      if (is_classic(modes[m])) out[m] = PAVIKII_NO_VALUE;
  }

  Window& w = window_;
  if (i < period_ - 2) {
    // The warm-up.
    w.warm(entry);
    for (size_t m = 0; m < modes.size(); ++m)
      if (!is_classic(modes[m])) out[m] = PAVIKII_NO_VALUE;
  } else {
    const double x = w.add(entry);
    const Sums at = w.sums();
    for (size_t m = 0; m < modes.size(); ++m)
      if (!is_classic(modes[m]))
        out[m] = pavikii::evaluate(modes[m], k_, at.s, at.q, x, out[m]);
    // The oldest entry, i - N + 2, leaves; the rest are i - N + 3 .. i, in
    // that order in the ring from the slot after it.
    const auto oldest = static_cast<size_t>((i + 1) % known);
    w.remove(ring_[oldest], [&] {
      return resum_ring(oldest + 1, static_cast<size_t>(known - 1));
    });
  }
}

Sums BandStream::resum_ring(size_t from, size_t entries) const {
  Sums r{0.0, 0.0};
  size_t j = from % ring_.size();
  for (size_t n = 0; n < entries; ++n) {
    const double e = ring_[j];
    r.s = r.s + e;
    r.q = r.q + e * e;
    j = j + 1 == ring_.size() ? 0 : j + 1;
  }
  return r;
}

void BandStream::push_classic(int64_t i, float entry, float leaving,
                              std::span<const int32_t> modes, float* out) {
  Window& w = band_;
  if (i < period_ - 1) {
    // Not yet N entries.
    w.warm(entry);
    for (size_t m = 0; m < modes.size(); ++m)
      if (is_classic(modes[m])) out[m] = PAVIKII_NO_VALUE;
    return;
  }
  w.add(entry);
  const Sums at = w.sums();
  const ClassicCoefficients k = classic_coefficients(period_, deviations_);
  for (size_t m = 0; m < modes.size(); ++m)
    if (is_classic(modes[m]))
      out[m] =
          classic_value(static_cast<Classic>(modes[m]), k, at.s, at.q, entry);
  // Entry i - N + 1 leaves; the rest, i - N + 2 .. i, are the whole ring,
  // oldest first from the slot after entry i's.
  const auto known = static_cast<size_t>(period_ - 1);
  w.remove(leaving, [&] {
    return resum_ring(static_cast<size_t>((i + 1) % known), known);
  });
}

}  // namespace pavikii
