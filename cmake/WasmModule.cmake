# The module as a WebAssembly file, pavikii.wasm, for the npm package and the
# web page: PavikIICore's objects, compiled with the same arithmetic options
# as every other build, and the calls of src/wasm_exports.cpp. It exports
# PavikII, those calls (several modes in one pass, streams, grouped series,
# and the allocation JavaScript places its arrays with) and its memory, and
# imports nothing. The C library's malloc (wasi-libc; it grows the memory
# itself and imports nothing) serves the streams and the arrays.
add_executable(PavikIIWasm src/wasm_exports.cpp)
target_link_libraries(PavikIIWasm PRIVATE PavikIICore)
set_target_properties(PavikIIWasm PROPERTIES OUTPUT_NAME pavikii SUFFIX .wasm
  LINKER_LANGUAGE CXX)
# -Oz after the build type's -O3: the smallest file (about 55 KB, 13 KB
# gzipped). Speed is no concern here, a million entries take milliseconds
# either way. No SIMD, so that every WebAssembly engine runs it.
# clang warns that -fno-unsafe-math-optimizations asks for floating-point
# exception semantics WebAssembly lacks: it has no exception flags or traps
# at all, and rounding (to nearest, every operation) is not affected.
foreach(target PavikIICore PavikIIWasm)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Werror -Wno-unsupported-floating-point-opt
    -fno-exceptions -fno-rtti -Oz)
endforeach()
pavikii_exact_arithmetic(PavikIIWasm)
target_link_options(PavikIIWasm PRIVATE
  -nostdlib
  LINKER:--no-entry
  LINKER:--export=PavikII
  # A stack overflow traps below address 0 instead of running into the
  # heap above it.
  LINKER:--stack-first
  LINKER:--strip-all)
# malloc and free only: anything else of the C library that a source comes
# to call links too, and the package's test that the module imports nothing
# catches a call that needs the host.
find_library(PAVIKII_WASM_LIBC c REQUIRED NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  PATHS ${PAVIKII_WASM_SYSROOT}/lib/wasm32-wasi)
target_link_libraries(PavikIIWasm PRIVATE ${PAVIKII_WASM_LIBC})
# An undefined symbol (a library call) fails the link: wasm-ld's default.
