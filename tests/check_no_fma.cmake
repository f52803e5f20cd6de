# Disassembles LIBRARY with OBJDUMP and fails on any fused multiply-add
# instruction (x86: vfmadd..., vfnmsub..., FMA4's vfmadd...; ARM64: fmadd,
# fmsub, fnmadd, fnmsub, NEON fmla and fmls, SVE fmad, fmsb, fnmla, ...).
# Reports how many vector square roots and divisions of doubles it found:
# the vectorized block loops.
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump -d failed on ${LIBRARY}")
endif()
# GNU objdump puts a tab after the address, llvm-objdump spaces and a tab.
string(REGEX MATCHALL "\n *[0-9a-f]+:[ \t]+[a-z][a-z0-9.]*[^\n]*" lines "${listing}")
list(LENGTH lines total)
if(total EQUAL 0)
  message(FATAL_ERROR "no instructions in the disassembly of ${LIBRARY}")
endif()
set(fused "")
set(counts "")
foreach(kind sqrt div)
  set(${kind}_x86 0)
  set(${kind}_neon 0)
  set(${kind}_sve 0)
endforeach()
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\n *[0-9a-f]+:[ \t]+([a-z][a-z0-9.]*).*$" "\\1" mnemonic "${line}")
  if(mnemonic MATCHES "^v?fn?m(add|sub)" OR mnemonic MATCHES "^fn?ml[as]$"
     OR mnemonic MATCHES "^fn?m(ad|sb)$" OR mnemonic MATCHES "^bfml")
    list(APPEND fused "${mnemonic}")
  endif()
  foreach(kind sqrt div)
    if(mnemonic MATCHES "^v?${kind}pd$")
      math(EXPR ${kind}_x86 "${${kind}_x86} + 1")
    elseif(mnemonic MATCHES "^f${kind}r?$" AND line MATCHES "[ \t]v[0-9]+\\.2d")
      math(EXPR ${kind}_neon "${${kind}_neon} + 1")
    elseif(mnemonic MATCHES "^f${kind}r?$" AND line MATCHES "[ \t]z[0-9]+\\.d")
      math(EXPR ${kind}_sve "${${kind}_sve} + 1")
    endif()
  endforeach()
endforeach()
if(fused)
  list(REMOVE_DUPLICATES fused)
  message(FATAL_ERROR "${LIBRARY} has fused multiply-add instructions: ${fused}")
endif()
message(STATUS "${LIBRARY}: ${total} instructions, no fused multiply-add; "
  "vector square roots / divisions of doubles: x86 ${sqrt_x86} / ${div_x86}, "
  "NEON ${sqrt_neon} / ${div_neon}, SVE ${sqrt_sve} / ${div_sve}")
