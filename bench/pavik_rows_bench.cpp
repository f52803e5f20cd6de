// What one row of a long table costs pavik, step by step, in ns per row:
// reading the value cell, finding the row's series, pushing the entry into
// its engine, and writing the results as text. Each step runs against the
// library or standard function it could be replaced by, on the same data:
//   parse:  pavik's parse_float, std::from_chars, fast_float::from_chars;
//   lookup: SeriesKeys::code_of, with the symbols in the same order at
//           every date (as in bench/make_long_csv.py) and shuffled per date;
//   push:   SeriesGroup::push of two modes (upper, lower);
//   format: pavik's write_float, std::to_chars, fmt's format_to (where
//           libfmt-dev is installed).
// The data: 2000 symbols of 2 to 5 capital letters, closes written with two
// decimals ("123.45"), fixed seed; and, for parse and format, general floats
// of every magnitude.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "PavikII.h"
#include "band_engine.h"
#include "numbers.h"
#include "rng.h"
#include "series_keys.h"

#if __has_include(<fast_float/fast_float.h>)
#include <fast_float/fast_float.h>
#define BENCH_HAVE_FAST_FLOAT 1
#endif
#ifdef PAVIK_BENCH_FMT
#include <fmt/compile.h>
#endif

namespace {

constexpr int kSymbols = 2000;
constexpr int kDates = 100;

// Cells stored one after another, read back as views.
struct Cells {
  std::string text;
  std::vector<std::string_view> views;
  void finish(const std::vector<size_t>& ends) {
    size_t start = 0;
    for (const size_t end : ends) {
      views.emplace_back(text.data() + start, end - start);
      start = end;
    }
  }
};

// The closes of a long table: a walk per symbol, two decimals.
const Cells& price_cells() {
  static const Cells cells = [] {
    Cells c;
    std::vector<size_t> ends;
    Rng rng(20261215);
    std::vector<double> price(kSymbols);
    for (double& p : price) p = 5.0 + 495.0 * rng.uniform();
    char buf[32];
    for (int d = 0; d < kDates; ++d)
      for (double& p : price) {
        p = std::clamp(p * (1.0 + 0.04 * (rng.uniform() - 0.5)), 0.5, 5000.0);
        c.text.append(buf, static_cast<size_t>(
                               std::snprintf(buf, sizeof buf, "%.2f", p)));
        ends.push_back(c.text.size());
      }
    c.finish(ends);
    return c;
  }();
  return cells;
}

// Floats of every magnitude and sign, as their shortest text and with nine
// significant digits and an exponent: what the general path reads.
const std::vector<float>& general_floats() {
  static const std::vector<float> values = [] {
    std::vector<float> v;
    Rng rng(7);
    while (v.size() < 200000) {
      const auto bits = static_cast<uint32_t>(rng.next());
      float f;
      std::memcpy(&f, &bits, 4);
      if (std::isfinite(f) && f != 0.0f) v.push_back(f);
    }
    return v;
  }();
  return values;
}

const Cells& general_cells() {
  static const Cells cells = [] {
    Cells c;
    std::vector<size_t> ends;
    char buf[40];
    bool shortest = true;
    for (const float f : general_floats()) {
      if (shortest)
        c.text.append(buf, std::to_chars(buf, buf + sizeof buf, f).ptr);
      else
        c.text.append(
            buf, static_cast<size_t>(std::snprintf(buf, sizeof buf, "%.9g",
                                                   static_cast<double>(f))));
      ends.push_back(c.text.size());
      shortest = !shortest;
    }
    c.finish(ends);
    return c;
  }();
  return cells;
}

// The symbols of every row: the same order at every date, or shuffled
// within each date (the shortcut of the symbol that followed misses).
std::vector<std::string> symbol_names() {
  std::vector<std::string> names;
  Rng rng(20241220);
  while (names.size() < kSymbols) {
    std::string n(2 + rng.next() % 4, 'A');
    for (char& ch : n) ch = static_cast<char>('A' + rng.next() % 26);
    if (std::find(names.begin(), names.end(), n) == names.end())
      names.push_back(n);
  }
  return names;
}

const Cells& symbol_cells(bool shuffled) {
  static Cells cells[2];
  static const bool made = [] {
    const std::vector<std::string> names = symbol_names();
    std::vector<size_t> ends[2];
    Rng rng(11);
    std::vector<int> order(kSymbols);
    std::iota(order.begin(), order.end(), 0);
    for (int d = 0; d < kDates; ++d) {
      for (int i = kSymbols - 1; i > 0; --i)
        std::swap(order[static_cast<size_t>(i)],
                  order[rng.next() % static_cast<uint64_t>(i + 1)]);
      for (size_t i = 0; i < kSymbols; ++i) {
        cells[0].text += names[i];
        ends[0].push_back(cells[0].text.size());
        cells[1].text += names[static_cast<size_t>(order[i])];
        ends[1].push_back(cells[1].text.size());
      }
    }
    cells[0].finish(ends[0]);
    cells[1].finish(ends[1]);
    return true;
  }();
  (void)made;
  return cells[shuffled ? 1 : 0];
}

void per_row(benchmark::State& state, size_t rows) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows));
  state.counters["ns_per_row"] = benchmark::Counter(
      static_cast<double>(state.iterations() * rows) * 1e-9,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

enum Parser { kPavik, kStdFromChars, kFastFloat };

float parse_with(Parser p, std::string_view s) {
  float v = 0;
  switch (p) {
    case kPavik: {
      const char* why;
      v = pavik::parse_float(s, &why).value_or(-1.0f);
      break;
    }
    case kStdFromChars:
      std::from_chars(s.data(), s.data() + s.size(), v);
      break;
    case kFastFloat:
#ifdef BENCH_HAVE_FAST_FLOAT
      fast_float::from_chars(s.data(), s.data() + s.size(), v);
#endif
      break;
  }
  return v;
}

// Arguments: the parser, the data (0 prices, 1 general floats).
void BM_Parse(benchmark::State& state) {
  const auto parser = static_cast<Parser>(state.range(0));
  const Cells& cells = state.range(1) == 0 ? price_cells() : general_cells();
#ifndef BENCH_HAVE_FAST_FLOAT
  if (parser == kFastFloat) return state.SkipWithError("no fast_float");
#endif
  for (auto _ : state) {
    float sum = 0;
    for (const std::string_view s : cells.views) sum += parse_with(parser, s);
    benchmark::DoNotOptimize(sum);
  }
  per_row(state, cells.views.size());
}

// Arguments: shuffled within each date (0 or 1).
void BM_Lookup(benchmark::State& state) {
  const Cells& cells = symbol_cells(state.range(0) != 0);
  for (auto _ : state) {
    pavikii::SeriesKeys keys;
    uint32_t sum = 0;
    for (const std::string_view s : cells.views) sum += keys.code_of(s);
    benchmark::DoNotOptimize(sum);
  }
  per_row(state, cells.views.size());
}

// The entries of the rows: the price cells read, the codes in table order.
void BM_Push(benchmark::State& state) {
  const Cells& cells = price_cells();
  std::vector<float> entries;
  for (const std::string_view s : cells.views)
    entries.push_back(parse_with(kStdFromChars, s));
  static constexpr int32_t kModes[] = {PAVIKII_UPPER_TOUCH_VALUE,
                                       PAVIKII_LOWER_TOUCH_VALUE};
  const pavikii::BandSettings settings{20, 2.0f, kModes, true};
  for (auto _ : state) {
    pavikii::SeriesGroup group(settings);
    float out[2], sum = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      group.push(static_cast<uint32_t>(i % kSymbols), entries[i], out);
      sum += out[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  per_row(state, entries.size());
}

// What pavik writes: the touch levels of the price rows (the marker rows
// left out), or general floats.
const std::vector<float>& level_values() {
  static const std::vector<float> values = [] {
    const Cells& cells = price_cells();
    static constexpr int32_t kModes[] = {PAVIKII_UPPER_TOUCH_VALUE,
                                         PAVIKII_LOWER_TOUCH_VALUE};
    pavikii::SeriesGroup group({20, 2.0f, kModes, true});
    std::vector<float> v;
    float out[2];
    for (size_t i = 0; i < cells.views.size(); ++i) {
      group.push(static_cast<uint32_t>(i % kSymbols),
                 parse_with(kStdFromChars, cells.views[i]), out);
      for (const float f : out)
        if (std::isfinite(f) && f != PAVIKII_NO_VALUE) v.push_back(f);
    }
    return v;
  }();
  return values;
}

enum Writer { kPavikWrite, kStdToChars, kFmt };

// Arguments: the writer, the data (0 levels, 1 general floats). Per value.
void BM_Format(benchmark::State& state) {
  const auto writer = static_cast<Writer>(state.range(0));
  const std::vector<float>& values =
      state.range(1) == 0 ? level_values() : general_floats();
#if !defined(FMT_VERSION)
  if (writer == kFmt) return state.SkipWithError("no libfmt");
#endif
  std::vector<char> out(values.size() * pavik::kMaxFloatText);
  for (auto _ : state) {
    char* p = out.data();
    for (const float f : values) {
      switch (writer) {
        case kPavikWrite: p = pavik::write_float(p, f); break;
        case kStdToChars:
          p = std::to_chars(p, p + pavik::kMaxFloatText, f).ptr;
          break;
        case kFmt:
#if defined(FMT_VERSION)
          p = fmt::format_to(p, FMT_COMPILE("{}"), f);
#endif
          break;
      }
      *p++ = ',';
    }
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  per_row(state, values.size());
}

}  // namespace

BENCHMARK(BM_Parse)
    ->ArgNames({"parser", "data"})
    ->ArgsProduct({{kPavik, kStdFromChars, kFastFloat}, {0, 1}});
BENCHMARK(BM_Lookup)->ArgNames({"shuffled"})->DenseRange(0, 1);
BENCHMARK(BM_Push);
BENCHMARK(BM_Format)
    ->ArgNames({"writer", "data"})
    ->ArgsProduct({{kPavikWrite, kStdToChars, kFmt}, {0, 1}});

BENCHMARK_MAIN();
