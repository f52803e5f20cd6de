# Reads src/modes.def, the one table of modes, for the checks that hold a
# surface to it.
#
#   pavikii_read_modes(MODES_DEF NUMBERS CONSTANTS NAMES)
#     The table's columns, in its order, as three lists. Fails on a line it
#     cannot read, or on modes not numbered 1, 2, 3, ...
#
#   pavikii_read_bands(MODES_DEF NUMBERS NAMES)
#     The classic bands' rows (PAVIKII_BAND: engine outputs that PavikII
#     does not store), in the table's order, as two lists.
function(pavikii_read_modes def numbers_out constants_out names_out)
  file(STRINGS ${def} rows REGEX "^PAVIKII_MODE\\(")
  set(numbers "")
  set(constants "")
  set(names "")
  foreach(row IN LISTS rows)
    list(LENGTH numbers count)
    math(EXPR count "${count} + 1")
    if(NOT row MATCHES "^PAVIKII_MODE\\(([0-9]+), ([A-Z_]+), \"([^\"]+)\", \"[^\"]*\"\\)$")
      message(FATAL_ERROR "${def}: cannot read '${row}'")
    endif()
    if(NOT CMAKE_MATCH_1 EQUAL count)
      message(FATAL_ERROR "${def}: mode ${CMAKE_MATCH_1} where ${count} belongs")
    endif()
    list(APPEND numbers "${CMAKE_MATCH_1}")
    list(APPEND constants "${CMAKE_MATCH_2}")
    list(APPEND names "${CMAKE_MATCH_3}")
  endforeach()
  set(${numbers_out} "${numbers}" PARENT_SCOPE)
  set(${constants_out} "${constants}" PARENT_SCOPE)
  set(${names_out} "${names}" PARENT_SCOPE)
endfunction()

function(pavikii_read_bands def numbers_out names_out)
  file(STRINGS ${def} rows REGEX "^PAVIKII_BAND\\(")
  set(numbers "")
  set(names "")
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^PAVIKII_BAND\\(([0-9]+), \"([^\"]+)\", \"[^\"]*\"\\)$")
      message(FATAL_ERROR "${def}: cannot read '${row}'")
    endif()
    list(APPEND numbers "${CMAKE_MATCH_1}")
    list(APPEND names "${CMAKE_MATCH_2}")
  endforeach()
  set(${numbers_out} "${numbers}" PARENT_SCOPE)
  set(${names_out} "${names}" PARENT_SCOPE)
endfunction()
