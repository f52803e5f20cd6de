// pavik: the band-touch indicator on CSV price data.
//
// Reads a CSV table in one pass, computes the chosen output modes over a
// column (per symbol with --group-by), and writes each row with one column
// per mode as soon as it is read, or only the last row of each series
// (--last), and optionally an SVG chart. Where the dates are known, each
// series is checked to run oldest-first (a newest-first one is held and
// read backwards) and a long table is refused without --group-by
// (row_checks.h, ordered_rows.h).
//
// Exit status: 0 on success, 1 for bad or unreadable data or an output that
// cannot be written, 2 for a bad command line.
#include <sched.h>
#include <CLI/CLI.hpp>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "PavikII.h"
#include "band_engine.h"
#include "band_period.h"
#include "chart.h"
#include "columns.h"
#include "csv_reader.h"
#include "csv_writer.h"
#include "input.h"
#include "messages.h"
#include "numbers.h"
#include "ordered_rows.h"
#include "output.h"
#include "progress.h"
#include "row_checks.h"
#include "series.h"
#include "series_keys.h"

namespace pavik {
namespace {

struct ModeName {
  const char* name;
  int32_t mode;
};
// The public header's constants are the table's numbers.
#define PAVIKII_MODE(number, constant, name, meaning) \
  static_assert(constant == number, name);
#include "modes.def"
// The modes, then the classic bands (engine outputs that PavikII does not
// store), in the table's order.
constexpr ModeName kModes[] = {
#define PAVIKII_MODE(number, constant, name, meaning) {name, number},
#define PAVIKII_BAND(number, name, meaning) {name, number},
#include "modes.def"
};
static_assert(kModes[0].mode == 1 &&
              kModes[PAVIKII_WINDOW_SUM_OF_SQUARES - 1].mode ==
                  PAVIKII_WINDOW_SUM_OF_SQUARES);

// The table's entry of mode `number`, which is one of its numbers.
const ModeName& mode_entry(int32_t number) {
  for (const auto& m : kModes)
    if (m.mode == number) return m;
  throw std::logic_error("no mode " + std::to_string(number));
}

// The table's numbers as runs: "1 to 11, 101 to 104".
std::string mode_number_runs() {
  std::string text;
  for (size_t i = 0; i < std::size(kModes);) {
    size_t j = i;
    while (j + 1 < std::size(kModes) &&
           kModes[j + 1].mode == kModes[j].mode + 1)
      ++j;
    text += std::string(text.empty() ? "" : ", ") +
            std::to_string(kModes[i].mode) + " to " +
            std::to_string(kModes[j].mode);
    i = j + 1;
  }
  return text;
}

// The modes written when none are asked for, and with --last.
constexpr int32_t kDefaultModes[] = {PAVIKII_UPPER_TOUCH_VALUE,
                                     PAVIKII_LOWER_TOUCH_VALUE};
constexpr int32_t kLastModes[] = {PAVIKII_UPPER_TOUCH_PERCENT,
                                  PAVIKII_LOWER_TOUCH_PERCENT};

// The names of `numbers`, or of every mode, joined by `separator`: for help
// and messages ("upper, lower, ..., sum-squares").
std::string mode_names(std::span<const int32_t> numbers = {},
                       const char* separator = ", ") {
  std::string names;
  const auto add = [&](const ModeName& m) {
    names += std::string(names.empty() ? "" : separator) + m.name;
  };
  if (numbers.empty())
    for (const auto& m : kModes) add(m);
  for (const int32_t n : numbers) add(mode_entry(n));
  return names;
}

// A mode given by name or number.
const ModeName& parse_mode(const std::string& text) {
  for (const auto& m : kModes)
    if (text == m.name || text == std::to_string(m.mode)) return m;
  throw UsageError("unknown mode " + quoted(text, 30) + " (modes: " +
                   mode_names() + ", or " + mode_number_runs() + ")");
}

struct Options {
  std::string input;
  std::string column = "close";
  std::string period = "20";
  std::string deviations = "2";
  std::vector<std::string> modes;
  std::string output;
  std::string group_by;
  bool last = false;
  std::string chart;
  std::string symbol;
  std::string date_column;
  std::string marker = "empty";
  std::string order = "auto";
  bool single_series = false;
  bool quiet = false;
  size_t threads = 0;  // 0: the cores this process may run on
};

// The cores this process may run on (taskset, cgroups' cpusets), at least 1.
size_t available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// The command line's values, checked.
struct Settings {
  int32_t period;
  float deviations;
  std::vector<const ModeName*> modes;
};

Settings check(const Options& o) {
  Settings s;
  s.period = parse_period(o.period, "--period");
  s.deviations = parse_deviations(o.deviations, "--deviations");
  if (o.modes.empty()) {
    for (const int32_t n : kDefaultModes) s.modes.push_back(&mode_entry(n));
    if (o.last)
      for (const int32_t n : kLastModes) s.modes.push_back(&mode_entry(n));
  }
  for (const auto& text : o.modes) {
    const ModeName* m = &parse_mode(text);
    for (const ModeName* seen : s.modes)
      if (seen == m)
        throw UsageError("mode '" + std::string(m->name) + "' is given twice");
    s.modes.push_back(m);
  }
  return s;
}

size_t require_column(const CsvReader& csv, const std::string& name,
                      const char* what) {
  return find_column(csv.names(), name, what, csv.source());
}

// Result columns are named after their modes; an input column of the same
// name (in any case) would make the output ambiguous.
void check_result_names(const CsvReader& csv, const Settings& s) {
  const auto& header = csv.names();
  for (const ModeName* m : s.modes)
    for (size_t i = 0; i < header.size(); ++i)
      if (same_without_case(header[i], m->name))
        throw DataError(csv.source() + ": column " + std::to_string(i + 1) +
                        " of the input is called " + quoted(header[i], 40) +
                        ", like the result column '" + m->name +
                        "' (rename it, or choose other modes)");
}

// An output that is the input would replace (or feed back into) the data
// being read, and two outputs in one file would lose one of them: all are
// refused, whatever name, hard or symbolic link reaches the file.
void refuse_shared_files(const Input& input, const OutputTarget& csv_out,
                         const std::optional<OutputTarget>& chart_out) {
  const bool input_is_file = input.file_inode() != 0;
  if (input_is_file && csv_out.is_file(input.file_device(), input.file_inode()))
    throw UsageError(input.name() + " is also the output (" + csv_out.name() +
                     ")");
  if (!chart_out) return;
  if (chart_out->same_file(csv_out))
    throw UsageError("--chart (" + chart_out->name() +
                     ") and the CSV output (" + csv_out.name() +
                     ") are the same file");
  if (input_is_file &&
      chart_out->is_file(input.file_device(), input.file_inode()))
    throw UsageError(input.name() + " is also the chart's output (" +
                     chart_out->name() + ")");
}

// Warns, once, when a mode asked for gives levels and the period and width
// leave no position one: the run goes on (those columns are all markers),
// the exit status stays.
void warn_if_never_solvable(const Settings& s) {
  std::vector<int32_t> modes;
  for (const ModeName* m : s.modes) modes.push_back(m->mode);
  if (!pavikii::no_level_possible(s.period, s.deviations, modes)) return;
  const double k = s.deviations;
  char k2[40];
  std::snprintf(k2, sizeof k2, "%.9g", k * k);
  const auto smallest = pavikii::smallest_period_with_levels(s.deviations);
  std::cerr << "pavik: warning: no position can have a level: k\u00b2 (" << k2
            << ") \u2265 N \u2212 1 (" << s.period - 1 << "); "
            << (smallest ? "the smallest period that has levels is " +
                               std::to_string(*smallest)
                         : std::string("no period has levels"))
            << "\n";
}

float value_of(Row& row, size_t col, const CsvReader& csv) {
  if (const auto parsed = row.value()) return *parsed;
  const std::string_view cell = row.text(col);
  const char* why = nullptr;
  const auto v = parse_float(cell, &why);
  if (!v)
    throw DataError(csv.source() + ":" + std::to_string(row.line()) +
                    ": column " + quoted(csv.names()[col], 40) + ": " +
                    quoted(cell) + " " + why);
  return *v;
}

// What the chart needs, gathered during the pass: the one series it draws.
struct ChartPlan {
  std::optional<size_t> date_col;
  std::optional<size_t> series;  // the index of the charted series
  std::optional<TrackedSeries> tracked;
};

std::string render(const Settings& s, const std::string& input_path,
                   const CsvReader& csv, const pavikii::SeriesKeys& keys,
                   size_t value_col, bool grouped, ChartPlan& plan) {
  const size_t pick = *plan.series;
  ChartData c;
  plan.tracked->chart.fill(c);
  c.value_name = csv.names()[value_col];
  if (plan.date_col) c.label_name = csv.names()[*plan.date_col];
  const std::string name =
      grouped
          ? keys.key(static_cast<uint32_t>(pick))
          : std::filesystem::path(input_path == "-" ? "<stdin>" : input_path)
                .stem()
                .string();
  char width[32];
  std::snprintf(width, sizeof width, "%g", static_cast<double>(s.deviations));
  const std::string dot = " \xC2\xB7 ";  // a middle dot
  c.title = name + dot + c.value_name + dot + "period " +
            std::to_string(s.period) + dot + width + " deviations";
  return render_chart(c);
}

int run(const Options& o) {
  const Settings s = check(o);
  warn_if_never_solvable(s);
  install_signal_handlers();

  Input input(o.input);
  OutputTarget csv_out(o.output.empty() ? "-" : o.output);
  std::optional<OutputTarget> chart_out;
  if (!o.chart.empty()) chart_out.emplace(o.chart);
  refuse_shared_files(input, csv_out, chart_out);

  Progress progress(!o.quiet);
  const size_t threads = o.threads ? o.threads : available_cores();
  CsvWriter writer(csv_out, o.marker == "raw", threads);
  // Rows reach a pipe or terminal as soon as pavik waits for more input.
  CsvReader csv(
      input,
      [&] {
        if (csv_out.direct()) writer.pass_on();
      },
      [&] { progress.update(input.stored_bytes_read(), input.stored_size()); },
      ScanThreads{threads, {}, 256, nullptr});
  csv.read_header();
  const size_t value_col = require_column(csv, o.column, "value");
  csv.parse_values_of(value_col);
  std::optional<size_t> group_col;
  if (!o.group_by.empty())
    group_col = require_column(csv, o.group_by, "group-by");
  check_result_names(csv, s);
  ChartPlan plan;
  std::optional<size_t> date_col;
  if (!o.date_column.empty())
    date_col = plan.date_col = require_column(csv, o.date_column, "date");

  std::vector<std::string> names;
  std::vector<int32_t> modes;
  for (const ModeName* m : s.modes)
    names.push_back(m->name), modes.push_back(m->mode);
  writer.header(csv.header_raw(), names);

  // The engine keeps the markers: the writer alone decides how they show
  // (empty cells, with every other non-finite value, unless --marker raw),
  // so no row's values are looked through twice.
  const pavikii::BandSettings settings{s.period, s.deviations, modes, true};
  pavikii::SeriesGroup all(settings);
  pavikii::SeriesKeys keys;
  OrderedRows::EntryHook to_chart;
  if (chart_out)
    to_chart = [&](uint32_t series, float v, std::string_view label) {
      if (plan.series == series) plan.tracked->push(v, label);
    };
  OrderedRows rows(all, writer, o.last, chart_out.has_value(), to_chart);
  const RowChecks::Columns columns{date_col, value_col, group_col};
  if (const auto dates = RowChecks::possible_dates(columns);
      dates && o.order == "auto")
    csv.read_dates_of(*dates, date_key_of);
  RowChecks checks(csv, columns, o.order == "auto", o.single_series,
                   [&](const std::string& warning) {
                     progress.erase();
                     std::cerr << "pavik: " << warning << "\n";
                   });
  // The latest rows and dates are kept as views into the input until it
  // moves.
  csv.before_text_moves([&] {
    rows.input_moves();
    checks.input_moves();
  });
  bool first = true;
  while (Row* row = csv.next()) {
    const float v = value_of(*row, value_col, csv);
    const size_t known = keys.size();
    const std::string_view key =
        group_col ? row->text(*group_col) : std::string_view();
    const uint32_t series = keys.code_of(key);
    const Direction direction = checks.check(*row, series, key);
    rows.hold_output(checks.holding());
    if (first && chart_out) {
      // The first column labels the x axis unless it is numeric.
      const char* why;
      if (!plan.date_col && value_col != 0 && group_col != size_t{0} &&
          !parse_float(row->text(0), &why))
        plan.date_col = 0;
    }
    if (chart_out && !plan.series && keys.size() > known &&
        (o.symbol.empty() || keys.key(series) == o.symbol)) {
      plan.series = series;
      plan.tracked.emplace(s.period, s.deviations, plan.date_col.has_value());
    }
    const bool labelled = plan.series == series && plan.date_col;
    rows.add(series, v, row->raw(),
             labelled ? row->text(*plan.date_col) : std::string_view(),
             direction);
    first = false;
  }
  rows.finish(keys.size());
  writer.flush();

  std::string chart_text;
  if (chart_out) {
    if (!plan.series)
      throw DataError(csv.source() + ": no symbol " + quoted(o.symbol, 40) +
                      " in column " + quoted(csv.names()[*group_col], 40) +
                      " (symbols: " + list_names(keys.keys()) + ")");
    if (o.symbol.empty() && keys.size() > 1) {
      progress.erase();
      std::cerr << "pavik: chart of symbol "
                << quoted(keys.key(static_cast<uint32_t>(*plan.series)), 40)
                << " (choose one with --symbol)\n";
    }
    chart_text =
        render(s, o.input, csv, keys, value_col, group_col.has_value(), plan);
  }
  // Every output complete before any is committed.
  csv_out.finish();
  if (chart_out) {
    chart_out->write(chart_text);
    chart_out->finish();
  }
  csv_out.commit();
  if (chart_out) chart_out->commit();
  checks.finish();
  return 0;
}

}  // namespace
}  // namespace pavik

int main(int argc, char** argv) {
  using namespace pavik;
  Options o;
  CLI::App app{
      "Band-touch levels for CSV price data: for each row, the value the next "
      "row would need to touch the upper or lower Bollinger band.",
      "pavik"};
  app.add_option("input", o.input,
                 "CSV file with a header row (plain, .gz or .zst), or - for "
                 "standard input")
      ->required();
  app.add_option("-c,--column", o.column,
                 "the series column (default: close, any case)");
  app.add_option("-p,--period", o.period,
                 "band period N, counting the next entry (at least 2)")
      ->type_name("N")
      ->capture_default_str();
  app.add_option("-k,--deviations", o.deviations,
                 "band width in standard deviations")
      ->type_name("K")
      ->capture_default_str();
  app.add_option("-m,--mode", o.modes,
                 "output modes by name or number: " + mode_names() +
                     " (default: " + mode_names(kDefaultModes, " ") + ")")
      ->delimiter(',');
  app.add_option("-o,--output", o.output,
                 "write the CSV here instead of standard output (- for "
                 "standard output)");
  app.add_option("-g,--group-by", o.group_by,
                 "symbol column: one series per symbol");
  app.add_flag(
      "-l,--last", o.last,
      "only the last row of each series: the levels for the next entry");
  auto* chart =
      app.add_option("--chart", o.chart, "write an SVG chart to this file");
  app.add_option("--symbol", o.symbol, "the symbol to chart, with --group-by")
      ->needs(chart);
  app.add_option("--date-column", o.date_column,
                 "the dates: checked to increase in each series, and the "
                 "chart's x-axis labels (default: the first column when it "
                 "holds dates)");
  app.add_option("--order", o.order,
                 "auto: check that dates increase (newest-first series are "
                 "read oldest-first); file: take the rows as they are")
      ->check(CLI::IsMember({"auto", "file"}))
      ->capture_default_str();
  app.add_flag("--single-series", o.single_series,
               "read a table whose dates repeat as one series all the same");
  app.add_option(
         "--marker", o.marker,
         "how to write no-value markers and non-finite results: empty or raw")
      ->check(CLI::IsMember({"empty", "raw"}))
      ->capture_default_str();
  app.add_option("-j,--threads", o.threads,
                 "threads that parse the rows and format the output "
                 "(default: the cores pavik may run on; 1: all on the main "
                 "thread)")
      ->type_name("N")
      ->check(CLI::Range(1, 1024));
  app.add_flag("-q,--quiet", o.quiet,
               "no progress line on a terminal during long work");
  app.set_version_flag("--version", "pavik " PAVIK_VERSION,
                       "print pavik's version and exit");
  try {
    app.parse(argc, argv);
    if (!o.symbol.empty() && o.group_by.empty())
      throw UsageError("--symbol needs --group-by");
    if (o.single_series && !o.group_by.empty())
      throw UsageError("--single-series and --group-by exclude each other");
  } catch (const CLI::ParseError& e) {
    const int rc = app.exit(e);
    return rc == 0 ? 0 : 2;
  } catch (const UsageError& e) {
    std::cerr << "pavik: " << e.what()
              << "\nRun with --help for more information.\n";
    return 2;
  }
  try {
    return run(o);
  } catch (const UsageError& e) {
    std::cerr << "pavik: " << e.what()
              << "\nRun with --help for more information.\n";
    return 2;
  } catch (const OutputClosed&) {
    // The reader went away (`pavik big.csv | head`): end quietly, the way
    // a pipe's writer does, with the temporary files already removed.
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    return 1;
  } catch (const DataError& e) {
    std::cerr << "pavik: " << e.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "pavik: out of memory\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "pavik: " << e.what() << "\n";
    return 1;
  }
}
