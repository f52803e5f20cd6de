#include "series.h"

#include "PavikII.h"

namespace pavik {

SeriesSet::SeriesSet(int32_t period, float deviations,
                     std::vector<int32_t> modes)
    : period_(period), deviations_(deviations), modes_(std::move(modes)) {}

size_t SeriesSet::find_or_add(std::string_view key) {
  const auto it = index_.find(key);
  if (it != index_.end()) return it->second;
  series_.push_back(Series{std::string(key),
                           pavikii::BandStream(period_, deviations_),
                           {},
                           0.0f,
                           false});
  index_.emplace(std::string(key), series_.size() - 1);
  return series_.size() - 1;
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
  values.push_back(entry);
  upper.push_back(out[0]);
  lower.push_back(out[1]);
  if (with_labels) labels.emplace_back(label);
}

}  // namespace pavik
