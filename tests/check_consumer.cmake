# Installs the built tree into a scratch prefix, then configures, builds and
# runs a C and a C++ program that find it with find_package(PavikII).
# TOOLCHAIN_FILE and EMULATOR (words separated by |) are those of a cross
# build, empty otherwise.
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
