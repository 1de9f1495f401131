# Cross build for 32-bit big-endian PowerPC Linux with Debian's cross
# toolchain (g++-powerpc-linux-gnu); tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)

set(VINTREL_TRIPLE powerpc-linux-gnu)
set(CMAKE_C_COMPILER ${VINTREL_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VINTREL_TRIPLE}-g++)

# Debian installs the target's libraries under /usr/<triple>.
set(VINTREL_TARGET_ROOT /usr/${VINTREL_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${VINTREL_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VINTREL_QEMU qemu-ppc REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VINTREL_QEMU} -L ${VINTREL_TARGET_ROOT})
