// A self-contained SVG chart of a series and its band-touch levels.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pavik {

// An entry of the series, with the levels set at it for the entry after,
// and the classic bands over the N entries ending at it.
struct ChartPoint {
  size_t entry;
  float value, upper, lower;
  float band_upper, band_lower;
};

// An entry that closed beyond the level set for it.
struct ChartMark {
  size_t entry;
  float value;
  bool above;         // above the upper level, else below the lower one
  std::string title;  // its label, or its number
};

struct ChartData {
  std::string title;
  std::string value_name;  // the series column, for the y axis
  std::string label_name;  // the date column, or empty
  size_t count = 0;        // entries in the series
  // The entries drawn, in order: every one, or a sample keeping the
  // extremes (see chart_sampler.h); the last one always.
  std::vector<ChartPoint> points;
  std::vector<ChartMark> marks;  // in order of entry
  // The x axis is labelled at entries 0, label_every, 2 label_every, ...:
  // with these texts, or their numbers when there are none.
  size_t label_every = 1;
  std::vector<std::string> labels;
};

// The chart as SVG text: the classic bands drawn lightly behind everything
// else, the price line, the touch levels drawn at the entry they apply to, the
// entries that closed beyond a level marked, axes, and the next entry's two
// levels written at the right edge.
std::string render_chart(const ChartData& data);

}  // namespace pavik
