// What pavik keeps beside the engine of many series (src/band_engine.h): the
// text of each series' latest row for --last, and the charted series whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "band_stream.h"
#include "chart_sampler.h"

namespace pavik {

// For --last: the text of each series' latest row, by series code.
class LastRows {
 public:
  void keep(uint32_t code, std::string_view row) {
    if (code >= rows_.size()) rows_.resize(size_t{code} + 1);
    rows_[code].assign(row);
  }
  std::string_view row(uint32_t code) const { return rows_[code]; }

 private:
  std::vector<std::string> rows_;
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
