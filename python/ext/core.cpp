// pavik._core: the module's computation for Python. The Python layer
// (pavik/__init__.py and friends) checks and converts the arguments; this
// layer takes float32 C-contiguous arrays as they are, never copies them,
// and runs the computation with the GIL released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "PavikII.h"
#include "band_classic_modes.h"
#include "band_engine.h"
#include "band_modes.h"
#include "band_period.h"
#include "band_stream.h"
#include "huge_pages.h"
#include "keys.h"

namespace py = pybind11;

namespace {

using FloatArray = py::array_t<float, py::array::c_style>;
using IndexArray = py::array_t<int64_t, py::array::c_style>;

constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();

// One PavikII call takes an int32 count.
int32_t checked_count(int64_t n, const char* what) {
  if (n > kMaxCount)
    throw py::value_error(std::string(what) + " has " + std::to_string(n) +
                          " entries; one series holds at most " +
                          std::to_string(kMaxCount));
  return static_cast<int32_t>(n);
}

// Whether p may be read or written as a T: numpy arrays over a byte buffer
// at an odd offset are not, and the vectorized loops may assume it.
template <typename T>
bool aligned(const void* p) {
  return reinterpret_cast<uintptr_t>(p) % alignof(T) == 0;
}

const float* read_ptr(const FloatArray& a, const char* what) {
  if (a.ndim() != 1)
    throw py::value_error(std::string(what) + " must be 1-D, got " +
                          std::to_string(a.ndim()) + "-D");
  if (!aligned<float>(a.data()))
    throw py::value_error(std::string(what) +
                          " must be aligned to its 4-byte floats");
  return a.data();
}

// The caller's output array: written in place, so it must be exactly a
// writeable float32 C-contiguous 1-D array of n entries that does not
// overlap the input (PavikII requires distinct arrays).
float* out_ptr(const py::object& out, const FloatArray& series) {
  if (!FloatArray::check_(out))
    throw py::type_error(
        "out must be a C-contiguous numpy array of float32, got " +
        std::string(py::str(py::type::of(out).attr("__name__"))) +
        (py::isinstance<py::array>(out)
             ? " of " + std::string(py::str(out.attr("dtype")))
             : std::string()));
  auto a = py::reinterpret_borrow<py::array>(out);
  if (a.ndim() != 1 || a.shape(0) != series.shape(0))
    throw py::value_error("out must be 1-D with " +
                          std::to_string(series.shape(0)) + " entries");
  if (!a.writeable()) throw py::value_error("out is read-only");
  if (!aligned<float>(a.data()))
    throw py::value_error("out must be aligned to its 4-byte floats");
  // Byte ranges [s, s + size) and [o, o + size) must not meet.
  const auto o = reinterpret_cast<uintptr_t>(a.data());
  const auto s = reinterpret_cast<uintptr_t>(series.data());
  const auto size = static_cast<uintptr_t>(series.shape(0)) * sizeof(float);
  if (size > 0 && o < s + size && s < o + size)
    throw py::value_error("out must not share memory with series");
  return static_cast<float*>(a.mutable_data());
}

// The module's marker becomes NaN, pandas' missing value: the engine's rule.
void markers_to_nan(float* v, size_t n) { pavikii::finish_values(v, n, false); }

// PavikII exactly as the C library takes it: for replaying recorded calls
// (any period, any mode, the result code).
int32_t call_pavikii(const FloatArray& series, int32_t period, float deviations,
                     int32_t mode, const py::object& out) {
  const float* s = read_ptr(series, "series");
  float* o = out_ptr(out, series);
  const int32_t n = checked_count(series.shape(0), "series");
  py::gil_scoped_release unlocked;
  return PavikII(s, period, deviations, mode, n, o);
}

py::array band_touch(const FloatArray& series, int32_t period, float deviations,
                     int32_t mode, bool raw, const py::object& out) {
  const float* s = read_ptr(series, "series");
  const int32_t n = checked_count(series.shape(0), "series");
  py::array result;
  float* o;
  if (out.is_none()) {
    result = FloatArray(series.shape(0));
    o = static_cast<float*>(result.mutable_data());
  } else {
    o = out_ptr(out, series);
    result = py::reinterpret_borrow<py::array>(out);
  }
  {
    py::gil_scoped_release unlocked;
    // The classic bands are the engine's: PavikII stores nothing for them.
    if (pavikii::is_classic(mode))
      pavikii::band_touch_modes(s, period, deviations,
                                std::span<const int32_t>(&mode, 1), n, o);
    else
      PavikII(s, period, deviations, mode, n, o);
    if (!raw) markers_to_nan(o, static_cast<size_t>(n));
  }
  return result;
}

using CodeArray = py::array_t<int32_t, py::array::c_style>;

// Threads for every row's values of many series: a few, and one for a small
// frame, where starting threads costs more than it saves.
unsigned threads_for(int64_t rows) {
  constexpr int64_t kRowsPerThread = 1 << 18;
  constexpr unsigned kMostThreads = 4;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto wanted = static_cast<unsigned>(
      std::min<int64_t>(kMostThreads, 1 + rows / kRowsPerThread));
  return std::min(cores, wanted);
}

// Runs job(0) .. job(jobs - 1) on up to `jobs` threads (fewer if the system
// has no more to give); the first exception is rethrown here.
void run_jobs(size_t jobs, const std::function<void(size_t)>& job) {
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

// The engine's work on a frame of `rows` shared among threads_for(rows).
pavikii::Parallel on_threads(int64_t rows) {
  return {threads_for(rows), run_jobs};
}

// Why the engine refused the arrays: a code outside 0..groups-1, or else a
// series longer than one PavikII call takes.
[[noreturn]] void refused(const int32_t* codes, int64_t n, int64_t groups) {
  if (codes == nullptr) {
    if (n > 0 && groups < 1)
      throw py::value_error("one series needs groups of 1, got " +
                            std::to_string(groups));
    checked_count(n, "values");
    throw py::value_error("the engine refused the values");
  }
  std::vector<int64_t> sizes(static_cast<size_t>(std::max<int64_t>(groups, 0)));
  for (int64_t i = 0; i < n; ++i) {
    if (codes[i] < 0 || codes[i] >= groups)
      throw py::value_error("group code " + std::to_string(codes[i]) +
                            " at row " + std::to_string(i) + " is outside 0.." +
                            std::to_string(groups - 1));
    ++sizes[static_cast<size_t>(codes[i])];
  }
  for (int64_t k = 0; k < groups; ++k)
    checked_count(sizes[static_cast<size_t>(k)],
                  ("group " + std::to_string(k)).c_str());
  throw py::value_error("the engine refused the groups");
}

// Each group of rows (codes in 0..groups-1; None: one series) is its own
// series, in row order, every mode in one pass over it. Every row:
// (results[mode, row], None). Last row only: (values[group, mode], the last
// row of each group, -1 for a group without rows).
py::tuple band_touch_groups(const FloatArray& values, const py::object& codes,
                            int64_t groups, int32_t period, float deviations,
                            const std::vector<int32_t>& modes, bool raw,
                            bool last_only) {
  const float* v = read_ptr(values, "values");
  const int64_t n = values.shape(0);
  const int32_t* c = nullptr;
  CodeArray code_array;
  if (!codes.is_none()) {
    if (!CodeArray::check_(codes))
      throw py::type_error("codes must be a C-contiguous int32 array");
    code_array = py::reinterpret_borrow<CodeArray>(codes);
    if (code_array.ndim() != 1 || code_array.shape(0) != n ||
        !aligned<int32_t>(code_array.data()))
      throw py::value_error("codes must be 1-D, aligned, one code per value");
    c = code_array.data();
  }
  if (groups < 0 || groups > std::numeric_limits<int32_t>::max())
    throw py::value_error("groups must be in 0..2147483647, got " +
                          std::to_string(groups));
  const auto g = static_cast<uint32_t>(groups);
  const pavikii::BandSettings settings{period, deviations, modes, raw};
  const auto width = static_cast<py::ssize_t>(modes.size());
  bool done;
  if (last_only) {
    FloatArray out({static_cast<py::ssize_t>(groups), width});
    IndexArray last(static_cast<py::ssize_t>(groups));
    {
      py::gil_scoped_release unlocked;
      done = pavikii::group_last_row(settings, v, c, static_cast<size_t>(n), g,
                                     last.mutable_data(), out.mutable_data());
    }
    if (!done) refused(c, n, groups);
    return py::make_tuple(std::move(out), std::move(last));
  }
  FloatArray out({width, static_cast<py::ssize_t>(n)});
  {
    py::gil_scoped_release unlocked;
    done = pavikii::group_every_row(settings, v, c, static_cast<size_t>(n), g,
                                    out.mutable_data(), on_threads(n));
  }
  if (!done) refused(c, n, groups);
  return py::make_tuple(std::move(out), py::none());
}

// The streaming engine with a fixed list of modes. A lock keeps one push or
// extend at a time per stream: extend runs with the GIL released.
class Stream {
 public:
  Stream(int32_t period, float deviations, std::vector<int32_t> modes, bool raw)
      : engine_(period, deviations), modes_(std::move(modes)), raw_(raw) {}

  py::tuple push(float x) {
    std::vector<float> values(modes_.size());
    {
      auto hold = lock();
      engine_.push(x, modes_, values.data());
    }
    if (!raw_) markers_to_nan(values.data(), values.size());
    py::tuple t(values.size());
    for (size_t m = 0; m < values.size(); ++m)
      t[m] = py::float_(static_cast<double>(values[m]));
    return t;
  }

  py::array extend(const FloatArray& entries) {
    const float* e = read_ptr(entries, "entries");
    const auto n = entries.shape(0);
    const auto width = static_cast<py::ssize_t>(modes_.size());
    FloatArray out({n, width});
    float* o = out.mutable_data();
    {
      py::gil_scoped_release unlocked;
      std::lock_guard hold(mutex_);
      for (py::ssize_t i = 0; i < n; ++i)
        engine_.push(e[i], modes_, o + i * width);
      if (!raw_) markers_to_nan(o, static_cast<size_t>(n * width));
    }
    return out;
  }

  void reset() {
    auto hold = lock();
    engine_.reset();
  }

  // An independent stream in the same state: the engine is plain data.
  std::unique_ptr<Stream> copy() {
    auto hold = lock();
    return std::unique_ptr<Stream>(new Stream(engine_, modes_, raw_));
  }

  // (S, Q, NaNs, +infinities, -infinities, entries taken, ring, the same
  // five of the classic band's window, and both windows' peaks of Q since
  // their last fresh sums): what a stream of the same period and deviations
  // needs to go on bit for bit.
  py::tuple state() {
    pavikii::BandStream::State st;
    {
      auto hold = lock();
      st = engine_.state();
    }
    FloatArray ring(static_cast<py::ssize_t>(st.ring.size()));
    std::copy(st.ring.begin(), st.ring.end(), ring.mutable_data());
    return py::make_tuple(st.s, st.q, st.nans, st.up, st.down, st.taken,
                          std::move(ring),
                          py::make_tuple(st.band_s, st.band_q, st.band_nans,
                                         st.band_up, st.band_down),
                          py::make_tuple(st.peak, st.band_peak));
  }

  void restore(
      double s, double q, int32_t nans, int32_t up, int32_t down, int64_t taken,
      const FloatArray& ring,
      const std::tuple<double, double, int32_t, int32_t, int32_t>& band,
      const std::tuple<double, double>& peaks) {
    const float* r = read_ptr(ring, "ring");
    pavikii::BandStream::State st{s,
                                  q,
                                  nans,
                                  up,
                                  down,
                                  taken,
                                  std::vector<float>(r, r + ring.shape(0)),
                                  std::get<0>(band),
                                  std::get<1>(band),
                                  std::get<2>(band),
                                  std::get<3>(band),
                                  std::get<4>(band),
                                  std::get<0>(peaks),
                                  std::get<1>(peaks)};
    auto hold = lock();
    if (!engine_.restore(st))
      throw py::value_error("not a state of a stream of this period (ring of " +
                            std::to_string(ring.shape(0)) + " entries after " +
                            std::to_string(taken) + " taken)");
  }

  int64_t size() {
    auto hold = lock();
    return engine_.size();
  }

 private:
  Stream(const pavikii::BandStream& engine, std::vector<int32_t> modes,
         bool raw)
      : engine_(engine), modes_(std::move(modes)), raw_(raw) {}

  // Waits for a running extend without holding the GIL, which it may need
  // to finish.
  std::unique_lock<std::mutex> lock() {
    std::unique_lock<std::mutex> hold(mutex_, std::try_to_lock);
    if (!hold.owns_lock()) {
      py::gil_scoped_release unlocked;
      hold.lock();
    }
    return hold;
  }

  pavikii::BandStream engine_;
  std::vector<int32_t> modes_;
  bool raw_;
  std::mutex mutex_;
};

// The public header's constants are the table's numbers.
#define PAVIKII_MODE(number, constant, name, meaning) \
  static_assert(constant == number, name);
#include "modes.def"

// (number, name, meaning) of every mode, then of the classic bands, in the
// table's order.
py::tuple mode_table() {
  std::vector<py::tuple> rows;
#define PAVIKII_MODE(number, constant, name, meaning) \
  rows.push_back(py::make_tuple(number, name, meaning));
#define PAVIKII_BAND(number, name, meaning) \
  rows.push_back(py::make_tuple(number, name, meaning));
#include "modes.def"
  py::tuple table(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) table[i] = rows[i];
  return table;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() =
      "The PavikII computation, compiled from the project's sources with its "
      "exactness options. Internal: use the functions of the pavik package.";
  m.attr("__version__") = PAVIK_VERSION;
  m.attr("NO_VALUE_BITS") = PAVIKII_NO_VALUE_BITS;
  m.attr("MODE_TABLE") = mode_table();

  m.def(
      "no_level_possible",
      [](int32_t period, float deviations, const std::vector<int32_t>& modes) {
        return pavikii::no_level_possible(period, deviations, modes);
      },
      py::arg("period"), py::arg("deviations"), py::arg("modes"),
      "True when one of the modes (numbers) gives touch levels and no "
      "position can have one with this period and float32 width: the "
      "module's leading coefficient is 0 or less (k^2 >= N - 1).");
  m.def("smallest_period_with_levels", &pavikii::smallest_period_with_levels,
        py::arg("deviations"),
        "The smallest period whose positions can have touch values with "
        "this float32 width, or None when no int32 period can.");
  m.def("pavikii", &call_pavikii, py::arg("series").noconvert(),
        py::arg("period"), py::arg("deviations"), py::arg("mode"),
        py::arg("out"),
        "PavikII(series, period, deviations, mode, len(series), out) as the C "
        "library takes it; returns its result. Arrays: float32, "
        "C-contiguous, 1-D, distinct.");
  m.def("band_touch", &band_touch, py::arg("series").noconvert(),
        py::arg("period"), py::arg("deviations"), py::arg("mode"),
        py::arg("raw"), py::arg("out").none(true),
        "One PavikII call into out (a new array when None); markers become "
        "NaN unless raw. Returns out.");
  m.def("band_touch_groups", &band_touch_groups, py::arg("values").noconvert(),
        py::arg("codes").none(true), py::arg("groups"), py::arg("period"),
        py::arg("deviations"), py::arg("modes"), py::arg("raw"),
        py::arg("last_only"),
        "Each group of rows (int32 codes in 0..groups-1, or None: one "
        "series) as its own series in row order, every mode in one pass. "
        "Returns (results[mode, row], None), or with last_only "
        "(values[group, mode], last row of each group).");
  pavik_ext::add_key_functions(m);
  pavik_ext::add_huge_page_functions(m);

  py::class_<Stream>(m, "Stream",
                     "The streaming engine with a fixed list of modes.")
      .def(py::init<int32_t, float, std::vector<int32_t>, bool>(),
           py::arg("period"), py::arg("deviations"), py::arg("modes"),
           py::arg("raw"))
      .def("push", &Stream::push, py::arg("x"),
           "Takes the next entry; returns its position's values, one per "
           "mode.")
      .def("extend", &Stream::extend, py::arg("entries").noconvert(),
           "Takes the entries in order; returns their values, one row per "
           "entry and one column per mode.")
      .def("reset", &Stream::reset, "Back to no entries.")
      .def("copy", &Stream::copy, "An independent stream in the same state.")
      .def("state", &Stream::state,
           "(S, Q, NaNs, +infinities, -infinities, entries taken, ring, "
           "band, peaks), band the first five of the classic band's window, "
           "peaks both windows' largest Q since their last fresh sums.")
      .def("restore", &Stream::restore, py::arg("s"), py::arg("q"),
           py::arg("nans"), py::arg("up"), py::arg("down"), py::arg("taken"),
           py::arg("ring").noconvert(), py::arg("band"), py::arg("peaks"),
           "Sets a state that state() gave; ValueError for one this "
           "stream's period cannot be in.")
      .def_property_readonly("size", &Stream::size, "Entries taken so far.");
}
