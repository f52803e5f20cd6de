// Speed of PavikII against two references measured in the same run:
//   the limit: the two running sums' dependency chains alone (S + x - y and
//     Q + x*x - y*y, in the exact order PavikII adds, nothing stored), the
//     least any implementation that keeps every bit can spend;
//   the floor: the same chains with S stored as a float at every position;
// and against a naive and a textbook loop. Series: prices that stay prices
// (a mean-reverting walk of 32-bit floats around 100, fixed seed), and
// hostile inputs (runs of NaN and infinities, outsized entries) at a long
// period. Also several modes in one pass (band_touch_modes) against one
// mode. Counters: time per entry. bench/report.py turns the JSON output
// into tables of ratios, which scripts/run-benchmarks.sh writes to
// bench/results/<machine>.md.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <vector>

#include "PavikII.h"
#include "band_modes.h"
#include "rng.h"

namespace {

// Pulled back towards 100 by 1% of the distance each step, moved by up to
// 1 either way: it stays within a few tens of 100 at every count.
std::vector<float> make_prices(int64_t count) {
  std::vector<float> v(static_cast<size_t>(count));
  Rng rng(20261214);
  double p = 100.0;
  for (auto& e : v) {
    p += 0.01 * (100.0 - p) + (rng.uniform() * 2.0 - 1.0);
    e = static_cast<float>(p);
  }
  return v;
}

const std::vector<float>& prices(int64_t count) {
  static std::map<int64_t, std::vector<float>> made;
  auto& v = made[count];
  if (v.empty()) v = make_prices(count);
  return v;
}

void per_entry(benchmark::State& state, int64_t count) {
  state.counters["time_per_entry"] = benchmark::Counter(
      static_cast<double>(count) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PavikII(benchmark::State& state) {
  const int64_t count = state.range(0);
  const auto period = static_cast<int32_t>(state.range(1));
  const auto mode = static_cast<int32_t>(state.range(2));
  const float* series = prices(count).data();
  std::vector<float> out(static_cast<size_t>(count));
  for (auto _ : state) {
    PavikII(series, period, 2.0f, mode, static_cast<int32_t>(count),
            out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  per_entry(state, count);
}

// The first state.range(2) of `modes` over one series in one call; time per
// entry of the series.
void time_modes(benchmark::State& state, std::span<const int32_t> all) {
  const int64_t count = state.range(0);
  const auto period = static_cast<int32_t>(state.range(1));
  const auto modes = all.first(static_cast<size_t>(state.range(2)));
  const float* series = prices(count).data();
  std::vector<float> out(modes.size() * static_cast<size_t>(count));
  for (auto _ : state) {
    pavikii::band_touch_modes(series, period, 2.0f, modes,
                              static_cast<int32_t>(count), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  per_entry(state, count);
}

// The four touch-value columns (upper, lower, and their percent changes)
// in one pass, or the upper one alone.
void BM_Modes(benchmark::State& state) {
  const int32_t four[] = {PAVIKII_UPPER_TOUCH_VALUE, PAVIKII_LOWER_TOUCH_VALUE,
                          PAVIKII_UPPER_TOUCH_PERCENT,
                          PAVIKII_LOWER_TOUCH_PERCENT};
  time_modes(state, four);
}

// The classic bands (middle, band-upper, band-lower, percent-b: one more
// pass over the window of N entries) alone, or after the four touch-value
// columns in the same call; time per entry of the series.
void BM_ClassicBands(benchmark::State& state) {
  const int32_t eight[] = {101,
                           102,
                           103,
                           104,
                           PAVIKII_UPPER_TOUCH_VALUE,
                           PAVIKII_LOWER_TOUCH_VALUE,
                           PAVIKII_UPPER_TOUCH_PERCENT,
                           PAVIKII_LOWER_TOUCH_PERCENT};
  time_modes(state, eight);
}

// The warm-up's sums, then per position the four additions of the running
// sums in PavikII's order, each waiting for the one before; with Store, S
// is stored as a float at every position.
template <bool Store>
void running_sums(benchmark::State& state) {
  const int64_t count = state.range(0);
  const auto n = static_cast<int32_t>(state.range(1));
  const float* series = prices(count).data();
  std::vector<float> out(Store ? static_cast<size_t>(count) : 0);
  for (auto _ : state) {
    double s = 0.0, q = 0.0;
    for (int32_t j = 0; j <= n - 3; ++j) {
      const double e = series[j];
      s = s + e;
      q = q + e * e;
    }
    // Entries asked for well ahead, as PavikII does, so that memory does not
    // set the pace on arrays larger than the caches: once per 16 entries,
    // outside the loop of the chain itself.
    const auto end = static_cast<int32_t>(count);
    for (int32_t i = n - 2; i < end;) {
      if (end - i > 1024 + 16) {
        __builtin_prefetch(series + i + 1024);
        if constexpr (Store) __builtin_prefetch(out.data() + i + 1024, 1);
      }
      for (const int32_t stop = end - i > 16 ? i + 16 : end; i < stop; ++i) {
        const double x = series[i];
        s = s + x;
        q = x * x + q;
        if constexpr (Store)
          out[static_cast<size_t>(i)] = static_cast<float>(s);
        const double y = series[i - n + 2];
        s = s - y;
        q = q - y * y;
      }
    }
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(q);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  per_entry(state, count);
}

// The limit: the two chains alone, nothing stored.
void BM_Limit(benchmark::State& state) { running_sums<false>(state); }

// The floor: the chains with S stored at every position.
void BM_Floor(benchmark::State& state) { running_sums<true>(state); }

// The divider alone: the square root and the division of the touch value
// (and, with range(1) = 2, the percent modes' second division) over
// independent values, the work of the output step that no overlap with the
// chain can hide where the divider is slower than the chain. The values are
// a block of 1024, over and over, so that memory plays no part at any count.
void BM_Divider(benchmark::State& state) {
  const int64_t count = state.range(0);
  const bool percent = state.range(1) == 2;
  constexpr size_t kValues = 1024;
  const float* p = prices(kValues).data();
  double d[kValues], x[kValues];
  for (size_t i = 0; i < kValues; ++i) {
    x[i] = p[i];
    d[i] = x[i] * x[i] * 3.0;
  }
  float out[kValues];
  const double a2 = 570.0;
  for (auto _ : state) {
    for (int64_t done = 0; done < count; done += kValues) {
      for (size_t i = 0; i < kValues; ++i) {
        double r = (std::sqrt(d[i]) - x[i]) / a2;
        if (percent) r = r / x[i];
        out[i] = static_cast<float>(r);
      }
      benchmark::DoNotOptimize(out);
      benchmark::ClobberMemory();
    }
  }
  per_entry(state, count < 1024 ? 1024 : count);
}

// Naive: both sums recomputed from the window at every position, then the
// upper touch value.
void BM_Naive(benchmark::State& state) {
  const int64_t count = state.range(0);
  const auto n = static_cast<int32_t>(state.range(1));
  const float* series = prices(count).data();
  std::vector<float> out(static_cast<size_t>(count));
  const double k = 2.0, nn = n;
  const double a = (nn - 1) * (nn - 1) - (nn - 1) * k * k;
  for (auto _ : state) {
    for (int32_t i = n - 2; i < static_cast<int32_t>(count); ++i) {
      double s = 0.0, q = 0.0;
      for (int32_t j = i - n + 2; j <= i; ++j) {
        const double e = series[j];
        s += e;
        q += e * e;
      }
      const double b = 2.0 * s * (k * k + 1.0 - nn);
      const double c = (1.0 + k * k) * s * s - nn * k * k * q;
      const double d = b * b - 4.0 * a * c;
      out[static_cast<size_t>(i)] =
          d >= 0.0 ? static_cast<float>((std::sqrt(d) - b) / (2.0 * a))
                   : NO_VALUE;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  per_entry(state, count);
}

// A textbook Bollinger band over the last `n` entries: running sums, mean and
// population deviation per position, upper and lower band stored.
void BM_Textbook(benchmark::State& state) {
  const int64_t count = state.range(0);
  const auto n = static_cast<int32_t>(state.range(1));
  const float* series = prices(count).data();
  std::vector<float> upper(static_cast<size_t>(count)),
      lower(static_cast<size_t>(count));
  const double k = 2.0;
  for (auto _ : state) {
    double s = 0.0, q = 0.0;
    for (int32_t i = 0; i < static_cast<int32_t>(count); ++i) {
      const double x = series[i];
      s += x;
      q += x * x;
      if (i >= n) {
        const double y = series[i - n];
        s -= y;
        q -= y * y;
      }
      if (i >= n - 1) {
        const double mean = s / n;
        const double sd = std::sqrt(std::fmax(q / n - mean * mean, 0.0));
        upper[static_cast<size_t>(i)] = static_cast<float>(mean + k * sd);
        lower[static_cast<size_t>(i)] = static_cast<float>(mean - k * sd);
      }
    }
    benchmark::DoNotOptimize(upper.data());
    benchmark::DoNotOptimize(lower.data());
    benchmark::ClobberMemory();
  }
  per_entry(state, count);
}

// Hostile inputs at a long period, mode 1; pattern 0 is the price series
// they are measured against.
enum Pattern {
  kPrices,
  kAllNaN,
  kNaNEvery2,
  kNaNEvery1000,
  kAlternatingInfinities,
  kOutsizedEvery1000,
  kGeometricChains,
};

std::vector<float> hostile(int pattern, int64_t count, int32_t n) {
  auto v = make_prices(count);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (int64_t i = 0; i < count; ++i) {
    float& e = v[static_cast<size_t>(i)];
    switch (pattern) {
      case kAllNaN: e = nan; break;
      case kNaNEvery2: e = i % 2 ? e : nan; break;
      case kNaNEvery1000: e = i % 1000 ? e : nan; break;
      case kAlternatingInfinities: e = i % 2 ? -inf : inf; break;
      case kOutsizedEvery1000: e = i % 1000 ? e : 1e30f; break;
      case kGeometricChains: {
        // 26 entries, each 2^-11 times the one before (from 2^127 to
        // 2^-148), then zeros for longer than the window: as each entry
        // leaves, Q falls 2^22 below its peak since the last fresh sum, so
        // every one calls for a fresh sum, near the most any input can
        // cause per window length.
        const int64_t at = i % (n + 30);
        e = at < 26 ? std::ldexp(1.0f, 127 - 11 * static_cast<int>(at)) : 0.0f;
        break;
      }
      default: break;
    }
  }
  return v;
}

void BM_Hostile(benchmark::State& state) {
  const auto pattern = static_cast<int>(state.range(0));
  const int64_t count = state.range(1);
  const auto period = static_cast<int32_t>(state.range(2));
  const auto series = hostile(pattern, count, period);
  std::vector<float> out(static_cast<size_t>(count));
  for (auto _ : state) {
    PavikII(series.data(), period, 2.0f, 1, static_cast<int32_t>(count),
            out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  per_entry(state, count);
}

constexpr int64_t kCounts[] = {1000, 1000000, 10000000};
constexpr int64_t kPeriods[] = {5, 20, 200};

void modes(benchmark::internal::Benchmark* b) {
  for (int64_t count : kCounts)
    for (int64_t period : kPeriods)
      for (int64_t mode = 1; mode <= 11; ++mode) b->Args({count, period, mode});
}

void references(benchmark::internal::Benchmark* b) {
  for (int64_t count : kCounts)
    for (int64_t period : kPeriods) b->Args({count, period});
}

void loops(benchmark::internal::Benchmark* b) {
  for (int64_t period : {20, 200}) b->Args({1000000, period});
}

void patterns(benchmark::internal::Benchmark* b) {
  for (int64_t p = kPrices; p <= kGeometricChains; ++p)
    b->Args({p, 1000000, 100000});
}

BENCHMARK(BM_Limit)->ArgNames({"count", "period"})->Apply(references);
BENCHMARK(BM_Floor)->ArgNames({"count", "period"})->Apply(references);
BENCHMARK(BM_Divider)->ArgNames({"count", "divisions"})->Apply([](auto* b) {
  for (int64_t count : kCounts)
    for (int64_t divisions : {1, 2}) b->Args({count, divisions});
});
BENCHMARK(BM_PavikII)->ArgNames({"count", "period", "mode"})->Apply(modes);
BENCHMARK(BM_Modes)->ArgNames({"count", "period", "modes"})->Apply([](auto* b) {
  for (int64_t count : kCounts)
    for (int64_t period : {20, 200})
      for (int64_t modes : {1, 4}) b->Args({count, period, modes});
});
BENCHMARK(BM_ClassicBands)
    ->ArgNames({"count", "period", "modes"})
    ->Apply([](auto* b) {
      for (int64_t count : kCounts)
        for (int64_t modes : {4, 8}) b->Args({count, 20, modes});
    });
BENCHMARK(BM_Textbook)->ArgNames({"count", "period"})->Apply(loops);
BENCHMARK(BM_Naive)->ArgNames({"count", "period"})->Apply(loops);
BENCHMARK(BM_Hostile)
    ->ArgNames({"pattern", "count", "period"})
    ->Apply(patterns);

}  // namespace

BENCHMARK_MAIN();
