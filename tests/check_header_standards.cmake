# Compiles tests/header/standards.c in every C and C++ standard with each
# compiler found, warnings as errors (-Wfloat-equal too: the header's
# marker test compares bits), with and without the short names; and
# as Microsoft's compiler reads it (clang with an MSVC target and its
# compatibility mode), for 64-bit and 32-bit Windows.
#
#   cmake -DSOURCE=... -DINCLUDE=... -DCOMPILERS="gcc;g++;clang;clang++" -P ...
set(strict -Wall -Wextra -Wfloat-equal -pedantic -Werror -fsyntax-only -I${INCLUDE})
set(c_standards c89 c99 c11)
set(cxx_standards c++98 c++11 c++14 c++17 c++20)
set(failed 0)
set(runs 0)

function(try_compile_header label)
  foreach(names "" "-DPAVIKII_NO_SHORT_NAMES")
    execute_process(COMMAND ${ARGN} ${names} ${SOURCE}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    math(EXPR n "${runs} + 1")
    set(runs ${n} PARENT_SCOPE)
    if(rc EQUAL 0)
      message(STATUS "ok: ${label} ${names}")
    else()
      message(STATUS "FAILED: ${label} ${names}\n${out}${err}")
      set(failed 1 PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

foreach(compiler IN LISTS COMPILERS)
  get_filename_component(name ${compiler} NAME)
  foreach(std IN LISTS c_standards)
    try_compile_header("${name} -x c -std=${std}" ${compiler} -x c -std=${std} ${strict})
  endforeach()
  foreach(std IN LISTS cxx_standards)
    try_compile_header("${name} -x c++ -std=${std}" ${compiler} -x c++ -std=${std} ${strict})
  endforeach()
endforeach()

if(CLANG)
  # MSVC's default is C++14; its C mode is C11 at most. Both Windows ABIs:
  # the 32-bit one takes the __cdecl path.
  foreach(target x86_64-pc-windows-msvc i686-pc-windows-msvc)
    foreach(lang "c;-std=c11" "c++;-std=c++14" "c++;-std=c++17")
      list(GET lang 0 x)
      list(GET lang 1 std)
      try_compile_header("clang --target=${target} -fms-compatibility -x ${x} ${std}"
        ${CLANG} --target=${target} -fms-compatibility -fms-extensions
        -x ${x} ${std} ${strict} -Wno-microsoft-enum-value)
    endforeach()
  endforeach()
endif()

if(runs EQUAL 0)
  message(FATAL_ERROR "no compiler was run")
endif()
if(failed)
  message(FATAL_ERROR "the header does not compile everywhere (see above)")
endif()
message(STATUS "the header compiles in all ${runs} settings")
