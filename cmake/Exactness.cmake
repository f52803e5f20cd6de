# Compile options that keep the module's arithmetic exact whatever flags a
# user adds: every operation rounded to double on its own, in the written
# order. Target options come after CMAKE_<LANG>_FLAGS on the command line, so
# they win over -ffast-math, -ffp-contract=fast or -march=native given there.
function(pavikii_exact_arithmetic target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /fp:precise /fp:contract-)
    return()
  endif()
  target_compile_options(${target} PRIVATE
    -ffp-contract=off
    -fno-fast-math
    -fno-unsafe-math-optimizations
    -fno-associative-math
    -fno-reciprocal-math
    -fno-finite-math-only
    # errno is never read; without this the square root may call libm.
    -fno-math-errno)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$"
     OR (CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "86"))
    # 32-bit x86: SSE2 doubles, never the x87 unit's extended precision.
    target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
  endif()
endfunction()
