// Many series at once: row by row on BandStream, whole arrays on
// band_touch_modes (each series gathered into a run of its own), the marker
// rule for both.
#include "band_engine.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

#include "PavikII.h"
#include "band_classic_modes.h"
#include "band_modes.h"

namespace pavikii {

void finish_values(float* values, size_t count, bool raw) {
  if (raw) return;
  // Markers are few (the warm-up, positions without a touch value): a block
  // is only read, in a loop that vectorizes, unless it holds one.
  constexpr size_t kBlock = 64;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto is_marker = [](float x) {
    return std::bit_cast<uint32_t>(x) == PAVIKII_NO_VALUE_BITS;
  };
  for (size_t i = 0; i < count; i += kBlock) {
    const size_t end = std::min(count, i + kBlock);
    uint32_t found = 0;
    for (size_t j = i; j < end; ++j) found |= is_marker(values[j]);
    if (found)
      for (size_t j = i; j < end; ++j)
        if (is_marker(values[j])) values[j] = nan;
  }
}

SeriesGroup::SeriesGroup(const BandSettings& settings)
    : period_(settings.period),
      deviations_(settings.deviations),
      modes_(settings.modes.begin(), settings.modes.end()),
      raw_(settings.raw),
      classic_(std::any_of(modes_.begin(), modes_.end(), is_classic)) {}

SeriesGroup::Series& SeriesGroup::series(uint32_t code) {
  if (code >= series_.size()) {
    // Doubling, so that codes added one by one cost amortized constant time.
    if (code >= series_.capacity())
      series_.reserve(std::max<size_t>(size_t{code} + 1, 2 * series_.size()));
    while (series_.size() <= code)
      series_.emplace_back(period_, deviations_, classic_);
  }
  return series_[code];
}

void SeriesGroup::push(uint32_t code, float entry, float* out) {
  series(code).stream.push(entry, modes_, out);
  finish_values(out, modes_.size(), raw_);
}

void SeriesGroup::hold(uint32_t code, float entry) {
  Series& s = series(code);
  // Only the held entry is evaluated; the one before it just moves the
  // window on.
  if (s.holding) s.stream.push(s.held, {}, nullptr);
  s.held = entry;
  s.holding = true;
}

bool SeriesGroup::take_held(uint32_t code, float* out) {
  if (code >= series_.size() || !series_[code].holding) {
    std::fill(out, out + modes_.size(), PAVIKII_NO_VALUE);
    finish_values(out, modes_.size(), raw_);
    return false;
  }
  Series& s = series_[code];
  // A mode that stores nothing (12 or more) gives the marker here: there is
  // no row of the caller's to leave as it was.
  std::fill(out, out + modes_.size(), PAVIKII_NO_VALUE);
  s.stream.push(s.held, modes_, out);
  s.holding = false;
  finish_values(out, modes_.size(), raw_);
  return true;
}

namespace {

// The series of row i.
uint32_t code_of(const int32_t* codes, size_t i) {
  return codes == nullptr ? 0u : static_cast<uint32_t>(codes[i]);
}

// Rows per series; false for a code outside 0 .. groups - 1.
bool count_rows(const int32_t* codes, size_t count, uint32_t groups,
                std::vector<size_t>& sizes) {
  sizes.assign(groups, 0);
  if (codes == nullptr) {
    if (count > 0 && groups == 0) return false;
    if (groups > 0) sizes[0] = count;
    return true;
  }
  for (size_t i = 0; i < count; ++i) {
    const int32_t c = codes[i];
    if (c < 0 || static_cast<uint32_t>(c) >= groups) return false;
    ++sizes[static_cast<size_t>(c)];
  }
  return true;
}

constexpr size_t kMostRows = std::numeric_limits<int32_t>::max();

struct FreeBuffer {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Buffer = std::unique_ptr<T[], FreeBuffer>;

// An uninitialized buffer of n T's. A
// large one is asked for in huge pages where the system gives them on
// request: the sort below writes to as many places at once as there are
// series, and with 4 KiB pages nearly every write would miss the TLB.
template <typename T>
Buffer<T> buffer(size_t n) {
  const size_t bytes = std::max<size_t>(n * sizeof(T), 1);
  void* p = nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr size_t kHuge = size_t{2} << 20;
  if (bytes >= kHuge) {
    p = std::aligned_alloc(kHuge, (bytes + kHuge - 1) / kHuge * kHuge);
    if (p) madvise(p, bytes, MADV_HUGEPAGE);  // a hint: may be refused
  }
#endif
  if (!p) p = std::malloc(bytes);
  if (!p) {
#if defined(__cpp_exceptions)
    throw std::bad_alloc();
#else
    __builtin_trap();  // as the module's operator new does without them
#endif
  }
  return Buffer<T>(static_cast<T*>(p));
}

// Runs job(0) .. job(jobs - 1) on the caller's threads, or here in turn.
template <typename Job>
void run_parts(const Parallel& parallel, size_t jobs, const Job& job) {
  if (parallel.run && jobs > 1) {
    parallel.run(jobs, job);
    return;
  }
  for (size_t t = 0; t < jobs; ++t) job(t);
}

// The entries sorted by series, each series' in row order: series g's are
// entries[starts[g]] .. entries[starts[g + 1] - 1], and row i's entry went
// to place[i]. One pass over the rows, writing to as many places at once
// as there are series (a counting sort): far fewer cache misses than
// gathering each series' rows from all over the table.
template <typename Index>
struct Sorted {
  Buffer<float> entries;
  Buffer<Index> place;
  std::vector<size_t> starts;
};

template <typename Index>
void sort_entries(const float* values, const int32_t* codes, size_t count,
                  const std::vector<size_t>& sizes, Sorted<Index>& s) {
  s.starts.assign(sizes.size() + 1, 0);
  for (size_t g = 0; g < sizes.size(); ++g)
    s.starts[g + 1] = s.starts[g] + sizes[g];
  s.entries = buffer<float>(count);
  s.place = buffer<Index>(count);
  std::vector<size_t> next(s.starts.begin(), s.starts.end() - 1);
  for (size_t i = 0; i < count; ++i) {
    const size_t p = next[code_of(codes, i)]++;
    s.entries[p] = values[i];
    s.place[i] = static_cast<Index>(p);
  }
}

// Splits the series into at most `parts` runs of about equal rows: run t
// is series bounds[t] .. bounds[t + 1] - 1.
std::vector<size_t> split_series(const std::vector<size_t>& starts,
                                 size_t count, size_t parts) {
  const size_t groups = starts.size() - 1;
  std::vector<size_t> bounds{0};
  for (size_t t = 1; t < parts; ++t) {
    const size_t target = count / parts * t;
    const auto at =
        std::lower_bound(starts.begin() + static_cast<ptrdiff_t>(bounds.back()),
                         starts.end() - 1, target);
    const auto g = static_cast<size_t>(at - starts.begin());
    if (g > bounds.back() && g < groups) bounds.push_back(g);
  }
  bounds.push_back(groups);
  return bounds;
}

template <typename Index>
void every_row_sorted(const BandSettings& settings, const float* values,
                      const int32_t* codes, size_t count,
                      const std::vector<size_t>& sizes, float* out,
                      const Parallel& parallel) {
  const std::span<const int32_t> modes = settings.modes;
  Sorted<Index> s;
  sort_entries(values, codes, count, sizes, s);
  Buffer<float> sorted = buffer<float>(count * modes.size());
  // A mode PavikII leaves alone keeps what the caller had there.
  for (size_t m = 0; m < modes.size(); ++m)
    if (stores_nothing(modes[m]))
      for (size_t i = 0; i < count; ++i)
        sorted[m * count + s.place[i]] = out[m * count + i];
  // Each series is one call on its own run of entries, every mode in one
  // pass; series are shared among the parts, rows too when put back.
  const size_t parts = std::max<size_t>(parallel.parts, 1);
  const std::vector<size_t> bounds = split_series(s.starts, count, parts);
  const auto compute = [&](size_t t) {
    std::vector<float> results;
    for (size_t g = bounds[t]; g < bounds[t + 1]; ++g) {
      const size_t n = sizes[g], at = s.starts[g];
      results.resize(n * modes.size());
      for (size_t m = 0; m < modes.size(); ++m)
        std::copy_n(sorted.get() + m * count + at, n, results.data() + m * n);
      band_touch_modes(s.entries.get() + at, settings.period,
                       settings.deviations, modes, static_cast<int32_t>(n),
                       results.data());
      for (size_t m = 0; m < modes.size(); ++m)
        std::copy_n(results.data() + m * n, n, sorted.get() + m * count + at);
    }
  };
  const auto put_back = [&](size_t t) {
    const size_t first = count * t / parts, last = count * (t + 1) / parts;
    for (size_t m = 0; m < modes.size(); ++m) {
      const float* from = sorted.get() + m * count;
      float* to = out + m * count;
      for (size_t i = first; i < last; ++i) to[i] = from[s.place[i]];
    }
  };
  run_parts(parallel, bounds.size() - 1, compute);
  run_parts(parallel, parts, put_back);
}

}  // namespace

bool group_every_row(const BandSettings& settings, const float* values,
                     const int32_t* codes, size_t count, uint32_t groups,
                     float* out, const Parallel& parallel) {
  const std::span<const int32_t> modes = settings.modes;
  if (codes == nullptr) {
    // One series: the arrays are already its own.
    if (count > kMostRows || (count > 0 && groups == 0)) return false;
    band_touch_modes(values, settings.period, settings.deviations, modes,
                     static_cast<int32_t>(count), out);
    finish_values(out, modes.size() * count, settings.raw);
    return true;
  }
  std::vector<size_t> sizes;
  if (!count_rows(codes, count, groups, sizes)) return false;
  for (const size_t n : sizes)
    if (n > kMostRows) return false;
  if (count <= std::numeric_limits<uint32_t>::max())
    every_row_sorted<uint32_t>(settings, values, codes, count, sizes, out,
                               parallel);
  else
    every_row_sorted<size_t>(settings, values, codes, count, sizes, out,
                             parallel);
  finish_values(out, modes.size() * count, settings.raw);
  return true;
}

bool group_last_row(const BandSettings& settings, const float* values,
                    const int32_t* codes, size_t count, uint32_t groups,
                    int64_t* last, float* out) {
  std::vector<size_t> sizes;
  if (!count_rows(codes, count, groups, sizes)) return false;
  // As the rows come: only each series' latest entry waits to be
  // evaluated, as pavik --last does.
  SeriesGroup group(settings);
  std::fill(last, last + groups, int64_t{-1});
  for (size_t i = 0; i < count; ++i) {
    const uint32_t code = code_of(codes, i);
    group.hold(code, values[i]);
    last[code] = static_cast<int64_t>(i);
  }
  const size_t width = settings.modes.size();
  for (uint32_t g = 0; g < groups; ++g) group.take_held(g, out + g * width);
  return true;
}

}  // namespace pavikii
