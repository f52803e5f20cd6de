# WebAssembly (wasm32) with Debian's clang and wasm-ld, for the npm package
# and the web page:
#   cmake -S . -B build-wasm -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32.cmake
# The module calls no library function, so nothing of a C library is linked;
# the standard headers come from libc++-14-dev-wasm32 and wasi-libc, found
# under PAVIKII_WASM_SYSROOT (default /usr).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(PAVIKII_WASM_SYSROOT "/usr" CACHE PATH "Prefix holding include/wasm32-wasi")
set(triple wasm32-wasi)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})

# Only the wasm headers: the host's /usr/include must not be searched.
set(wasm_include ${PAVIKII_WASM_SYSROOT}/include/${triple})
set(CMAKE_C_FLAGS_INIT "-nostdlibinc -isystem ${wasm_include}")
set(CMAKE_CXX_FLAGS_INIT
    "-nostdlibinc -isystem ${wasm_include}/c++/v1 -isystem ${wasm_include}")
# The include flags above reach the link line too, where they mean nothing.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -Wno-unused-command-line-argument")

# No C library to link the compiler checks against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH ${PAVIKII_WASM_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
