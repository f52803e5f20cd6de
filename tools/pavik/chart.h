// A self-contained SVG chart of a series and its band-touch levels.
#pragma once

#include <string>
#include <vector>

namespace pavik {

struct ChartData {
  std::string title;
  std::string value_name;           // the series column, for the y axis
  std::string label_name;           // the date column, or empty
  std::vector<std::string> labels;  // x labels per entry, or empty
  std::vector<float> series;
  std::vector<float> upper, lower;  // out[i] is the level for entry i + 1
};

// The chart as SVG text: the price line, the touch levels drawn at the entry
// they apply to, the entries that closed beyond a level marked, axes, and
// the next entry's two levels written at the right edge.
std::string render_chart(const ChartData& data);

}  // namespace pavik
