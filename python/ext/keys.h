// How a frame's rows form series, in C++ for long frames: the code of each
// row's key (numbered in order of first appearance, as pandas.factorize
// numbers them) and the check that each series' dates increase.
#pragma once

#include <pybind11/pybind11.h>

namespace pavik_ext {

// Adds factorize and dates_increase to the extension module.
void add_key_functions(pybind11::module_& m);

}  // namespace pavik_ext
