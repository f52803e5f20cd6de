// Codes for the `by` keys of a long frame, one hash lookup per row: where
// pandas.factorize spent most of levels(by=...)'s time, these take a small
// part of it. The keys compare as pandas compares them: 0.0 and -0.0 are
// one key, every NaN is one key, and in text columns every missing value
// (None, NaN, pandas' NA and NaT) is one key. Anything else in an object
// column (numbers, tuples, mixed types) is left to pandas: factorize returns
// None for it.
#include "keys.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace py = pybind11;

namespace pavik_ext {
namespace {

constexpr int64_t kMostKeys = std::numeric_limits<int32_t>::max();

// splitmix64's finalizer: integer keys are often small and dense, and the
// table takes the low bits of the hash.
uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Distinct keys numbered 0, 1, 2... as they first come: an open-addressing
// table (linear probing, at most half full). Same(a, b) tells equal keys of
// equal hash apart from a collision.
template <typename Key, typename Same>
class Interner {
 public:
  explicit Interner(Same same) : same_(same) { resize(64); }

  // The key's code; a new key gets the next one (-1 past kMostKeys keys).
  int64_t code(Key key, uint64_t hash) {
    size_t i = hash & mask_;
    for (;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.code < 0) break;
      if (s.hash == hash && same_(s.key, key)) return s.code;
    }
    const int64_t fresh = next_code();
    if (fresh < 0) return fresh;
    slots_[i] = Slot{key, hash, fresh};
    if (++used_ * 2 > slots_.size()) resize(slots_.size() * 2);
    return fresh;
  }

  // A code for a key kept outside the table (the missing values).
  int64_t next_code() { return count_ < kMostKeys ? count_++ : -1; }

  int64_t count() const { return count_; }

 private:
  struct Slot {
    Key key{};
    uint64_t hash = 0;
    int64_t code = -1;
  };

  void resize(size_t size) {
    std::vector<Slot> old(size);
    old.swap(slots_);
    mask_ = size - 1;
    for (const Slot& s : old) {
      if (s.code < 0) continue;
      size_t i = s.hash & mask_;
      while (slots_[i].code >= 0) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  Same same_;
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t used_ = 0;
  int64_t count_ = 0;
};

// A 1-D array's elements, whatever its stride.
struct Elements {
  const char* base;
  ptrdiff_t stride;
  size_t count;
  template <typename T>
  T at(size_t i) const {
    T value;
    std::memcpy(&value, base + static_cast<ptrdiff_t>(i) * stride, sizeof(T));
    return value;
  }
};

// What a row's key becomes in the integer table.
template <typename T>
uint64_t integer_bits(T x) {
  if constexpr (std::is_signed_v<T>)
    return static_cast<uint64_t>(static_cast<int64_t>(x));
  else
    return static_cast<uint64_t>(x);
}

// 0.0 and -0.0 are one key, as are NaNs of any bits.
uint64_t float_bits(double x) {
  if (x == 0.0) return 0;
  if (std::isnan(x))
    return std::bit_cast<uint64_t>(std::numeric_limits<double>::quiet_NaN());
  return std::bit_cast<uint64_t>(x);
}

struct Codes {
  py::array_t<int32_t> codes;
  std::vector<int64_t> first_rows;  // of each code, in code order
  bool too_many = false;
};

// Every row's code through the integer table, its key bits(row).
template <typename Bits>
void number_codes(size_t n, Bits bits, Codes& out) {
  Interner<uint64_t, std::equal_to<uint64_t>> table{std::equal_to<uint64_t>{}};
  int32_t* codes = out.codes.mutable_data();
  for (size_t i = 0; i < n; ++i) {
    const uint64_t key = bits(i);
    const int64_t code = table.code(key, mix(key));
    if (code < 0) {
      out.too_many = true;
      return;
    }
    if (code == static_cast<int64_t>(out.first_rows.size()))
      out.first_rows.push_back(static_cast<int64_t>(i));
    codes[i] = static_cast<int32_t>(code);
  }
}

template <typename T>
void typed_codes(const Elements& e, Codes& out) {
  if constexpr (std::is_floating_point_v<T>)
    number_codes(
        e.count, [&](size_t i) { return float_bits(e.at<T>(i)); }, out);
  else
    number_codes(
        e.count, [&](size_t i) { return integer_bits(e.at<T>(i)); }, out);
}

// Integers, booleans, datetimes and floats of the usual sizes, with the GIL
// released. False for any other kind of number.
bool numeric_codes(const py::dtype& dtype, const Elements& e, Codes& out) {
  const char kind = dtype.kind();
  const auto size = dtype.itemsize();
  py::gil_scoped_release unlocked;
  if (kind == 'f') {
    if (size == 4) return typed_codes<float>(e, out), true;
    if (size == 8) return typed_codes<double>(e, out), true;
    return false;
  }
  const bool is_signed = kind == 'i' || kind == 'M' || kind == 'm';
  switch (size) {
    case 1:
      is_signed ? typed_codes<int8_t>(e, out) : typed_codes<uint8_t>(e, out);
      return true;
    case 2:
      is_signed ? typed_codes<int16_t>(e, out) : typed_codes<uint16_t>(e, out);
      return true;
    case 4:
      is_signed ? typed_codes<int32_t>(e, out) : typed_codes<uint32_t>(e, out);
      return true;
    case 8:
      is_signed ? typed_codes<int64_t>(e, out) : typed_codes<uint64_t>(e, out);
      return true;
  }
  return false;
}

bool same_text(PyObject* a, PyObject* b) {
  return a == b || PyUnicode_Compare(a, b) == 0;
}

// Codes of objects by address: a column of text mostly holds a few str
// objects many times (a column built from a list of names, or read by
// pandas, which makes one object per distinct text), and a row whose
// object was seen needs neither its type, nor its hash, nor its text. The
// objects stay alive and in place while the GIL is held. A column of more
// distinct objects than the table keeps (one per row, say) turns it off:
// past that, a lookup would mostly miss, in a table too large for the
// cache.
class AddressCodes {
 public:
  // The code of the object at x, or -1 if not seen (or the table is off).
  int64_t find(PyObject* x) const {
    if (!on_) return -1;
    for (size_t i = slot(x);; i = (i + 1) & kMask) {
      if (slots_[i].key == x) return slots_[i].code;
      if (slots_[i].key == nullptr) return -1;
    }
  }

  void remember(PyObject* x, int64_t code) {
    if (!on_) return;
    if (used_ * 2 >= kSlots) {
      on_ = false;
      return;
    }
    size_t i = slot(x);
    while (slots_[i].key != nullptr) i = (i + 1) & kMask;
    slots_[i] = Slot{x, code};
    ++used_;
  }

 private:
  static constexpr size_t kSlots = size_t{1} << 14;  // 256 KiB
  static constexpr size_t kMask = kSlots - 1;

  struct Slot {
    PyObject* key = nullptr;
    int64_t code = -1;
  };

  static size_t slot(PyObject* x) {
    return mix(reinterpret_cast<uintptr_t>(x)) & kMask;
  }

  std::vector<Slot> slots_ = std::vector<Slot>(kSlots);
  size_t used_ = 0;
  bool on_ = true;
};

// An object column of text and missing values (the `nulls`, and float
// NaN). False, leaving it to pandas, at the first other value.
bool text_codes(const Elements& e, const py::tuple& nulls, Codes& out) {
  Interner<PyObject*, decltype(&same_text)> table{&same_text};
  AddressCodes seen;
  int64_t missing = -1;
  int32_t* codes = out.codes.mutable_data();
  auto is_missing = [&](PyObject* x) {
    if (PyFloat_CheckExact(x)) return std::isnan(PyFloat_AS_DOUBLE(x));
    for (auto null : nulls)
      if (x == null.ptr()) return true;
    return false;
  };
  for (size_t i = 0; i < e.count; ++i) {
    PyObject* x = e.at<PyObject*>(i);
    int64_t code = seen.find(x);
    if (code < 0) {
      if (PyUnicode_CheckExact(x)) {
        const Py_hash_t hash = PyObject_Hash(x);  // kept in the object
        if (hash == -1) throw py::error_already_set();
        code = table.code(x, static_cast<uint64_t>(hash));
      } else if (is_missing(x)) {
        if (missing < 0) missing = table.next_code();
        code = missing;
      } else {
        return false;
      }
      if (code < 0) {
        out.too_many = true;
        return true;
      }
      seen.remember(x, code);
    }
    if (code == static_cast<int64_t>(out.first_rows.size()))
      out.first_rows.push_back(static_cast<int64_t>(i));
    codes[i] = static_cast<int32_t>(code);
  }
  return true;
}

// (codes, first rows): each row's key numbered in order of first
// appearance (int32), and the first row of each code (int64); None where
// the keys are left to pandas.
py::object factorize(const py::array& values, const py::tuple& nulls) {
  if (values.ndim() != 1)
    throw py::value_error("keys must be 1-D, got " +
                          std::to_string(values.ndim()) + "-D");
  const py::dtype dtype = values.dtype();
  if (!dtype.attr("isnative").cast<bool>()) return py::none();
  const Elements e{static_cast<const char*>(values.data()), values.strides(0),
                   static_cast<size_t>(values.shape(0))};
  Codes out{py::array_t<int32_t>(values.shape(0)), {}, false};
  const char kind = dtype.kind();
  bool done;
  if (kind == 'O')
    done = text_codes(e, nulls, out);
  else if (std::string("iubfMm").find(kind) != std::string::npos)
    done = numeric_codes(dtype, e, out);
  else
    done = false;
  if (!done) return py::none();
  if (out.too_many)
    throw py::value_error("more than " + std::to_string(kMostKeys) +
                          " distinct keys; at most " +
                          std::to_string(kMostKeys) + " series");
  py::array_t<int64_t> first(static_cast<py::ssize_t>(out.first_rows.size()));
  std::copy(out.first_rows.begin(), out.first_rows.end(), first.mutable_data());
  return py::make_tuple(std::move(out.codes), std::move(first));
}

// How a check of each series' keys ended.
enum class Rise { every_series, not_every_series, bad_code };

// Whether each series' keys rise strictly, row after row (the series of row
// i is codes[i] in 0..groups-1, or all rows one series). One pass: each
// series' latest key starts at the lowest value (minus infinity for
// floats), so a series whose first key is that value, or NaN, reads as not
// rising, which only sends the caller to its full check.
template <typename T>
Rise keys_increase(const T* keys, const int32_t* codes, size_t n,
                   size_t groups) {
  if (codes == nullptr) {
    for (size_t i = 1; i < n; ++i)
      if (!(keys[i - 1] < keys[i])) return Rise::not_every_series;
    return Rise::every_series;
  }
  constexpr T kLowest = std::numeric_limits<T>::has_infinity
                            ? -std::numeric_limits<T>::infinity()
                            : std::numeric_limits<T>::lowest();
  std::vector<T> latest(groups, kLowest);
  for (size_t i = 0; i < n; ++i) {
    const auto g = static_cast<size_t>(static_cast<uint32_t>(codes[i]));
    if (g >= groups) return Rise::bad_code;
    if (!(latest[g] < keys[i])) return Rise::not_every_series;
    latest[g] = keys[i];
  }
  return Rise::every_series;
}

template <typename T>
Rise keys_increase_unlocked(const py::array& keys, const int32_t* codes,
                            size_t n, size_t groups) {
  auto k = py::reinterpret_borrow<py::array_t<T>>(keys);
  py::gil_scoped_release unlocked;
  return keys_increase(k.data(), codes, n, groups);
}

using CodeArray = py::array_t<int32_t, py::array::c_style>;

// True when every series' dates rise row after row: nothing to reorder and
// nothing to warn about. False where they may not (see keys_increase): the
// caller checks in full. Keys: int64 or float64; codes in 0..groups-1
// (None: one series).
bool dates_increase(const py::array& keys, const py::object& codes,
                    int64_t groups) {
  const int32_t* c = nullptr;
  CodeArray code_array;
  const auto n = static_cast<size_t>(keys.shape(0));
  if (!codes.is_none()) {
    code_array = py::reinterpret_borrow<CodeArray>(codes);
    if (!CodeArray::check_(codes) || code_array.ndim() != 1 ||
        static_cast<size_t>(code_array.shape(0)) != n)
      throw py::value_error("codes must be an int32 array, one per key");
    c = code_array.data();
  }
  const auto g = static_cast<size_t>(std::max<int64_t>(groups, 0));
  Rise rise;
  if (py::array_t<int64_t, py::array::c_style>::check_(keys))
    rise = keys_increase_unlocked<int64_t>(keys, c, n, g);
  else if (py::array_t<double, py::array::c_style>::check_(keys))
    rise = keys_increase_unlocked<double>(keys, c, n, g);
  else
    throw py::type_error(
        "date keys must be a C-contiguous int64 or float64 array");
  if (rise == Rise::bad_code) {
    const auto* bad = std::find_if(
        c, c + n, [&](int32_t code) { return code < 0 || code >= groups; });
    throw py::value_error("code " + std::to_string(*bad) + " outside 0.." +
                          std::to_string(groups - 1));
  }
  return rise == Rise::every_series;
}

}  // namespace

void add_key_functions(py::module_& m) {
  m.def("factorize", &factorize, py::arg("values"), py::arg("nulls"),
        "(codes, first rows) of a 1-D array of keys: int32 codes numbered "
        "in order of first appearance, as pandas.factorize(values, "
        "sort=False, use_na_sentinel=False) gives them, and each code's "
        "first row. Numbers of any usual dtype; an object array of str and "
        "missing values (float NaN and the `nulls` objects). None for any "
        "other array.");
  m.def("dates_increase", &dates_increase, py::arg("keys"),
        py::arg("codes").none(true), py::arg("groups"),
        "Whether each series' keys (int64 or float64; series by int32 "
        "codes, or None for one) rise strictly row after row.");
}

}  // namespace pavik_ext
