// New numpy arrays in huge pages, for the copy of a long frame: numpy asks
// the kernel for huge pages for the arrays it allocates uninitialised, but
// not for those it allocates zeroed, as every object array is; in 4 KiB
// pages such an array of ten million rows takes twenty thousand page faults.
#pragma once

#include <pybind11/pybind11.h>

namespace pavik_ext {

// Adds huge_page_arrays() to the extension module.
void add_huge_page_functions(pybind11::module_& m);

}  // namespace pavik_ext
