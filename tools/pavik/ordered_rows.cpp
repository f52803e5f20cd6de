/*
 * Feeds each row's entry to the engine and writes the rows in file order, in one of two modes
 * fixed at construction. In every-row mode, rows of forward series stream straight to the writer
 * until something is held. From then on each row joins pending_, with its text appended to text_
 * and its result slot to results_held_, and write_ready drains done rows from the front. In --last
 * mode nothing is written before finish: entries of series whose direction is unknown or backward
 * are buffered per series, and the latest row's text is kept as a view until input_moves copies
 * it.
 */
#include "ordered_rows.h"

#include <algorithm>
#include <cstddef>

namespace pavik {

OrderedRows::OrderedRows(pavikii::SeriesGroup& engine, CsvWriter& writer,
                         bool last, bool labels, EntryHook hook)
    : engine_(engine),
      writer_(writer),
      last_(last),
      labels_(labels),
      hook_(std::move(hook)),
      results_(engine.width(), 0.0f) {}

OrderedRows::SeriesState& OrderedRows::state(uint32_t series) {
  // Series numbers may arrive in any order, so the first sight of series 7 makes eight default
  // states.
  if (series >= series_.size()) series_.resize(size_t{series} + 1);
  return series_[series];
}

void OrderedRows::add(uint32_t series, float entry, std::string_view raw,
                      std::string_view label, Direction direction) {
  // Called only to grow series_, since both mode functions index it directly.
  state(series);
  if (last_)
    add_last_row(series, entry, raw, label, direction);
  else
    add_every_row(series, entry, raw, label, direction);
}

void OrderedRows::hold_output(bool held) {
  // Releasing the hold writes whatever is already computed; setting it writes nothing, since
  // write_ready stops while held_.
  if (held == held_) return;
  held_ = held;
  write_ready();
}

// Every row ------------------------------------------------------------------

void OrderedRows::compute(size_t i) {
  Pending& p = pending_[i];
  // Slot i of results_held_ starts at i times the width: with width 3, row 2 fills floats 6 to 8.
  engine_.push(p.series, p.entry, results_.data());
  std::copy(
      results_.begin(), results_.end(),
      results_held_.begin() + static_cast<ptrdiff_t>(i * results_.size()));
  if (hook_)
    hook_(p.series, p.entry, labels_ ? labels_held_[i] : std::string_view());
  p.done = true;
}

// Runs once per series, when its next date shows it forward: from its
// first held row on, so that the cost is the rows held since then.
void OrderedRows::compute_waiting(uint32_t series) {
  // first_waiting counts rows from the start of the input and written_ counts rows already popped,
  // so their difference is a pending_ index: first_waiting 10 with 4 written starts at index 6.
  // None of those rows can have been written, because write_ready stops at the first undone row.
  const size_t from =
      static_cast<size_t>(series_[series].first_waiting - written_);
  for (size_t i = from; i < pending_.size(); ++i)
    if (pending_[i].series == series && !pending_[i].done) compute(i);
  series_[series].waiting = false;
}

void OrderedRows::write_ready() {
  const size_t width = results_.size();
  // Rows leave strictly in file order: one undone row stops every row after it, even rows of other
  // series.
  while (!held_ && !pending_.empty() && pending_.front().done) {
    const Pending& p = pending_.front();
    // writer_.row reads results_, so the front row's floats are copied back into it.
    std::copy_n(results_held_.begin(), width, results_.begin());
    writer_.row(std::string_view(text_).substr(text_begin_, p.size), results_);
    text_begin_ += p.size;
    results_held_.erase(results_held_.begin(),
                        results_held_.begin() + static_cast<ptrdiff_t>(width));
    if (labels_) labels_held_.pop_front();
    pending_.pop_front();
    ++written_;
  }
  // Written text leaves the buffer once it is half of it: each byte moves
  // at most once on average.
  if (pending_.empty()) {
    text_.clear();
    text_begin_ = 0;
  } else if (text_begin_ > (size_t{1} << 20) &&
             text_begin_ > text_.size() / 2) {
    // Both conditions are needed: the 1 MiB floor keeps small buffers from being erased on every
    // write.
    text_.erase(0, text_begin_);
    text_begin_ = 0;
  }
}

void OrderedRows::hold_row(uint32_t series, float entry, std::string_view raw,
                           std::string_view label) {
  // The row starts undone; for a forward series the caller computes it at once.
  pending_.push_back({series, entry, static_cast<uint32_t>(raw.size()), false});
  text_.append(raw);
  // Reserves the row's result slot, zero-filled until compute fills it.
  results_held_.resize(results_held_.size() + results_.size());
  if (labels_) labels_held_.emplace_back(label);
}

void OrderedRows::add_every_row(uint32_t series, float entry,
                                std::string_view raw, std::string_view label,
                                Direction direction) {
  SeriesState& s = series_[series];
  s.direction = direction;
  if (direction == Direction::forward) {
    // The held rows of this series now prove forward, so they go into the engine before this newer
    // row.
    if (s.waiting) compute_waiting(series);
    if (pending_.empty() && !held_) {
      // The streaming path: nothing held, nothing copied.
      engine_.push(series, entry, results_.data());
      if (hook_) hook_(series, entry, label);
      writer_.row(raw, results_);
      return;
    }
    hold_row(series, entry, raw, label);
    // Computed at once to keep the engine in file order for this series, but written only when
    // every earlier row is done.
    compute(pending_.size() - 1);
  } else {
    // Only the first row of a waiting run sets first_waiting, so compute_waiting scans from there.
    if (!s.waiting) s.first_waiting = written_ + pending_.size();
    hold_row(series, entry, raw, label);
    s.waiting = true;
  }
  write_ready();
}

// Last row only
// ----------------------------------------------------------------

// The series' held entries into the engine, oldest first.
void OrderedRows::hold_entries(uint32_t series, bool newest_first) {
  SeriesState& s = series_[series];
  const size_t n = s.entries.size();
  for (size_t j = 0; j < n; ++j) {
    const size_t i = newest_first ? n - 1 - j : j;
    engine_.hold(series, s.entries[i]);
    if (hook_)
      hook_(series, s.entries[i], labels_ ? s.labels[i] : std::string_view());
  }
  s.entries.clear();
  s.labels.clear();
}

void OrderedRows::keep_latest(uint32_t series, std::string_view raw) {
  SeriesState& s = series_[series];
  s.latest_view = raw;
  if (!s.latest_in_input) {
    s.latest_in_input = true;
    in_input_.push_back(series);
  }
}

void OrderedRows::input_moves() {
  for (const uint32_t g : in_input_) {
    SeriesState& s = series_[g];
    s.latest.assign(s.latest_view);
    s.latest_in_input = false;
  }
  in_input_.clear();
}

void OrderedRows::add_last_row(uint32_t series, float entry,
                               std::string_view raw, std::string_view label,
                               Direction direction) {
  SeriesState& s = series_[series];
  s.direction = direction;
  if (direction == Direction::backward) {
    // first keeps the first row in the file, which for a newest-first series is its newest date
    // and the row finish writes.
    if (s.first.empty()) s.first.assign(raw);
    s.entries.push_back(entry);
    if (labels_) s.labels.emplace_back(label);
    return;
  }
  if (direction == Direction::unknown) {
    if (s.first.empty()) s.first.assign(raw);
    s.entries.push_back(entry);
    if (labels_) s.labels.emplace_back(label);
    // An unknown series may still turn out forward, so its latest row is kept as well.
    keep_latest(series, raw);
    return;
  }
  // Now known forward, the buffered rows enter in file order before this one.
  if (!s.entries.empty()) hold_entries(series, false);
  engine_.hold(series, entry);
  if (hook_) hook_(series, entry, label);
  keep_latest(series, raw);
}

void OrderedRows::finish(uint32_t series_count) {
  // Makes series_ hold at least series_count states, so every series up to series_count has one
  // even if add never saw it.
  state(series_count == 0 ? 0 : series_count - 1);
  if (last_) {
    input_moves();
    for (uint32_t g = 0; g < series_count; ++g) {
      // A backward series' buffer is newest first, so reading it in reverse gives the engine
      // oldest first.
      const bool newest_first = series_[g].direction == Direction::backward;
      hold_entries(g, newest_first);
      engine_.take_held(g, results_.data());
      writer_.row(newest_first ? series_[g].first : series_[g].latest,
                  results_);
    }
    return;
  }
  // A series still waiting and not backward has only rows of unknown direction, and they go into
  // the engine in file order.
  for (uint32_t g = 0; g < series_count; ++g)
    if (series_[g].waiting && series_[g].direction != Direction::backward)
      compute_waiting(g);
  // Every newest-first series from its last row to its first, in one pass.
  for (size_t i = pending_.size(); i-- > 0;)
    if (!pending_[i].done) compute(i);
  // Every row is computed by now, so releasing the hold writes all that is left.
  held_ = false;
  write_ready();
}

}  // namespace pavik
