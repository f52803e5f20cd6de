# The module as a WebAssembly file, pavikii.wasm, for the npm package and the
# web page: the same source with the same arithmetic options as every other
# build. It exports PavikII and its memory and imports nothing. The module
# allocates nothing; JavaScript places the arrays in memory it grows beyond
# what the module uses (the stack, first, then nothing else).
add_executable(PavikIIWasm ${PAVIKII_MODULE_OBJECTS})
set_target_properties(PavikIIWasm PROPERTIES OUTPUT_NAME pavikii SUFFIX .wasm
  LINKER_LANGUAGE CXX)
# -Oz after the build type's -O3: the smallest file (under 30 KB). Speed is
# no concern here, a million entries take milliseconds either way. No SIMD,
# so that every WebAssembly engine runs it.
# clang warns that -fno-unsafe-math-optimizations asks for floating-point
# exception semantics WebAssembly lacks: it has no exception flags or traps
# at all, and rounding (to nearest, every operation) is not affected.
target_compile_options(PavikIICore PRIVATE
  -Wall -Wextra -Werror -Wno-unsupported-floating-point-opt
  -fno-exceptions -fno-rtti -Oz)
target_link_options(PavikIIWasm PRIVATE
  -nostdlib
  LINKER:--no-entry
  LINKER:--export=PavikII
  # A stack overflow traps below address 0 instead of running into the
  # arrays above it.
  LINKER:--stack-first
  LINKER:--strip-all)
# An undefined symbol (a library call) fails the link: wasm-ld's default.
