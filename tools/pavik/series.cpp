#include "series.h"

#include <cstring>

#include "PavikII.h"

namespace pavik {

SeriesSet::SeriesSet(int32_t period, float deviations,
                     std::vector<int32_t> modes)
    : period_(period), deviations_(deviations), modes_(std::move(modes)) {}

namespace {

// A fast hash for short keys (symbols); not meant to withstand keys chosen
// to collide, which would only slow a run down.
uint64_t hash_key(std::string_view key) {
  const char* p = key.data();
  size_t n = key.size();
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xFF51AFD7ED558CCDull);
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    p += 8, n -= 8;
  }
  if (n > 0) {
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0x94D049BB133111EBull;
  }
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

}  // namespace

size_t SeriesSet::find_or_add(std::string_view key) {
  if (previous_ != kEmpty) {
    const uint32_t guess = series_[previous_].next;
    if (guess != kEmpty && series_[guess].key == key) return previous_ = guess;
  }
  const uint32_t s = lookup(key);
  if (previous_ != kEmpty) series_[previous_].next = s;
  return previous_ = s;
}

uint32_t SeriesSet::lookup(std::string_view key) {
  if (slots_.empty()) slots_.resize(64);
  const uint64_t h = hash_key(key);
  size_t mask = slots_.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.series == kEmpty) break;
    if (slot.hash == h && series_[slot.series].key == key) return slot.series;
  }
  series_.push_back(Series{std::string(key),
                           pavikii::BandStream(period_, deviations_),
                           {},
                           0.0f,
                           false,
                           kEmpty});
  if (2 * series_.size() > slots_.size()) grow();
  const auto added = static_cast<uint32_t>(series_.size() - 1);
  mask = slots_.size() - 1;
  size_t i = h & mask;
  while (slots_[i].series != kEmpty) i = (i + 1) & mask;
  slots_[i] = Slot{h, added};
  return added;
}

void SeriesSet::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.series == kEmpty) continue;
    size_t i = s.hash & mask;
    while (slots_[i].series != kEmpty) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

std::vector<std::string> SeriesSet::keys() const {
  std::vector<std::string> k;
  k.reserve(series_.size());
  for (const Series& s : series_) k.push_back(s.key);
  return k;
}

void SeriesSet::push(size_t s, float entry, float* out) {
  series_[s].stream.push(entry, modes_, out);
}

void SeriesSet::hold_last(size_t s, float entry, std::string_view row) {
  Series& x = series_[s];
  // Only the last row's values are written: the ones before it move the
  // window on without being evaluated.
  if (x.holding) x.stream.push(x.held, {}, nullptr);
  x.held = entry;
  x.holding = true;
  x.last_row.assign(row);
}

void SeriesSet::evaluate_last(size_t s, float* out) {
  Series& x = series_[s];
  x.stream.push(x.held, modes_, out);
  x.holding = false;
}

void TrackedSeries::push(float entry, std::string_view label) {
  static constexpr int32_t kModes[] = {PAVIKII_UPPER_TOUCH_VALUE,
                                       PAVIKII_LOWER_TOUCH_VALUE};
  float out[2];
  stream.push(entry, kModes, out);
  chart.push(entry, out[0], out[1], label);
}

}  // namespace pavik
