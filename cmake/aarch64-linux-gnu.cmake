# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu.
# Programs built here run on this machine under qemu-user (qemu-aarch64),
# which is how CTest runs the tests: CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(PAVIKII_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${PAVIKII_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PAVIKII_TRIPLET}-g++)

# The target's C library and loader, from libc6-arm64-cross.
set(PAVIKII_SYSROOT /usr/${PAVIKII_TRIPLET})
find_program(PAVIKII_QEMU_AARCH64 qemu-aarch64)
if(PAVIKII_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PAVIKII_QEMU_AARCH64} -L ${PAVIKII_SYSROOT})
endif()

set(CMAKE_FIND_ROOT_PATH ${PAVIKII_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
