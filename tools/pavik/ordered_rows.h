// Feeding the engine each series oldest-first and writing the rows in the
// file's order. Rows stream straight through while every series runs
// forward. A series whose direction is not known yet (its first row) holds
// the rows from there on until its next row tells; a newest-first series
// holds them to the end of the input, when it is computed from its last row
// to its first, so that each row still gets its own levels.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "band_engine.h"
#include "csv_writer.h"
#include "date_order.h"
#include "series.h"

namespace pavik {

class OrderedRows {
 public:
  // Called with each entry as it goes into the engine, in series order:
  // the series, the entry and the row's label (for the chart).
  using EntryHook =
      std::function<void(uint32_t series, float entry, std::string_view label)>;

  // `last`: only each series' newest row is written, at the end. `labels`:
  // the hook needs the rows' labels (else it gets empty ones).
  OrderedRows(pavikii::SeriesGroup& engine, CsvWriter& writer, bool last,
              bool labels, EntryHook hook);

  // The next row of the file: series `series`, its entry, its text and
  // label, and what is known of the series' direction.
  void add(uint32_t series, float entry, std::string_view raw,
           std::string_view label, Direction direction);

  // While held, rows are computed but none is written.
  void hold_output(bool held);

  // The input's text of the rows added so far is about to move: with
  // --last, the latest row of each series, kept as a view into it until
  // now, is copied (so that a row is copied once per stretch of input,
  // not once per row).
  void input_moves();

  // Computes and writes everything still held, after the last row.
  void finish(uint32_t series_count);

 private:
  // A row held: its text is the next `size` bytes of text_, its results
  // the next width() floats of results_held_, its label (when kept) the
  // next of labels_held_: all in the rows' order, so that a held row costs
  // 16 bytes, its text and its results.
  struct Pending {
    uint32_t series;
    float entry;
    uint32_t size;
    bool done;
  };
  // What every row reads comes first, within one cache line: with many
  // series, each row's state is a cache miss of its own.
  struct SeriesState {
    Direction direction = Direction::unknown;
    bool waiting = false;  // rows of it held uncomputed
    bool latest_in_input = false;
    // --last: the text of the row computed last: the latest in the file,
    // or for a newest-first series its first. The latest is a view into
    // the input while latest_in_input, copied when the input moves.
    std::string_view latest_view;
    std::vector<float> entries;  // --last: the rows held, in file order
    uint64_t first_waiting = 0;  // the first of them, counted from the start
    std::vector<std::string> labels;
    std::string latest, first;
  };
  SeriesState& state(uint32_t series);
  void compute(size_t i);
  void compute_waiting(uint32_t series);
  void write_ready();
  void hold_row(uint32_t series, float entry, std::string_view raw,
                std::string_view label);
  void add_every_row(uint32_t series, float entry, std::string_view raw,
                     std::string_view label, Direction direction);
  void add_last_row(uint32_t series, float entry, std::string_view raw,
                    std::string_view label, Direction direction);
  void hold_entries(uint32_t series, bool newest_first);
  void keep_latest(uint32_t series, std::string_view raw);

  pavikii::SeriesGroup& engine_;
  CsvWriter& writer_;
  bool last_;
  bool labels_;
  EntryHook hook_;
  bool held_ = false;
  std::vector<float> results_;
  std::deque<Pending> pending_;
  std::deque<float> results_held_;
  std::deque<std::string> labels_held_;
  std::string text_;  // the held rows' text from text_begin_ on
  size_t text_begin_ = 0;
  uint64_t written_ = 0;  // held rows written: pending_[0]'s number
  std::vector<SeriesState> series_;
  std::vector<uint32_t> in_input_;  // the series whose latest_in_input
};

}  // namespace pavik
