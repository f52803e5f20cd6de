// Every row's values of many series, the series shared among a few threads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "band_engine.h"

namespace pavik_ext {

// What pavikii::group_every_row writes, bit for bit (each series is the
// same call on the same entries), with the series split among at most
// `threads` threads. The engine keeps no shared state, and each series'
// rows are written by one thread only. False, writing nothing, where
// group_every_row is false.
bool group_every_row_threaded(const pavikii::BandSettings& settings,
                              const float* values, const int32_t* codes,
                              size_t count, uint32_t groups, float* out,
                              unsigned threads);

}  // namespace pavik_ext
