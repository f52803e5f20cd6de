/*
 * Gathers a series entry by entry for the chart and bounds how many points reach it. push records
 * each point, and a mark when the value closed beyond a level set at the previous entry. Up to
 * kAllEntries entries are kept whole, after which to_buckets replays them into buckets. A bucket
 * keeps its first and last point, the extremes of value, upper and lower, and its farthest mark
 * each way; when kMaxBuckets are in use, neighbouring pairs merge and the bucket length doubles.
 * fill moves the results into a ChartData, so it comes after the last push.
 */
#include "chart_sampler.h"

#include <algorithm>
#include <cmath>

#include "PavikII.h"

namespace pavik {

namespace {

bool usable(float v) { return std::isfinite(v) && v != NO_VALUE; }

// The label cut to at most `limit` bytes, at a UTF-8 character boundary.
std::string_view cut(std::string_view label, size_t limit) {
  if (label.size() <= limit) return label;
  // Steps back over up to three continuation bytes (10xxxxxx) so the cut falls before a lead byte:
  // "aé" cut to 2 bytes ends at 1 and gives "a".
  size_t end = limit;
  for (int k = 0; k < 3 && end > 0 &&
                  (static_cast<unsigned char>(label[end]) & 0xC0) == 0x80;
       ++k)
    --end;
  return label.substr(0, end);
}

}  // namespace

std::string ChartSampler::label_text(std::string_view label,
                                     size_t entry) const {
  return with_labels_ ? std::string(cut(label, kMaxLabel))
                      : std::to_string(entry);
}

void ChartSampler::push(float value, Pair levels, Pair bands,
                        std::string_view label) {
  const ChartPoint p{count_,       value,       levels.upper,
                     levels.lower, bands.upper, bands.lower};
  // An entry beyond the level set for it at the previous position; below
  // wins when it is both.
  std::optional<ChartMark> mark;
  // The first entry has no previous levels and is never marked. With previous upper 12 and lower
  // 10, the value 13 gives above and 9 gives below.
  if (previous_ && usable(value)) {
    const bool above = usable(previous_->upper) && value > previous_->upper;
    const bool below = usable(previous_->lower) && value < previous_->lower;
    if (above || below)
      mark = ChartMark{count_, value, !below, label_text(label, count_)};
  }
  // previous_ is updated whatever the value, so an entry with an unusable value still passes its
  // levels on.
  previous_ = p;
  ++count_;
  if (sampling_) {
    add(p, std::move(mark), label);
    return;
  }
  points_.push_back(p);
  if (mark) marks_.push_back(std::move(*mark));
  if (with_labels_) labels_.emplace_back(cut(label, kMaxLabel));
  // The switch happens once; after it every push goes straight to add.
  if (count_ > kAllEntries) to_buckets();
}

// From every entry to buckets: the same as if they had come one by one.
void ChartSampler::to_buckets() {
  sampling_ = true;
  size_t m = 0;
  // marks_ rises by entry with at most one per entry, so one index walks it beside points_;
  // labels_ holds one label per entry from 0, so the entry number indexes it.
  for (const ChartPoint& p : points_) {
    std::optional<ChartMark> mark;
    if (m < marks_.size() && marks_[m].entry == p.entry)
      mark = std::move(marks_[m++]);
    add(p, std::move(mark),
        with_labels_ ? std::string_view(labels_[p.entry]) : std::string_view());
  }
  points_ = {};
  marks_ = {};
  labels_ = {};
}

void ChartSampler::add(const ChartPoint& p, std::optional<ChartMark> mark,
                       std::string_view label) {
  // A new bucket opens when there is none or the last is full. When kMaxBuckets are in use,
  // buckets 2i and 2i+1 merge into slot i and the length doubles; each merged bucket then holds
  // exactly the new length, so the second test still finds the last one full and opens another.
  if (buckets_.empty() || buckets_.back().entries == bucket_length_) {
    if (buckets_.size() == kMaxBuckets) {
      for (size_t i = 0; i < kMaxBuckets / 2; ++i) {
        merge(buckets_[2 * i], buckets_[2 * i + 1]);
        // Moving 2i into i is sound because i is below 2i and every pair still to be read sits at
        // higher slots; slot 0 already holds its merge.
        if (i > 0) buckets_[i] = std::move(buckets_[2 * i]);
      }
      buckets_.resize(kMaxBuckets / 2);
      bucket_length_ *= 2;
    }
    if (buckets_.empty() || buckets_.back().entries == bucket_length_) {
      buckets_.emplace_back();
      // A bucket's label is its first entry's; merge leaves the earlier bucket's label in place,
      // so it stays that of the merged bucket's first entry.
      if (with_labels_) buckets_.back().label = cut(label, kMaxLabel);
    }
  }
  Bucket& b = buckets_.back();
  keep(b, p);
  ++b.entries;
  if (mark) {
    // Only the farthest mark each way is kept, the highest above and the lowest below; a tie
    // leaves the earlier one.
    auto& slot = mark->above ? b.above : b.below;
    const bool more = !slot || (mark->above ? mark->value > slot->value
                                            : mark->value < slot->value);
    if (more) slot = std::move(mark);
  }
}

const ChartSampler::Extreme ChartSampler::kExtremes[3] = {
    {kLowValue, kHighValue, &ChartPoint::value},
    {kLowUpper, kHighUpper, &ChartPoint::upper},
    {kLowLower, kHighLower, &ChartPoint::lower}};

// An earlier point keeps a role on a tie.
void ChartSampler::keep_extremes(decltype(Bucket::kept)& kept,
                                 const Candidates& candidates) {
  // candidates holds a point for each role it competes in, or null; strict comparisons keep the
  // earlier point on a tie.
  for (const auto& e : kExtremes) {
    const ChartPoint* low = candidates[e.low];
    const ChartPoint* high = candidates[e.high];
    auto& l = kept[e.low];
    auto& h = kept[e.high];
    if (low && (!l || low->*e.field < (*l).*e.field)) l = *low;
    if (high && (!h || high->*e.field > (*h).*e.field)) h = *high;
  }
}

// The entry in each role it beats; an earlier entry keeps a role on a tie.
void ChartSampler::keep(Bucket& b, const ChartPoint& p) {
  auto& k = b.kept;
  if (!k[kFirst]) k[kFirst] = p;
  k[kLast] = p;
  Candidates candidates{};
  // A point competes for a field's low and high roles only when that field is usable.
  for (const auto& e : kExtremes)
    if (usable(p.*e.field)) candidates[e.low] = candidates[e.high] = &p;
  keep_extremes(k, candidates);
}

void ChartSampler::merge(Bucket& into, Bucket& later) {
  auto& k = into.kept;
  const auto& l = later.kept;
  // The later bucket's last point becomes the last, while the first stays the earlier bucket's.
  k[kLast] = l[kLast];
  Candidates candidates{};
  for (size_t r = 0; r < kRoles; ++r)
    if (l[r]) candidates[r] = &*l[r];
  keep_extremes(k, candidates);
  if (later.above && (!into.above || later.above->value > into.above->value))
    into.above = std::move(later.above);
  if (later.below && (!into.below || later.below->value < into.below->value))
    into.below = std::move(later.below);
  into.entries += later.entries;
}

void ChartSampler::fill(ChartData& c) {
  c.count = count_;
  // About eight ticks: 100 entries give a tick every 13.
  c.label_every = std::max<size_t>(1, (count_ + 7) / 8);
  if (!sampling_) {
    c.points = std::move(points_);
    c.marks = std::move(marks_);
    if (with_labels_)
      for (size_t i = 0; i < count_; i += c.label_every)
        c.labels.push_back(std::move(labels_[i]));
    return;
  }
  // Ticks at the start of buckets, whose labels are kept.
  c.label_every =
      (c.label_every + bucket_length_ - 1) / bucket_length_ * bucket_length_;
  // After rounding up to whole buckets, 13 with buckets of 4 becomes 16, so tick i falls at the
  // start of bucket i / bucket_length_. Without labels the placeholder texts are cleared, so
  // render_chart numbers the ticks.
  for (size_t i = 0; i < count_; i += c.label_every) {
    Bucket& b = buckets_[i / bucket_length_];
    c.labels.push_back(with_labels_ ? std::move(b.label) : std::string());
  }
  if (!with_labels_) c.labels.clear();
  for (Bucket& b : buckets_) {
    std::vector<ChartPoint> kept;
    for (const auto& p : b.kept)
      if (p) kept.push_back(*p);
    // A point holding several roles appears once after sorting and skipping repeats; buckets cover
    // rising entries, so points stay in entry order overall.
    std::sort(kept.begin(), kept.end(),
              [](const ChartPoint& x, const ChartPoint& y) {
                return x.entry < y.entry;
              });
    for (const ChartPoint& p : kept)
      if (c.points.empty() || c.points.back().entry != p.entry)
        c.points.push_back(p);
    std::optional<ChartMark>* first = &b.above;
    std::optional<ChartMark>* second = &b.below;
    // A bucket's two marks go out in entry order, which keeps marks ordered by entry as ChartData
    // expects.
    if (*first && *second && (*second)->entry < (*first)->entry)
      std::swap(first, second);
    if (*first) c.marks.push_back(std::move(**first));
    if (*second) c.marks.push_back(std::move(**second));
  }
}

}  // namespace pavik
