// Speed of PavikII against the floor (the running sums' additions alone), a
// naive version and a textbook Bollinger band loop, on a random walk of
// 32-bit prices. Counters: time per entry and entries per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "PavikII.h"

namespace {

const std::vector<float>& prices(int64_t count) {
  static std::vector<float> walk;
  if (static_cast<int64_t>(walk.size()) < count) {
    std::mt19937_64 rng(20261214);
    std::uniform_real_distribution<double> step(-0.01, 0.01);
    walk.resize(static_cast<size_t>(count));
    double p = 100.0;
    for (auto& e : walk) {
      p *= 1.0 + step(rng);
      e = static_cast<float>(p);
    }
  }
  return walk;
}

void counters(benchmark::State& state, int64_t count) {
  const auto entries = static_cast<double>(count) * static_cast<double>(state.iterations());
  state.counters["time_per_entry"] =
      benchmark::Counter(entries, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["entries_per_second"] = benchmark::Counter(entries, benchmark::Counter::kIsRate);
}

void BM_PavikII(benchmark::State& state) {
  const int64_t count = state.range(0);
  const auto period = static_cast<int32_t>(state.range(1));
  const auto mode = static_cast<int32_t>(state.range(2));
  const float* series = prices(count).data();
  std::vector<float> out(static_cast<size_t>(count));
  for (auto _ : state) {
    PavikII(series, period, 2.0f, mode, static_cast<int32_t>(count), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  counters(state, count);
}

// The floor: the two running sums' additions and subtractions, in the same
// order and types as PavikII, S stored as a float so that nothing is dropped.
void BM_Floor(benchmark::State& state) {
  const int64_t count = state.range(0);
  const auto n = static_cast<int32_t>(state.range(1));
  const float* series = prices(count).data();
  std::vector<float> out(static_cast<size_t>(count));
  for (auto _ : state) {
    double s = 0.0, q = 0.0;
    for (int32_t j = 0; j <= n - 3; ++j) {
      const double e = series[j];
      s = s + e;
      q = q + e * e;
    }
    for (int32_t i = n - 2; i < static_cast<int32_t>(count); ++i) {
      const double x = series[i];
      s = s + x;
      q = x * x + q;
      out[static_cast<size_t>(i)] = static_cast<float>(s);
      const double y = series[i - n + 2];
      s = s - y;
      q = q - y * y;
    }
    benchmark::DoNotOptimize(q);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  counters(state, count);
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
          d >= 0.0 ? static_cast<float>((std::sqrt(d) - b) / (2.0 * a)) : NO_VALUE;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  counters(state, count);
}

// A textbook Bollinger band over the last `n` entries: running sums, mean and
// population deviation per position, upper and lower band stored.
void BM_Bollinger(benchmark::State& state) {
  const int64_t count = state.range(0);
  const auto n = static_cast<int32_t>(state.range(1));
  const float* series = prices(count).data();
  std::vector<float> upper(static_cast<size_t>(count)), lower(static_cast<size_t>(count));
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
  counters(state, count);
}

void sizes(benchmark::internal::Benchmark* b, bool modes) {
  for (int64_t count : {1000, 100000, 1000000, 10000000})
    for (int64_t period : {20, 200}) {
      if (!modes) {
        b->Args({count, period});
        continue;
      }
      for (int64_t mode : {1, 3, 5, 10}) b->Args({count, period, mode});
    }
}

BENCHMARK(BM_PavikII)->ArgNames({"count", "period", "mode"})->Apply([](auto* b) { sizes(b, true); });
BENCHMARK(BM_Floor)->ArgNames({"count", "period"})->Apply([](auto* b) { sizes(b, false); });
BENCHMARK(BM_Bollinger)->ArgNames({"count", "period"})->Apply([](auto* b) { sizes(b, false); });
BENCHMARK(BM_Naive)->ArgNames({"count", "period"})->Apply([](auto* b) { sizes(b, false); });

}  // namespace

BENCHMARK_MAIN();
