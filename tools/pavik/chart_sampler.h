// What the chart draws of a series, gathered while it streams past, in
// memory that does not grow with its length.
//
// Up to kAllEntries entries every one is kept. Past that the entries go
// into buckets of equal length (a power of two), at most kMaxBuckets of
// them: when they are all full, neighbours merge pairwise and the length
// doubles. A bucket keeps its first and last entry and those with the
// lowest and highest value, upper and lower level, so that every extreme
// stays on the chart, at its own position; and of the entries that closed
// beyond a level, the most extreme one each way.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart.h"

namespace pavik {

class ChartSampler {
 public:
  // Every entry of a chart this long is drawn as before any sampling.
  static constexpr size_t kAllEntries = 4096;
  // Two buckets per pixel column of the plot: at most eight points each.
  static constexpr size_t kMaxBuckets = 408;
  // Labels are cut to this many bytes: a tick has room for a date, not a
  // cell of any length.
  static constexpr size_t kMaxLabel = 256;

  explicit ChartSampler(bool with_labels) : with_labels_(with_labels) {}

  // Two values over and under an entry.
  struct Pair {
    float upper, lower;
  };

  // The next entry: its value, the levels that the library gives at its
  // position (for the entry after it), the classic bands there, and its
  // label. The bands ride along with the points kept: only the value and
  // the levels choose them.
  void push(float value, Pair levels, Pair bands, std::string_view label);

  // The points, marks and axis labels gathered, into `c`.
  void fill(ChartData& c);

 private:
  enum Role {
    kFirst,
    kLast,
    kLowValue,
    kHighValue,
    kLowUpper,
    kHighUpper,
    kLowLower,
    kHighLower,
    kRoles
  };
  struct Bucket {
    size_t entries = 0;
    std::array<std::optional<ChartPoint>, kRoles> kept;
    std::optional<ChartMark> above, below;  // the most extreme marks
    std::string label;                      // the first entry's
  };

  std::string label_text(std::string_view label, size_t entry) const;
  void to_buckets();
  void add(const ChartPoint& p, std::optional<ChartMark> mark,
           std::string_view label);
  static void keep(Bucket& b, const ChartPoint& p);
  static void merge(Bucket& into, Bucket& later);
  // The values whose lowest and highest entries a bucket keeps.
  struct Extreme {
    Role low, high;
    float ChartPoint::*field;
  };
  static const Extreme kExtremes[3];
  // Each extreme role of `kept` takes its candidate (none: nullptr) when
  // the candidate lies beyond the point the role holds.
  using Candidates = std::array<const ChartPoint*, kRoles>;
  static void keep_extremes(decltype(Bucket::kept)& kept,
                            const Candidates& candidates);

  bool with_labels_;
  size_t count_ = 0;
  std::optional<ChartPoint> previous_;
  // Every entry, while there are at most kAllEntries.
  std::vector<ChartPoint> points_;
  std::vector<ChartMark> marks_;
  std::vector<std::string> labels_;
  // Past that.
  bool sampling_ = false;
  size_t bucket_length_ = 1;
  std::vector<Bucket> buckets_;
};

}  // namespace pavik
