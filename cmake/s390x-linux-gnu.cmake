# Cross build for 64-bit big-endian s390x Linux with Debian's cross
# toolchain (g++-s390x-linux-gnu); tests run under qemu-s390x.
set(VINTREL_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VINTREL_QEMU_NAME qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
