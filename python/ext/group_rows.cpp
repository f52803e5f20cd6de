#include "group_rows.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "band_lanes.h"

namespace pavik_ext {
namespace {

constexpr size_t kMostRows = std::numeric_limits<int32_t>::max();

struct FreeBuffer {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Buffer = std::unique_ptr<T[], FreeBuffer>;

// An uninitialized buffer of n T's. A large one is asked for in huge pages
// where the system gives them on request: the sort below writes to as many
// places at once as there are series, and with 4 KiB pages nearly every
// write would miss the TLB.
template <typename T>
Buffer<T> buffer(size_t n) {
  constexpr size_t kHuge = size_t{2} << 20;
  const size_t bytes = std::max<size_t>(n * sizeof(T), 1);
  void* p = nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kHuge) {
    p = std::aligned_alloc(kHuge, (bytes + kHuge - 1) / kHuge * kHuge);
    if (p) madvise(p, bytes, MADV_HUGEPAGE);  // a hint: may be refused
  }
#endif
  if (!p) p = std::malloc(bytes);
  if (!p) throw std::bad_alloc();
  return Buffer<T>(static_cast<T*>(p));
}

// The entries sorted by series, each series' in row order: series g's are
// entries[starts[g]] .. entries[starts[g + 1] - 1], and row i's entry went
// to place[i]. One pass over the rows, writing to as many places at once
// as there are series (a counting sort): far fewer cache misses than
// gathering each series' rows from all over the frame.
struct SortedEntries {
  Buffer<float> entries;
  Buffer<uint32_t> place;
  std::vector<size_t> starts;
};

// False for a code outside 0..groups-1.
bool sort_entries(const float* values, const int32_t* codes, size_t count,
                  uint32_t groups, SortedEntries& s) {
  s.starts.assign(static_cast<size_t>(groups) + 1, 0);
  for (size_t i = 0; i < count; ++i) {
    const int32_t c = codes[i];
    if (c < 0 || static_cast<uint32_t>(c) >= groups) return false;
    ++s.starts[static_cast<size_t>(c) + 1];
  }
  for (size_t g = 0; g < groups; ++g) s.starts[g + 1] += s.starts[g];
  std::vector<size_t> next(s.starts.begin(), s.starts.end() - 1);
  // Every slot is written below: not value-initialized.
  s.entries = buffer<float>(count);
  s.place = buffer<uint32_t>(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t p = next[static_cast<size_t>(codes[i])]++;
    s.entries[p] = values[i];
    s.place[i] = static_cast<uint32_t>(p);
  }
  return true;
}

// Series first .. last - 1 in batches to compute together: kLaneSeries of
// one length, side by side in vector lanes, or one alone (those left over
// from each length).
std::vector<std::vector<size_t>> batches_by_length(
    const std::vector<size_t>& starts, size_t first, size_t last) {
  const auto size = [&](size_t g) { return starts[g + 1] - starts[g]; };
  std::vector<size_t> order;
  for (size_t g = first; g < last; ++g) order.push_back(g);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return size(a) < size(b); });
  std::vector<std::vector<size_t>> batches;
  constexpr size_t lanes = pavikii::kLaneSeries;
  for (size_t i = 0; i < order.size();) {
    size_t end = i;
    while (end < order.size() && size(order[end]) == size(order[i])) ++end;
    for (; end - i >= lanes; i += lanes)
      batches.emplace_back(order.begin() + static_cast<ptrdiff_t>(i),
                           order.begin() + static_cast<ptrdiff_t>(i + lanes));
    for (; i < end; ++i) batches.push_back({order[i]});
  }
  return batches;
}

// Series first .. last - 1, computed batch by batch on their own runs of
// entries and finished (markers to NaN unless raw): mode m's values of
// series g at sorted[m * count + starts[g] ...].
void compute_series(const pavikii::BandSettings& settings,
                    const SortedEntries& s, size_t count, size_t first,
                    size_t last, float* sorted) {
  const std::span<const int32_t> modes = settings.modes;
  const auto batches = batches_by_length(s.starts, first, last);
  size_t most = 0;  // entries of the largest batch
  for (const std::vector<size_t>& batch : batches)
    most =
        std::max(most, (s.starts[batch.front() + 1] - s.starts[batch.front()]) *
                           batch.size());
  std::vector<float> results(most * modes.size());
  std::vector<const float*> in;
  std::vector<float*> to;
  for (const std::vector<size_t>& batch : batches) {
    const size_t n = s.starts[batch.front() + 1] - s.starts[batch.front()];
    in.clear();
    to.clear();
    for (size_t b = 0; b < batch.size(); ++b) {
      in.push_back(s.entries.get() + s.starts[batch[b]]);
      to.push_back(results.data() + b * n * modes.size());
    }
    pavikii::band_touch_lanes(in, settings.period, settings.deviations, modes,
                              static_cast<int32_t>(n), to);
    pavikii::finish_values(results.data(), batch.size() * n * modes.size(),
                           settings.raw);
    for (size_t b = 0; b < batch.size(); ++b)
      for (size_t m = 0; m < modes.size(); ++m)
        std::copy_n(to[b] + m * n, n, sorted + m * count + s.starts[batch[b]]);
  }
}

// Rows first .. last - 1 of every mode take their values back from the
// places their entries were sorted to.
void unsort_rows(const SortedEntries& s, size_t count, size_t modes,
                 const float* sorted, size_t first, size_t last, float* out) {
  for (size_t m = 0; m < modes; ++m) {
    const float* from = sorted + m * count;
    float* to = out + m * count;
    for (size_t i = first; i < last; ++i) to[i] = from[s.place[i]];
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

// Runs job(t) for t in 0 .. jobs - 1, on up to `jobs` threads (fewer if the
// system has no more to give); the first exception is rethrown here.
template <typename Job>
void run_jobs(size_t jobs, const Job& job) {
  std::vector<std::exception_ptr> failed(jobs);
  auto run = [&](size_t t) {
    try {
      job(t);
    } catch (...) {  // such as bad_alloc: rethrown on the calling thread
      failed[t] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  size_t started = 1;
  try {
    for (; started < jobs; ++started) workers.emplace_back(run, started);
  } catch (const std::system_error&) {  // no more threads: the rest here
  }
  for (size_t t = started; t < jobs; ++t) run(t);
  if (jobs > 0) run(0);
  for (std::thread& w : workers) w.join();
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace

bool group_every_row_threaded(const pavikii::BandSettings& settings,
                              const float* values, const int32_t* codes,
                              size_t count, uint32_t groups, float* out,
                              unsigned threads) {
  const std::span<const int32_t> modes = settings.modes;
  // Modes of 12 or more keep the caller's values: the engine's own way.
  const bool keeps_values = std::any_of(modes.begin(), modes.end(),
                                        [](int32_t m) { return m >= 12; });
  if (codes == nullptr || groups < 2 || keeps_values ||
      count > std::numeric_limits<uint32_t>::max())
    return pavikii::group_every_row(settings, values, codes, count, groups,
                                    out);
  SortedEntries s;
  if (!sort_entries(values, codes, count, groups, s)) return false;
  for (size_t g = 0; g < groups; ++g)
    if (s.starts[g + 1] - s.starts[g] > kMostRows) return false;

  Buffer<float> sorted = buffer<float>(count * modes.size());
  const std::vector<size_t> bounds =
      split_series(s.starts, count, std::max(1u, threads));
  run_jobs(bounds.size() - 1, [&](size_t t) {
    compute_series(settings, s, count, bounds[t], bounds[t + 1], sorted.get());
  });
  const size_t parts = std::max(1u, threads);
  run_jobs(parts, [&](size_t t) {
    unsort_rows(s, count, modes.size(), sorted.get(), count * t / parts,
                count * (t + 1) / parts, out);
  });
  return true;
}

}  // namespace pavik_ext
