# Installs the built tree into a scratch prefix, then configures, builds and
# runs a C and a C++ program that find it with find_package(PavikII); then
# builds EXAMPLE (examples/touch_levels.c) with the flags that
# `pkg-config --cflags --libs pavikii` gives for the same prefix (LIBDIR/
# pkgconfig on PKG_CONFIG_PATH), and runs it. The tree is installed with
# another prefix than the build was configured with: pavikii.pc must find
# it where it is. TOOLCHAIN_FILE and EMULATOR (words separated by |) are
# those of a cross build, empty otherwise.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
string(REPLACE "|" ";" emulator "${EMULATOR}")
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGV}")
  endif()
endfunction()
set(cross "")
if(TOOLCHAIN_FILE)
  # A cross toolchain looks for packages under the target's root only.
  set(cross -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}
            -DPavikII_DIR=${prefix}/lib/cmake/PavikII)
endif()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} ${cross}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${emulator} ${WORK_DIR}/build/consumer_c)
run(${emulator} ${WORK_DIR}/build/consumer_cxx)

# pkg-config, as a C user outside CMake takes the library: the compiler,
# the source and what pkg-config prints, the library's folder as the
# program's run path.
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found (Debian's pkgconf; scripts/setup.sh installs it)")
endif()
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
function(pkg_config out)
  execute_process(COMMAND ${PKG_CONFIG} ${ARGN} pavikii RESULT_VARIABLE rc
    OUTPUT_VARIABLE text ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config ${ARGN} pavikii failed (${rc}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
pkg_config(flags --cflags --libs)
pkg_config(libdir --variable=libdir)
# The installed tree's, not another pavikii.pc on the system's path.
file(REAL_PATH "${libdir}" libdir)
file(REAL_PATH "${prefix}/${LIBDIR}" want)
if(NOT libdir STREQUAL want)
  message(FATAL_ERROR "pkg-config's libdir is ${libdir}, not the installed ${want}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(link_flags UNIX_COMMAND "${LINKER_FLAGS}")
set(program ${WORK_DIR}/touch_levels)
run(${C_COMPILER} ${c_flags} -Wall -Wextra -Wfloat-equal -Werror ${EXAMPLE}
    ${flags} ${link_flags} -Wl,-rpath,${libdir} -o ${program})
execute_process(COMMAND ${emulator} ${program} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
# Row 0 has no level; row 1's are the bits tests/consumer checks
# (0x4135DB3D and 0x411A24C3).
if(NOT rc EQUAL 0 OR NOT out MATCHES "\n +0 +10\\.0000 +- +-\n +1 +11\\.0000 +11\\.3660 +9\\.6340\n")
  message(FATAL_ERROR "${program} (built with pkg-config: ${flags}) exited ${rc}:\n${out}")
endif()
message(STATUS "pkg-config: ${flags}; touch_levels ran")
