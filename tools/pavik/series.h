// Computing: one band engine per series, fed row by row. Memory grows with
// the number of series and the period, never with the number of rows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "band_stream.h"
#include "chart_sampler.h"

namespace pavik {

class SeriesSet {
 public:
  SeriesSet(int32_t period, float deviations, std::vector<int32_t> modes);

  // The index of the series of `key`, added at its first row; indices count
  // the series in order of first appearance.
  size_t find_or_add(std::string_view key);
  size_t size() const { return series_.size(); }
  const std::string& key(size_t s) const { return series_[s].key; }
  std::vector<std::string> keys() const;

  // The next entry of series s: writes the value of each mode at its
  // position to out (one float per mode).
  void push(size_t s, float entry, float* out);

  // For --last: keeps the row as the latest of series s, with its entry,
  // and feeds the entry it replaces to the engine without evaluating it.
  void hold_last(size_t s, float entry, std::string_view row);
  // The held row of series s, and the values of the modes for it.
  std::string_view last_row(size_t s) const { return series_[s].last_row; }
  void evaluate_last(size_t s, float* out);

 private:
  struct Series {
    std::string key;
    pavikii::BandStream stream;
    std::string last_row;
    float held = 0.0f;
    bool holding = false;
    uint32_t next = UINT32_MAX;  // the series whose row came after the last
  };
  // Open addressing with linear probing: one probe, usually, into a small
  // array, where std::unordered_map costs a division and a node per key.
  struct Slot {
    uint64_t hash = 0;
    uint32_t series = kEmpty;
  };
  static constexpr uint32_t kEmpty = UINT32_MAX;
  void grow();
  int32_t period_;
  float deviations_;
  std::vector<int32_t> modes_;
  std::vector<Series> series_;
  std::vector<Slot> slots_;  // a power of two, at most half full
  // The series of the previous row. Long-format files list the same symbols
  // in the same order at every date, so the series that followed it last
  // time is tried before the hash table.
  uint32_t previous_ = kEmpty;
  uint32_t lookup(std::string_view key);
};

// The series that the chart draws: its upper and lower touch levels at
// every position, sampled for the chart as they come.
struct TrackedSeries {
  TrackedSeries(int32_t period, float deviations, bool with_labels)
      : stream(period, deviations), chart(with_labels) {}
  void push(float entry, std::string_view label);

  pavikii::BandStream stream;
  ChartSampler chart;
};

}  // namespace pavik
