// What pavik keeps beside the engine of many series (src/band_engine.h): the
// text of each series' latest row for --last, and the charted series whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "band_stream.h"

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

// One series kept whole, with its upper and lower touch levels at every
// position: what the chart draws.
struct TrackedSeries {
  TrackedSeries(int32_t period, float deviations)
      : stream(period, deviations) {}
  void push(float entry, std::string_view label);

  pavikii::BandStream stream;
  std::vector<float> values, upper, lower;
  std::vector<std::string> labels;
  bool with_labels = false;
};

}  // namespace pavik
