# Fails unless the modes table of the documentation (DOC) lists the modes of
# MODES_DEF, the one table of modes: each row's number, name and constant,
# in its order; and its classic bands' table the PAVIKII_BAND lines, each
# row's number and name marked "engine only", in their order.
include(${CMAKE_CURRENT_LIST_DIR}/modes_table.cmake)
pavikii_read_modes(${MODES_DEF} numbers constants names)
set(want "")
foreach(number constant name IN ZIP_LISTS numbers constants names)
  list(APPEND want "${number} ${name} ${constant}")
endforeach()

pavikii_read_bands(${MODES_DEF} band_numbers band_names)
foreach(number name IN ZIP_LISTS band_numbers band_names)
  list(APPEND want "${number} ${name} engine only")
endforeach()

file(STRINGS ${DOC} lines REGEX "^\\| [0-9]+ \\| `")
set(have "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\| ([0-9]+) \\| `([a-z-]+)` \\| `(PAVIKII_[A-Z_]+)` \\|")
    list(APPEND have "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
  elseif(line MATCHES "^\\| ([0-9]+) \\| `([a-z-]+)` \\| engine only \\|")
    list(APPEND have "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} engine only")
  endif()
endforeach()

if(NOT have STREQUAL want)
  list(JOIN want "\n  " w)
  list(JOIN have "\n  " h)
  message(FATAL_ERROR "${DOC}'s modes table is not ${MODES_DEF}'s:\n want\n  ${w}\n have\n  ${h}")
endif()
list(LENGTH want count)
message(STATUS "${DOC}: the ${count} modes of ${MODES_DEF}")
