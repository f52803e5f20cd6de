# The optional parts of the build (tests, tools, benchmarks, examples) and
# their dependencies. A project that takes this one in with add_subdirectory
# or FetchContent gets the library alone unless it asks for more; a part
# whose dependency is missing is left out with a message, and is an error
# only when it was asked for.
#
#   pavikii_part(VAR DOC [DEFAULT value])
#     Declares the cache option VAR with one of three values:
#       AUTO  built when its dependencies are found, else left out (the
#             default when this is the top-level project);
#       ON    built; a missing dependency stops the configure;
#       OFF   not built (the default when another project takes this one in).
#     CMake's other true and false words mean ON and OFF.
#
#   pavikii_part_wanted(VAR OUT)
#     Sets OUT to TRUE unless VAR is OFF: whether to look at the part at all
#     (its directory then calls pavikii_part_requires).
#
#   pavikii_part_requires(VAR OUT [NAME FOUND]...)
#     Decides part VAR from its dependencies, each a NAME to show (say the
#     Debian package too) and the variable that holds whether it was found:
#     <Package>_FOUND after find_package(<Package> QUIET), or the result of a
#     find_library. Every find_* is fine; find_package is best, because a
#     user can then hide the dependency with CMAKE_DISABLE_FIND_PACKAGE_<name>
#     (a find module for a library without a CMake package of its own, like
#     cmake/Findzstd.cmake, makes that possible). Sets OUT to TRUE when the
#     part is built, FALSE when it is left out.
#
# What was built and what was left out, and why, is printed at the end of
# the configure (pavikii_parts_summary).

function(pavikii_part var doc)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "DEFAULT" "")
  if(NOT DEFINED arg_DEFAULT)
    if(PROJECT_IS_TOP_LEVEL)
      set(arg_DEFAULT AUTO)
    else()
      set(arg_DEFAULT OFF)
    endif()
  endif()
  set(${var} ${arg_DEFAULT} CACHE STRING "${doc}: AUTO (when its dependencies are found), ON or OFF")
  set_property(CACHE ${var} PROPERTY STRINGS AUTO ON OFF)
endfunction()

# AUTO, ON or OFF for the value of VAR.
function(_pavikii_part_mode var out)
  string(TOUPPER "${${var}}" value)
  if(value STREQUAL "AUTO")
    set(${out} AUTO PARENT_SCOPE)
  elseif(value)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

function(pavikii_part_wanted var out)
  _pavikii_part_mode(${var} mode)
  if(mode STREQUAL "OFF")
    _pavikii_part_note(${var} "off")
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

function(_pavikii_part_note var text)
  set_property(GLOBAL APPEND PROPERTY PAVIKII_PARTS "${var}: ${text}")
endfunction()

function(pavikii_part_requires var out)
  _pavikii_part_mode(${var} mode)
  if(mode STREQUAL "OFF")
    _pavikii_part_note(${var} "off")
    set(${out} FALSE PARENT_SCOPE)
    return()
  endif()
  set(missing "")
  set(pairs ${ARGN})
  list(LENGTH pairs n)
  math(EXPR odd "${n} % 2")
  if(odd)
    message(FATAL_ERROR "pavikii_part_requires(${var}): NAME FOUND pairs expected, got: ${ARGN}")
  endif()
  while(pairs)
    list(POP_FRONT pairs name found)
    if(NOT ${found})
      list(APPEND missing "${name}")
    endif()
  endwhile()
  if(NOT missing)
    _pavikii_part_note(${var} "on")
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  list(JOIN missing ", " text)
  if(mode STREQUAL "ON")
    message(FATAL_ERROR "${var} is ON, but it needs what was not found: ${text}. "
      "Install it, or configure with -D${var}=AUTO or OFF.")
  endif()
  message(STATUS "${var}: left out, not found: ${text}")
  _pavikii_part_note(${var} "off (not found: ${text})")
  set(${out} FALSE PARENT_SCOPE)
endfunction()

function(pavikii_parts_summary)
  get_property(parts GLOBAL PROPERTY PAVIKII_PARTS)
  foreach(line IN LISTS parts)
    message(STATUS "PavikII part ${line}")
  endforeach()
endfunction()
