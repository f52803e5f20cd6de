# Fails unless pavik (PAVIK) agrees with the project's tables: --version
# prints "pavik VERSION" and exits 0; --help and the unknown-mode message
# list exactly the modes of MODES_DEF, then its classic bands, in its order.
execute_process(COMMAND ${PAVIK} --version
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "pavik ${VERSION}\n")
  message(FATAL_ERROR "pavik --version: status ${rc}, output '${out}${err}', "
                      "want 'pavik ${VERSION}' and 0")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/modes_table.cmake)
pavikii_read_modes(${MODES_DEF} numbers constants names)
pavikii_read_bands(${MODES_DEF} band_numbers band_names)
list(LENGTH names count)
list(GET band_numbers 0 first_band)
list(GET band_numbers -1 last_band)
list(APPEND names ${band_names})
list(JOIN names ", " listed)

execute_process(COMMAND ${PAVIK} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
string(REGEX REPLACE "[ \n]+" " " help "${help}")  # undo the help's wrapping
if(NOT rc EQUAL 0 OR NOT help MATCHES "by name or number: ${listed} \\(default")
  message(FATAL_ERROR "pavik --help does not list the modes '${listed}':\n${help}")
endif()

execute_process(COMMAND ${PAVIK} --mode nosuch -
  INPUT_FILE ${MODES_DEF} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2 OR NOT err MATCHES "\\(modes: ${listed}, or 1 to ${count}, ${first_band} to ${last_band}\\)")
  message(FATAL_ERROR "pavik --mode nosuch: status ${rc}, '${err}'; want the modes '${listed}'")
endif()
message(STATUS "pavik ${VERSION}, modes: ${listed}")
