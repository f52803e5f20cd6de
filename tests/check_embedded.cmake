# Configures tests/embed, a project that add_subdirectory()s this tree, with
# none of the optional dependencies to be found (CMAKE_DISABLE_FIND_PACKAGE_
# for each), in the cases below; where the configure is to succeed, builds
# it and runs its programs.
#
# PAVIKII_SOURCE_DIR, SOURCE_DIR, WORK_DIR, and how to compile and run
# programs (see check_consumer.cmake).
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE ${WORK_DIR})

set(hidden "")
foreach(package GTest CLI11 benchmark ZLIB zstd)
  list(APPEND hidden -DCMAKE_DISABLE_FIND_PACKAGE_${package}=ON)
endforeach()
set(common -G ${GENERATOR} -DPAVIKII_SOURCE_DIR=${PAVIKII_SOURCE_DIR} ${hidden}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
if(TOOLCHAIN_FILE)
  list(APPEND common -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()

set(failures "")
function(fail case text)
  set(failures "${failures}\n  ${case}: ${text}" PARENT_SCOPE)
endfunction()

# check(CASE EXPECT [ARGS...] [OUTPUT regex...] [ABSENT regex...]
#       [PRESENT regex...])
#   Configures with ARGS; EXPECT is "builds" or "refused". The configure's
#   output must match every OUTPUT regex, and build.ninja must match every
#   PRESENT regex and no ABSENT regex.
function(check case expect)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ARGS;OUTPUT;ABSENT;PRESENT")
  set(dir ${WORK_DIR}/${case})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir} ${common} ${arg_ARGS}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(log "${out}${err}")
  foreach(regex IN LISTS arg_OUTPUT)
    if(NOT log MATCHES "${regex}")
      fail(${case} "configure output lacks \"${regex}\":\n${log}")
    endif()
  endforeach()
  if(expect STREQUAL "refused")
    if(rc EQUAL 0)
      fail(${case} "the configure succeeded; it should have stopped")
    endif()
    set(failures "${failures}" PARENT_SCOPE)
    return()
  endif()
  if(NOT rc EQUAL 0)
    fail(${case} "the configure failed:\n${log}")
    set(failures "${failures}" PARENT_SCOPE)
    return()
  endif()
  file(READ ${dir}/build.ninja ninja)
  foreach(regex IN LISTS arg_ABSENT)
    if(ninja MATCHES "${regex}")
      fail(${case} "build.ninja has \"${CMAKE_MATCH_0}\"")
    endif()
  endforeach()
  foreach(regex IN LISTS arg_PRESENT)
    if(NOT ninja MATCHES "${regex}")
      fail(${case} "build.ninja lacks \"${regex}\"")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    fail(${case} "the build failed:\n${out}${err}")
  else()
    foreach(program consumer_c consumer_cxx)
      execute_process(COMMAND ${emulator} ${dir}/${program} RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        fail(${case} "${program} failed (${rc})")
      endif()
    endforeach()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Nothing asked for: the library alone, no part of ours, no -Werror.
set(ours "build [^\n]*(pavik|pavikii_tests|pavik_bench|touch_levels|write_vectors|_core)[:.]")
check(default builds
  OUTPUT "PAVIKII_BUILD_TESTS: off" "PAVIKII_BUILD_TOOLS: off" "PAVIKII_BUILD_PYTHON: off"
  ABSENT "${ours}" "-Werror")
# Parts asked for as AUTO: left out, each with what it missed.
check(auto builds
  ARGS -DPAVIKII_BUILD_TESTS=AUTO -DPAVIKII_BUILD_TOOLS=AUTO
       -DPAVIKII_BUILD_BENCHMARKS=AUTO -DPAVIKII_BUILD_EXAMPLES=AUTO
  OUTPUT "PAVIKII_BUILD_TESTS: left out, not found: GoogleTest"
         "PAVIKII_BUILD_TOOLS: left out, not found: CLI11 \\(libcli11-dev\\), zlib \\(zlib1g-dev\\), zstd"
         "PAVIKII_BUILD_BENCHMARKS: left out, not found: Google Benchmark"
         "PAVIKII_BUILD_EXAMPLES: on"
  ABSENT "build [^\n]*(pavik|pavikii_tests|pavik_bench)[:.]")
# Parts asked for as ON with their dependencies missing: an error that says
# what is missing. (CMake wraps the message's lines.)
check(tools_on refused
  ARGS -DPAVIKII_BUILD_TOOLS=ON
  OUTPUT "PAVIKII_BUILD_TOOLS is ON, but it needs what was not found: CLI11"
         "zstd \\(libzstd-dev\\)")
check(tests_on refused
  ARGS -DPAVIKII_BUILD_TESTS=ON
  OUTPUT "PAVIKII_BUILD_TESTS is ON, but it needs what was not found: GoogleTest")
# -Werror only when asked for.
check(werror builds ARGS -DPAVIKII_WERROR=ON ABSENT "${ours}" PRESENT "-Werror")

if(failures)
  message(FATAL_ERROR "embedding with add_subdirectory:${failures}")
endif()
message(STATUS "embedding with add_subdirectory: every case as expected")
