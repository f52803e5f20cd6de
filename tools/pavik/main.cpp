// pavik: the band-touch indicator on CSV price data.
//
// Reads a CSV table, computes the chosen output modes over a column (per
// symbol with --group-by), and writes the table with one column per mode,
// optionally only the last row of each series (--last) and an SVG chart.
//
// Exit status: 0 on success, 1 for bad or unreadable data or an output that
// cannot be written, 2 for a bad command line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "PavikII.h"
#include "chart.h"
#include "table.h"

namespace pavik {
namespace {

struct ModeName {
  const char* name;
  int32_t mode;
};
constexpr std::array<ModeName, 11> kModes{{
    {"upper", PAVIKII_UPPER_TOUCH_VALUE},
    {"lower", PAVIKII_LOWER_TOUCH_VALUE},
    {"upper-pct", PAVIKII_UPPER_TOUCH_PERCENT},
    {"lower-pct", PAVIKII_LOWER_TOUCH_PERCENT},
    {"solvable", PAVIKII_SOLVABLE_FLAG},
    {"discriminant", PAVIKII_DISCRIMINANT},
    {"a", PAVIKII_QUADRATIC_COEFFICIENT},
    {"b", PAVIKII_LINEAR_COEFFICIENT},
    {"c", PAVIKII_CONSTANT_COEFFICIENT},
    {"sum", PAVIKII_WINDOW_SUM},
    {"sum-squares", PAVIKII_WINDOW_SUM_OF_SQUARES},
}};

// A bad command line (exit status 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A mode given by name or number.
const ModeName& parse_mode(const std::string& text) {
  for (const auto& m : kModes)
    if (text == m.name || text == std::to_string(m.mode)) return m;
  std::string names;
  for (const auto& m : kModes)
    names += std::string(names.empty() ? "" : ", ") + m.name;
  throw UsageError("unknown mode '" + text + "' (modes: " + names +
                   ", or 1 to 11)");
}

struct Options {
  std::string input;
  std::string column = "close";
  int32_t period = 20;
  double deviations = 2.0;
  std::vector<std::string> modes;
  std::string output;
  std::string group_by;
  bool last = false;
  std::string chart;
  std::string symbol;
  std::string date_column;
  std::string marker = "empty";
};

struct Series {
  std::string key;
  std::vector<size_t> rows;  // indices into the table, in file order
  std::vector<float> values;
};

size_t require_column(const Table& t, const std::string& name,
                      const char* what) {
  const auto c = find_column(t.header, name);
  if (!c)
    throw DataError(t.source + ": no " + what + " column '" + name +
                    "' (columns: " + list_columns(t.header) + ")");
  return *c;
}

std::vector<Series> split(const Table& t, size_t value_col,
                          std::optional<size_t> group_col) {
  std::vector<Series> out;
  std::unordered_map<std::string, size_t> index;
  for (size_t r = 0; r < t.rows.size(); ++r) {
    const std::string key = group_col ? t.rows[r][*group_col] : std::string();
    auto [it, added] = index.try_emplace(key, out.size());
    if (added) out.push_back(Series{key, {}, {}});
    Series& s = out[it->second];
    std::string why;
    const auto v = parse_float(t.rows[r][value_col], &why);
    if (!v)
      throw DataError(t.source + ":" + std::to_string(t.lines[r]) +
                      ": column '" + t.header[value_col] + "': '" +
                      t.rows[r][value_col] + "' " + why);
    s.rows.push_back(r);
    s.values.push_back(*v);
  }
  return out;
}

std::vector<float> compute(const std::vector<float>& series, int32_t period,
                           float k, int32_t mode) {
  std::vector<float> out(series.size());
  PavikII(series.data(), period, k, mode, static_cast<int32_t>(series.size()),
          out.data());
  return out;
}

// Writes `text` to a new file beside `path`, then renames it over `path`.
// Returns the temporary name; commit() renames. Throws DataError.
class AtomicFile {
 public:
  AtomicFile(const std::string& path, const std::string& text) : path_(path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    std::string tmpl =
        (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
      throw DataError(path + ": cannot write: " + std::strerror(errno));
    temp_ = tmpl;
    // Keep the mode of a file being replaced, else the usual one.
    struct stat st {};
    mode_t mode;
    if (stat(path.c_str(), &st) == 0) {
      mode = st.st_mode & 07777;
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    size_t done = 0;
    bool ok = fchmod(fd, mode) == 0;
    while (ok && done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    const int saved = errno;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
      std::remove(temp_.c_str());
      temp_.clear();
      throw DataError(
          path + ": cannot write: " + std::strerror(saved ? saved : errno));
    }
  }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() {
    if (!temp_.empty()) std::remove(temp_.c_str());
  }
  void commit() {
    if (std::rename(temp_.c_str(), path_.c_str()) != 0)
      throw DataError(path_ + ": cannot write: " + std::strerror(errno));
    temp_.clear();
  }

 private:
  std::string path_;
  std::string temp_;
};

int run(const Options& o) {
  // Command-line values that CLI11 cannot check alone.
  std::vector<const ModeName*> modes;
  if (o.modes.empty()) {
    for (const char* m : {"upper", "lower"}) modes.push_back(&parse_mode(m));
    if (o.last)
      for (const char* m : {"upper-pct", "lower-pct"})
        modes.push_back(&parse_mode(m));
  }
  for (const auto& m : o.modes) modes.push_back(&parse_mode(m));
  const auto k = static_cast<float>(o.deviations);
  if (!std::isfinite(k))
    throw UsageError("--deviations must be a finite 32-bit float");

  const Table t =
      parse_csv(read_input(o.input), o.input == "-" ? "<stdin>" : o.input);
  const size_t value_col = require_column(t, o.column, "value");
  std::optional<size_t> group_col;
  if (!o.group_by.empty())
    group_col = require_column(t, o.group_by, "group-by");
  const std::vector<Series> all = split(t, value_col, group_col);

  // Results per mode, per table row.
  std::vector<std::vector<float>> results(modes.size(),
                                          std::vector<float>(t.rows.size()));
  for (const Series& s : all) {
    for (size_t m = 0; m < modes.size(); ++m) {
      const auto out = compute(s.values, o.period, k, modes[m]->mode);
      for (size_t j = 0; j < s.rows.size(); ++j) results[m][s.rows[j]] = out[j];
    }
  }

  std::string text;
  auto append_fields = [&](const std::vector<std::string>& fields) {
    for (size_t c = 0; c < fields.size(); ++c) {
      if (c) text += ',';
      append_field(text, fields[c]);
    }
  };
  append_fields(t.header);
  for (const auto* m : modes) text += std::string(",") + m->name;
  text += '\n';
  auto emit = [&](size_t r) {
    append_fields(t.rows[r]);
    for (size_t m = 0; m < modes.size(); ++m) {
      const float v = results[m][r];
      text += ',';
      if (o.marker == "raw" || (std::isfinite(v) && v != NO_VALUE))
        text += format_float(v);
    }
    text += '\n';
  };
  if (o.last) {
    for (const Series& s : all) emit(s.rows.back());
  } else {
    for (size_t r = 0; r < t.rows.size(); ++r) emit(r);
  }

  std::optional<AtomicFile> chart_file;
  if (!o.chart.empty()) {
    const Series* pick = &all.front();
    if (!o.symbol.empty()) {
      pick = nullptr;
      std::string keys;
      for (const Series& s : all) {
        if (s.key == o.symbol) pick = &s;
        keys += (keys.empty() ? "" : ", ") + s.key;
      }
      if (pick == nullptr)
        throw DataError(t.source + ": no symbol '" + o.symbol +
                        "' in column '" + t.header[*group_col] +
                        "' (symbols: " + keys + ")");
    } else if (all.size() > 1) {
      std::cerr << "pavik: chart of symbol '" << pick->key
                << "' (choose one with --symbol)\n";
    }
    ChartData c;
    c.series = pick->values;
    // The touch values of the charted series: from the results when they
    // hold that mode, else computed here.
    auto levels = [&](int32_t mode) {
      for (size_t m = 0; m < modes.size(); ++m) {
        if (modes[m]->mode != mode) continue;
        std::vector<float> v;
        for (size_t r : pick->rows) v.push_back(results[m][r]);
        return v;
      }
      return compute(pick->values, o.period, k, mode);
    };
    c.upper = levels(PAVIKII_UPPER_TOUCH_VALUE);
    c.lower = levels(PAVIKII_LOWER_TOUCH_VALUE);
    c.value_name = t.header[value_col];
    std::optional<size_t> date_col;
    if (!o.date_column.empty()) {
      date_col = require_column(t, o.date_column, "date");
    } else if (value_col != 0 && group_col != size_t{0}) {
      std::string why;
      if (!parse_float(t.rows.front()[0], &why)) date_col = 0;
    }
    if (date_col) {
      c.label_name = t.header[*date_col];
      for (size_t r : pick->rows) c.labels.push_back(t.rows[r][*date_col]);
    }
    const std::string name =
        group_col ? pick->key : std::filesystem::path(t.source).stem().string();
    char width[32];
    std::snprintf(width, sizeof width, "%g", static_cast<double>(k));
    const std::string dot = " \xC2\xB7 ";  // a middle dot
    c.title = name + dot + c.value_name + dot + "period " +
              std::to_string(o.period) + dot + width + " deviations";
    chart_file.emplace(o.chart, render_chart(c));
  }

  if (o.output.empty()) {
    if (chart_file) chart_file->commit();
    std::cout << text << std::flush;
    if (!std::cout) throw DataError("<stdout>: write error");
  } else {
    AtomicFile out(o.output, text);
    if (chart_file) chart_file->commit();
    out.commit();
  }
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
                 "CSV file with a header row, or - for standard input")
      ->required();
  app.add_option("-c,--column", o.column,
                 "the series column (default: close, any case)");
  app.add_option("-p,--period", o.period,
                 "band period N, counting the next entry")
      ->check(CLI::Range(2, std::numeric_limits<int32_t>::max()))
      ->capture_default_str();
  app.add_option("-k,--deviations", o.deviations,
                 "band width in standard deviations")
      ->capture_default_str();
  app.add_option(
         "-m,--mode", o.modes,
         "output modes by name or number: upper, lower, upper-pct, lower-pct, "
         "solvable, discriminant, a, b, c, sum, sum-squares (default: upper "
         "lower)")
      ->delimiter(',');
  app.add_option("-o,--output", o.output,
                 "write the CSV here instead of standard output");
  app.add_option("-g,--group-by", o.group_by,
                 "symbol column: one series per symbol");
  app.add_flag(
      "-l,--last", o.last,
      "only the last row of each series: the levels for the next entry");
  auto* chart =
      app.add_option("--chart", o.chart, "write an SVG chart to this file");
  app.add_option("--symbol", o.symbol, "the symbol to chart, with --group-by")
      ->needs(chart);
  app.add_option(
         "--date-column", o.date_column,
         "column of x-axis labels for the chart (default: the first column "
         "if it is not numeric)")
      ->needs(chart);
  app.add_option(
         "--marker", o.marker,
         "how to write no-value markers and non-finite results: empty or raw")
      ->check(CLI::IsMember({"empty", "raw"}))
      ->capture_default_str();
  try {
    app.parse(argc, argv);
    if (!o.symbol.empty() && o.group_by.empty())
      throw UsageError("--symbol needs --group-by");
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
  } catch (const DataError& e) {
    std::cerr << "pavik: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "pavik: " << e.what() << "\n";
    return 1;
  }
}
