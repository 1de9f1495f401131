# Cross build for 32-bit big-endian PowerPC Linux with Debian's cross
# toolchain (g++-powerpc-linux-gnu); tests run under qemu-ppc.
set(VINTREL_TRIPLE powerpc-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR powerpc)
set(VINTREL_QEMU_NAME qemu-ppc)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
