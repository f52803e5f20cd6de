# Fails unless the modes table of the documentation (DOC) lists the modes of
# MODES_DEF, the one table of modes: each row's number, name and constant,
# in its order.
file(STRINGS ${MODES_DEF} rows REGEX "^PAVIKII_MODE\\(")
set(want "")
foreach(row IN LISTS rows)
  if(NOT row MATCHES "^PAVIKII_MODE\\(([0-9]+), ([A-Z_]+), \"([^\"]+)\", \"[^\"]*\"\\)$")
    message(FATAL_ERROR "${MODES_DEF}: cannot read '${row}'")
  endif()
  list(APPEND want "${CMAKE_MATCH_1} ${CMAKE_MATCH_3} ${CMAKE_MATCH_2}")
endforeach()

file(STRINGS ${DOC} lines REGEX "^\\| [0-9]+ \\| `")
set(have "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\| ([0-9]+) \\| `([a-z-]+)` \\| `(PAVIKII_[A-Z_]+)` \\|")
    list(APPEND have "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
  endif()
endforeach()

if(NOT have STREQUAL want)
  list(JOIN want "\n  " w)
  list(JOIN have "\n  " h)
  message(FATAL_ERROR "${DOC}'s modes table is not ${MODES_DEF}'s:\n want\n  ${w}\n have\n  ${h}")
endif()
list(LENGTH want count)
message(STATUS "${DOC}: the ${count} modes of ${MODES_DEF}")
