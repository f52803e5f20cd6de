// What the WebAssembly module exports beside PavikII: several modes over one
// series in one pass, the streaming engine behind handles, many series
// interleaved by group code, through the engine of many series, and the
// decision behind the warning for a period that leaves no level. Plain
// C functions over the module's memory; JavaScript places the arrays with
// pavikii_alloc and frees them with pavikii_free.
//
// Memory comes from the C library's malloc, which grows the module's memory
// itself and imports nothing. Allocation failure traps (there are no
// exceptions here); the JavaScript side turns the trap into an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <vector>

#include "PavikII.h"
#include "band_engine.h"
#include "band_modes.h"
#include "band_period.h"
#include "band_stream.h"

#define PAVIKII_WASM_EXPORT(name) \
  extern "C" __attribute__((export_name(#name), visibility("default")))

// The C++ allocation the stream's window uses, over malloc: a failure traps.
void* operator new(size_t bytes) {
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) __builtin_trap();
  return p;
}
void* operator new[](size_t bytes) { return operator new(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
// libc++'s out-of-line deallocation names the over-aligned form too; no
// block here is over-aligned, so it only ever frees what malloc gave.
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }

namespace {

// A stream with its modes and the values of its latest entry.
struct Stream {
  pavikii::BandStream engine;
  std::vector<int32_t> modes;
  std::vector<float> values;

  Stream(int32_t period, float deviations, const int32_t* m, int32_t n)
      : engine(period, deviations),
        modes(m, m + n),
        values(static_cast<size_t>(n), PAVIKII_NO_VALUE) {}
};

std::span<const int32_t> mode_span(const int32_t* modes, int32_t n) {
  return {modes, static_cast<size_t>(n < 0 ? 0 : n)};
}

}  // namespace

PAVIKII_WASM_EXPORT(pavikii_alloc) void* pavikii_alloc(size_t bytes) {
  return std::malloc(bytes);
}

PAVIKII_WASM_EXPORT(pavikii_free) void pavikii_free(void* p) { std::free(p); }

// For each of the n modes, out + m * count receives what PavikII stores in
// that mode (column-major), or for 101 to 104 the classic bands, which only
// the engine gives (band_classic.h); so do the streams and grouped series
// below.
PAVIKII_WASM_EXPORT(pavikii_modes)
void pavikii_modes(const float* series, int32_t period, float deviations,
                   const int32_t* modes, int32_t n, int32_t count, float* out) {
  pavikii::band_touch_modes(series, period, deviations, mode_span(modes, n),
                            count, out);
}

// 1 when one of the n modes gives touch levels and this period and
// deviations leave no position one (band_period.h), else 0: the package
// warns then, as pavik and Python do.
PAVIKII_WASM_EXPORT(pavikii_no_level_possible)
int32_t pavikii_no_level_possible(int32_t period, float deviations,
                                  const int32_t* modes, int32_t n) {
  return pavikii::no_level_possible(period, deviations, mode_span(modes, n))
             ? 1
             : 0;
}

// The smallest period whose positions can have touch values with these
// deviations, for the warning; 0 when no int32 period can.
PAVIKII_WASM_EXPORT(pavikii_smallest_period_with_levels)
int32_t pavikii_smallest_period_with_levels(float deviations) {
  return pavikii::smallest_period_with_levels(deviations).value_or(0);
}

// A stream of the n modes; null when there is no memory for it (or a trap,
// when the memory runs out while its vectors are made).
PAVIKII_WASM_EXPORT(pavikii_stream_create)
Stream* pavikii_stream_create(int32_t period, float deviations,
                              const int32_t* modes, int32_t n) {
  if (n < 0) return nullptr;
  void* place = std::malloc(sizeof(Stream));
  if (place == nullptr) return nullptr;
  return new (place) Stream(period, deviations, modes, n);
}

PAVIKII_WASM_EXPORT(pavikii_stream_free) void pavikii_stream_free(Stream* s) {
  if (s == nullptr) return;
  s->~Stream();
  std::free(s);
}

// The next entry; returns where its values lie, one per mode. A mode of 12
// or more leaves its value there as it was.
PAVIKII_WASM_EXPORT(pavikii_stream_push)
float* pavikii_stream_push(Stream* s, float entry) {
  s->engine.push(entry, s->modes, s->values.data());
  return s->values.data();
}

// count entries in order, as push one by one; out + m * count receives mode
// m's values (column-major).
PAVIKII_WASM_EXPORT(pavikii_stream_extend)
void pavikii_stream_extend(Stream* s, const float* entries, int32_t count,
                           float* out) {
  const auto stride = static_cast<ptrdiff_t>(count);
  for (int32_t i = 0; i < count; ++i) {
    s->engine.push(entries[i], s->modes, s->values.data());
    for (size_t m = 0; m < s->modes.size(); ++m)
      out[static_cast<ptrdiff_t>(m) * stride + i] = s->values[m];
  }
}

PAVIKII_WASM_EXPORT(pavikii_stream_reset) void pavikii_stream_reset(Stream* s) {
  s->engine.reset();
}

// Entries taken; a double, exact to 2^53, so that JavaScript gets a number.
PAVIKII_WASM_EXPORT(pavikii_stream_size)
double pavikii_stream_size(const Stream* s) {
  return static_cast<double>(s->engine.size());
}

// Rows of many series interleaved: row i belongs to group codes[i] (0 to
// groups - 1), and each group's rows, in row order, form its series: the
// engine of many series (band_engine.h), with the module's markers kept.
// With last_only 0, out + m * count receives mode m's value at every row (a
// mode of 12 or more leaves it as it was, as PavikII does); else
// out + m * groups receives it at each group's last row (the marker for a
// mode of 12 or more, which stores nothing), and a group without rows is
// left as it was. Returns 0, or 1 + the first row whose code is out of
// range (nothing is computed).
PAVIKII_WASM_EXPORT(pavikii_grouped)
int32_t pavikii_grouped(const float* series, const int32_t* codes,
                        int32_t count, int32_t groups, int32_t period,
                        float deviations, const int32_t* modes, int32_t n,
                        int32_t last_only, float* out) {
  for (int32_t i = 0; i < count; ++i)
    if (codes[i] < 0 || codes[i] >= groups) return i + 1;
  if (count <= 0) return 0;
  const pavikii::BandSettings settings{period, deviations, mode_span(modes, n),
                                       true};
  const auto rows = static_cast<size_t>(count);
  const auto series_count = static_cast<uint32_t>(groups);
  if (last_only == 0) {
    pavikii::group_every_row(settings, series, codes, rows, series_count, out);
    return 0;
  }
  // The engine writes one run of modes per group; the caller takes one run
  // of groups per mode.
  const size_t width = settings.modes.size();
  std::vector<int64_t> last(series_count);
  std::vector<float> values(series_count * width);
  pavikii::group_last_row(settings, series, codes, rows, series_count,
                          last.data(), values.data());
  for (size_t g = 0; g < series_count; ++g)
    if (last[g] >= 0)
      for (size_t m = 0; m < width; ++m)
        out[m * series_count + g] = values[g * width + m];
  return 0;
}
