// Many series at once: row by row on BandStream, whole arrays on
// band_touch_modes (series of one length side by side in vector lanes,
// band_touch_lanes), the marker rule for both.
#include "band_engine.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>

#include "PavikII.h"
#include "band_classic_modes.h"
#include "band_lanes.h"
#include "band_modes.h"
#include "band_variants.h"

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

// The rows of each series in row order, series after series: series g's
// are rows[starts[g]] .. rows[starts[g + 1] - 1].
struct RowsBySeries {
  std::unique_ptr<size_t[]> rows;  // every one written: never zeroed first
  std::vector<size_t> starts;
};

RowsBySeries rows_by_series(const int32_t* codes, size_t count,
                            const std::vector<size_t>& sizes) {
  RowsBySeries r;
  r.starts.assign(sizes.size() + 1, 0);
  for (size_t g = 0; g < sizes.size(); ++g)
    r.starts[g + 1] = r.starts[g] + sizes[g];
  std::vector<size_t> next(r.starts.begin(), r.starts.end() - 1);
  // Not value-initialized: every slot is written below. (new[] rather than
  // make_unique_for_overwrite, which not every C++ library has yet.)
  r.rows.reset(new size_t[count]);
  for (size_t i = 0; i < count; ++i)
    r.rows[next[static_cast<size_t>(codes[i])]++] = i;
  return r;
}

constexpr size_t kMostRows = std::numeric_limits<int32_t>::max();

// The series in batches to compute together: kLaneSeries series of one
// length, or one series alone (those left over from each length).
std::vector<std::vector<size_t>> batches_by_length(
    const std::vector<size_t>& sizes) {
  std::vector<size_t> order(sizes.size());
  for (size_t g = 0; g < order.size(); ++g) order[g] = g;
  std::vector<std::vector<size_t>> batches;
  if constexpr (!kBlocked) {
    // No lanes in this build (WebAssembly, kept small): each series alone.
    for (const size_t g : order) batches.push_back({g});
    return batches;
  }
  // By length, then by series: std::sort with the tie broken by position
  // (std::stable_sort asks for a buffer with nothrow new, which the
  // WebAssembly module, built without a C++ runtime, does not have).
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return sizes[a] != sizes[b] ? sizes[a] < sizes[b] : a < b;
  });
  for (size_t i = 0; i < order.size();) {
    size_t end = i;
    while (end < order.size() && sizes[order[end]] == sizes[order[i]]) ++end;
    for (; end - i >= kLaneSeries; i += kLaneSeries)
      batches.emplace_back(
          order.begin() + static_cast<ptrdiff_t>(i),
          order.begin() + static_cast<ptrdiff_t>(i) + kLaneSeries);
    for (; i < end; ++i) batches.push_back({order[i]});
  }
  return batches;
}

// The rows of a call gathered series by series into arrays, computed, and
// scattered back.
struct Gathered {
  const BandSettings& settings;
  const float* values;
  size_t count;  // rows
  const RowsBySeries& by;
  const std::vector<size_t>& sizes;
  float* out;

  // A batch of series of one length, n: their entries gathered into
  // entries (n per series), their values computed into results (n per
  // mode per series) and put back in their rows' places.
  void compute(const std::vector<size_t>& batch, std::vector<float>& entries,
               std::vector<float>& results) const {
    const std::span<const int32_t> modes = settings.modes;
    const size_t n = sizes[batch.front()];
    std::vector<const float*> in;
    std::vector<float*> to;
    for (size_t b = 0; b < batch.size(); ++b) {
      const size_t* rows = by.rows.get() + by.starts[batch[b]];
      float* e = entries.data() + b * n;
      float* r = results.data() + b * n * modes.size();
      for (size_t j = 0; j < n; ++j) e[j] = values[rows[j]];
      for (size_t m = 0; m < modes.size(); ++m) {
        // A mode PavikII leaves alone keeps what the caller had there.
        if (!stores_nothing(modes[m])) continue;
        for (size_t j = 0; j < n; ++j) r[m * n + j] = out[m * count + rows[j]];
      }
      in.push_back(e);
      to.push_back(r);
    }
    if constexpr (kBlocked)
      band_touch_lanes(in, settings.period, settings.deviations, modes,
                       static_cast<int32_t>(n), to);
    else
      band_touch_modes(in.front(), settings.period, settings.deviations, modes,
                       static_cast<int32_t>(n), to.front());
    for (size_t b = 0; b < batch.size(); ++b) {
      const size_t* rows = by.rows.get() + by.starts[batch[b]];
      for (size_t m = 0; m < modes.size(); ++m) {
        const float* from = to[b] + m * n;
        float* dest = out + m * count;
        for (size_t j = 0; j < n; ++j) dest[rows[j]] = from[j];
      }
    }
  }
};

}  // namespace

bool group_every_row(const BandSettings& settings, const float* values,
                     const int32_t* codes, size_t count, uint32_t groups,
                     float* out) {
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
  const size_t longest =
      sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
  if (longest > kMostRows) return false;

  // Series gathered into arrays of their own, computed in one call, and
  // their values put back in their rows' places: series of one length
  // kLaneSeries at a time, side by side in vector lanes, the rest one by
  // one.
  const RowsBySeries by = rows_by_series(codes, count, sizes);
  const Gathered work{settings, values, count, by, sizes, out};
  const auto batches = batches_by_length(sizes);
  size_t most = 0;  // entries of the largest batch
  for (const std::vector<size_t>& batch : batches)
    most = std::max(most, sizes[batch.front()] * batch.size());
  std::vector<float> entries(most);
  std::vector<float> results(most * modes.size());
  for (const std::vector<size_t>& batch : batches)
    work.compute(batch, entries, results);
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
