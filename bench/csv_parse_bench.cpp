// Parsing the same CSV text two ways: libcsv driven by its callbacks, with
// no string made per cell, and pavik's own row parser (csv_reader.cpp, fed
// by its reading thread from a file in the page cache). The figures decide
// which one pavik uses; both see a long-format file of date, symbol, close.
#include <benchmark/benchmark.h>
#include <csv.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "csv_reader.h"
#include "input.h"

namespace {

// Builds the million-row table once, from a fixed-seed linear congruential generator, so every run
// parses the same text. Row i = 0 gives "2024-01-01,SY000,…"; the date changes every 2000 rows and
// the symbol cycles through 2000 names.
const std::string& text() {
  static const std::string t = [] {
    std::string s = "date,symbol,close\n";
    uint64_t state = 1;
    char line[64];
    for (int i = 0; i < 1000000; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // The top bits of the state, taken modulo 50000 and offset by 500, keep every close between
      // 5.00 and 504.99.
      const auto cents = static_cast<int>(500 + (state >> 40) % 50000);
      const int n =
          std::snprintf(line, sizeof line, "2024-%02d-%02d,SY%03d,%d.%02d\n",
                        1 + i / 56000 % 12, 1 + i / 2000 % 28, i % 2000,
                        cents / 100, cents % 100);
      s.append(line, static_cast<size_t>(n));
    }
    return s;
  }();
  return t;
}

// The temporary file name carries the process id, so separate runs do not write to the same file.
const std::string& text_file() {
  static const std::string path = [] {
    const auto p = std::filesystem::temp_directory_path() /
                   ("pavik-csv-bench-" + std::to_string(getpid()) + ".csv");
    std::ofstream(p, std::ios::binary) << text();
    return p.string();
  }();
  return path;
}

struct Counts {
  size_t fields = 0, rows = 0, bytes = 0;
};

void on_field(void* data, size_t len, void* user) {
  auto* c = static_cast<Counts*>(user);
  ++c->fields;
  c->bytes += len + (static_cast<const char*>(data)[0] == '1');
}
void on_row(int, void* user) { ++static_cast<Counts*>(user)->rows; }
// Returning 0 means no character counts as space, so no cell is trimmed.
int no_space(unsigned char) { return 0; }

void BM_Libcsv(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    csv_parser p;
    csv_init(&p, CSV_STRICT | CSV_STRICT_FINI);
    csv_set_space_func(&p, no_space);
    Counts c;
    csv_parse(&p, t.data(), t.size(), on_field, on_row, &c);
    // Fini is called after parse so that a final field or row still held by the parser is
    // reported.
    csv_fini(&p, on_field, on_row, &c);
    csv_free(&p);
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_Libcsv)->Unit(benchmark::kMillisecond);

void BM_PavikReader(benchmark::State& state) {
  const std::string& path = text_file();
  for (auto _ : state) {
    pavik::Input in(path);
    pavik::CsvReader csv(in, nullptr, nullptr);
    csv.read_header();
    Counts c;
    while (pavik::Row* r = csv.next()) {
      c.fields += r->size();
      ++c.rows;
      // Column 2 is the close.
      c.bytes += r->text(2).size();
    }
    benchmark::DoNotOptimize(c);
  }
  // Both benchmarks are rated by the same text size, so their throughputs compare directly.
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_PavikReader)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Calling text_file() here creates the file if no benchmark ran, so removal always has a target.
  std::filesystem::remove(text_file());
  return 0;
}
