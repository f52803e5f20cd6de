// numpy lets a program choose the allocator of the arrays it creates (its
// memory handlers, numpy 1.22 and later): this one is the C library's, as
// numpy's own is, with huge pages advised for every large block, zeroed or
// not. It only changes how fast the pages come: the memory is malloc's, and
// an array made through it frees it through it, whenever that happens.
#include "huge_pages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace py = pybind11;

namespace pavik_ext {
namespace {

// numpy's handler, as numpy/ndarraytypes.h lays it out: a capsule named
// "mem_handler" holds it.
struct DataAllocator {
  void* ctx;
  void* (*malloc)(void* ctx, size_t size);
  void* (*calloc)(void* ctx, size_t count, size_t size);
  void* (*realloc)(void* ctx, void* p, size_t size);
  void (*free)(void* ctx, void* p, size_t size);
};

struct DataHandler {
  char name[127];
  uint8_t version;
  DataAllocator allocator;
};

// Places in numpy's table of C functions (numpy.core.multiarray._ARRAY_API),
// which numpy never moves, as pybind11 relies on for its own.
constexpr size_t kFeatureVersionPlace =
    211;                                   // PyArray_GetNDArrayCFeatureVersion
constexpr size_t kSetHandlerPlace = 304;   // PyDataMem_SetHandler
constexpr unsigned kHandlersSince = 0x0f;  // numpy 1.22's C API version

// numpy's own threshold for advising huge pages.
constexpr size_t kHugeFrom = size_t{1} << 22;

// Asks for huge pages under the whole pages of [p, p + size). Only advice:
// where the kernel declines, the pages are the usual ones.
void advise_huge_pages([[maybe_unused]] void* p, [[maybe_unused]] size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (p == nullptr || size < kHugeFrom) return;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t begin = (start + page - 1) / page * page;
  const uintptr_t end = (start + size) / page * page;
  if (end > begin)
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// numpy asks for at least one byte; malloc(0) may return null, which numpy
// would take for a failure.
void* huge_malloc(void*, size_t size) {
  void* p = std::malloc(size ? size : 1);
  advise_huge_pages(p, size);
  return p;
}

// calloc leaves a fresh mapping untouched (its pages are zero already): the
// advice comes before the first page is touched.
void* huge_calloc(void*, size_t count, size_t size) {
  void* p = std::calloc(count ? count : 1, size ? size : 1);
  if (p != nullptr) advise_huge_pages(p, count * size);
  return p;
}

void* plain_realloc(void*, void* p, size_t size) {
  return std::realloc(p, size ? size : 1);
}

void plain_free(void*, void* p, size_t) { std::free(p); }

DataHandler huge_page_handler{
    "pavik_huge_pages",
    1,
    {nullptr, huge_malloc, huge_calloc, plain_realloc, plain_free}};

using SetHandler = PyObject* (*)(PyObject*);
using FeatureVersion = unsigned (*)();

// numpy's PyDataMem_SetHandler and the capsule of the handler above; both
// null where there is nothing to gain (not Linux) or no handlers (numpy
// before 1.22). The capsule lives as long as the process: arrays made
// through it hold it, to free their memory.
struct Handlers {
  SetHandler set = nullptr;
  PyObject* huge = nullptr;
};
Handlers handlers;

template <typename Function>
Function api_function(void** api, size_t place) {
  Function f;
  std::memcpy(&f, &api[place],
              sizeof f);  // a data pointer that holds a function's
  return f;
}

Handlers find_handlers() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  py::module_ multiarray;
  try {
    multiarray = py::module_::import("numpy._core.multiarray");  // numpy 2
  } catch (const py::error_already_set&) {
    multiarray = py::module_::import("numpy.core.multiarray");
  }
  auto** api = static_cast<void**>(
      PyCapsule_GetPointer(multiarray.attr("_ARRAY_API").ptr(), nullptr));
  if (api == nullptr) throw py::error_already_set();
  if (api_function<FeatureVersion>(api, kFeatureVersionPlace)() <
      kHandlersSince)
    return {};
  PyObject* capsule = PyCapsule_New(&huge_page_handler, "mem_handler", nullptr);
  if (capsule == nullptr) throw py::error_already_set();
  return {api_function<SetHandler>(api, kSetHandlerPlace), capsule};
#else
  return {};
#endif
}

// While entered, arrays this thread (this context) creates come from the
// handler above; on leaving, the handler before it is back.
class HugePageArrays {
 public:
  void enter() {
    if (handlers.set == nullptr) return;
    PyObject* previous = handlers.set(handlers.huge);
    if (previous == nullptr) throw py::error_already_set();
    previous_ = py::reinterpret_steal<py::object>(previous);
  }

  void exit(const py::args&) {
    if (!previous_) return;
    PyObject* ours = handlers.set(previous_.ptr());
    previous_ = py::object();
    if (ours == nullptr) throw py::error_already_set();
    Py_DECREF(ours);
  }

 private:
  py::object previous_;
};

}  // namespace

void add_huge_page_functions(py::module_& m) {
  handlers = find_handlers();
  py::class_<HugePageArrays>(
      m, "huge_page_arrays",
      "with huge_page_arrays(): ... makes the large arrays "
      "created inside (object arrays too) ask the kernel "
      "for huge pages, as numpy's own allocator does for "
      "uninitialised ones only. Nothing changes where "
      "numpy has no memory handlers or the system no "
      "huge pages.")
      .def(py::init<>())
      .def("__enter__", &HugePageArrays::enter)
      .def("__exit__", &HugePageArrays::exit);
  m.attr("HUGE_PAGE_ARRAYS") = handlers.set != nullptr;
}

}  // namespace pavik_ext
