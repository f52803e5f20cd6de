#include "ordered_rows.h"

namespace pavik {

OrderedRows::OrderedRows(pavikii::SeriesGroup& engine, CsvWriter& writer,
                         bool last, EntryHook hook)
    : engine_(engine),
      writer_(writer),
      last_(last),
      hook_(std::move(hook)),
      results_(engine.width(), 0.0f) {}

OrderedRows::SeriesState& OrderedRows::state(uint32_t series) {
  if (series >= series_.size()) series_.resize(size_t{series} + 1);
  return series_[series];
}

void OrderedRows::add(uint32_t series, float entry, std::string_view raw,
                      std::string_view label, Direction direction) {
  state(series);
  if (last_)
    add_last_row(series, entry, raw, label, direction);
  else
    add_every_row(series, entry, raw, label, direction);
}

void OrderedRows::hold_output(bool held) {
  held_ = held;
  write_ready();
}

// Every row ------------------------------------------------------------------

void OrderedRows::compute(Pending& p) {
  p.results.resize(engine_.width());
  engine_.push(p.series, p.entry, p.results.data());
  if (hook_) hook_(p.series, p.entry, p.label);
  p.done = true;
}

// Runs once per series, when its second row shows it forward.
void OrderedRows::compute_waiting(uint32_t series) {
  for (Pending& p : pending_)
    if (p.series == series && !p.done) compute(p);
  series_[series].waiting = false;
}

void OrderedRows::write_ready() {
  while (!held_ && !pending_.empty() && pending_.front().done) {
    writer_.row(pending_.front().raw, pending_.front().results);
    pending_.pop_front();
  }
}

void OrderedRows::add_every_row(uint32_t series, float entry,
                                std::string_view raw, std::string_view label,
                                Direction direction) {
  SeriesState& s = series_[series];
  s.direction = direction;
  if (direction == Direction::forward) {
    if (s.waiting) compute_waiting(series);
    if (pending_.empty() && !held_) {
      // The streaming path: nothing held, nothing copied.
      engine_.push(series, entry, results_.data());
      if (hook_) hook_(series, entry, label);
      writer_.row(raw, results_);
      return;
    }
    pending_.push_back(
        {std::string(raw), std::string(label), series, entry, false, {}});
    compute(pending_.back());
  } else {
    pending_.push_back(
        {std::string(raw), std::string(label), series, entry, false, {}});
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
    if (hook_) hook_(series, s.entries[i], s.labels[i]);
  }
  s.entries.clear();
  s.labels.clear();
}

void OrderedRows::add_last_row(uint32_t series, float entry,
                               std::string_view raw, std::string_view label,
                               Direction direction) {
  SeriesState& s = series_[series];
  s.direction = direction;
  if (direction == Direction::backward) {
    // The newest row is the series' first in the file.
    if (s.entries.empty() && s.newest.empty()) s.newest.assign(raw);
    s.entries.push_back(entry);
    s.labels.emplace_back(label);
    return;
  }
  if (direction == Direction::unknown) {
    s.entries.push_back(entry);
    s.labels.emplace_back(label);
    s.newest.assign(raw);
    return;
  }
  hold_entries(series, false);
  engine_.hold(series, entry);
  if (hook_) hook_(series, entry, label);
  s.newest.assign(raw);
}

void OrderedRows::finish(uint32_t series_count) {
  state(series_count == 0 ? 0 : series_count - 1);
  if (last_) {
    for (uint32_t g = 0; g < series_count; ++g) {
      hold_entries(g, series_[g].direction == Direction::backward);
      engine_.take_held(g, results_.data());
      writer_.row(series_[g].newest, results_);
    }
    return;
  }
  for (uint32_t g = 0; g < series_count; ++g) {
    if (!series_[g].waiting) continue;
    if (series_[g].direction != Direction::backward) {
      compute_waiting(g);
      continue;
    }
    for (auto p = pending_.rbegin(); p != pending_.rend(); ++p)
      if (p->series == g) compute(*p);
    series_[g].waiting = false;
  }
  held_ = false;
  write_ready();
}

}  // namespace pavik
