# Fails unless pavik (PAVIK) agrees with the project's tables: --version
# prints "pavik VERSION" and exits 0; --help and the unknown-mode message
# list exactly the modes of MODES_DEF, in its order.
execute_process(COMMAND ${PAVIK} --version
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "pavik ${VERSION}\n")
  message(FATAL_ERROR "pavik --version: status ${rc}, output '${out}${err}', "
                      "want 'pavik ${VERSION}' and 0")
endif()

file(STRINGS ${MODES_DEF} rows REGEX "^PAVIKII_MODE\\(")
set(names "")
set(count 0)
foreach(row IN LISTS rows)
  math(EXPR count "${count} + 1")
  if(NOT row MATCHES "^PAVIKII_MODE\\(([0-9]+), [A-Z_]+, \"([^\"]+)\", \"[^\"]*\"\\)$")
    message(FATAL_ERROR "${MODES_DEF}: cannot read '${row}'")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL count)
    message(FATAL_ERROR "${MODES_DEF}: mode ${CMAKE_MATCH_1} where ${count} belongs")
  endif()
  list(APPEND names "${CMAKE_MATCH_2}")
endforeach()
list(JOIN names ", " listed)

execute_process(COMMAND ${PAVIK} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
string(REGEX REPLACE "[ \n]+" " " help "${help}")  # undo the help's wrapping
if(NOT rc EQUAL 0 OR NOT help MATCHES "by name or number: ${listed} \\(default")
  message(FATAL_ERROR "pavik --help does not list the modes '${listed}':\n${help}")
endif()

execute_process(COMMAND ${PAVIK} --mode nosuch -
  INPUT_FILE ${MODES_DEF} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2 OR NOT err MATCHES "\\(modes: ${listed}, or 1 to ${count}\\)")
  message(FATAL_ERROR "pavik --mode nosuch: status ${rc}, '${err}'; want the modes '${listed}'")
endif()
message(STATUS "pavik ${VERSION}, modes: ${listed}")
