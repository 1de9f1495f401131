# Cross build for 64-bit Windows with Debian's MinGW-w64 toolchain
# (g++-mingw-w64-x86-64-posix); tests run under Wine (wine64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VINTREL_TRIPLE x86_64-w64-mingw32)
# The POSIX threads flavour: its C++ runtime has std::thread, which the
# tests use.  The library itself needs no threads library.
set(CMAKE_C_COMPILER ${VINTREL_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VINTREL_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VINTREL_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VINTREL_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian puts the 64-bit loader beside Wine's own programs; its `wine`
# wants the 32-bit one too.
find_program(VINTREL_WINE NAMES wine64 wine HINTS /usr/lib/wine REQUIRED)
find_program(VINTREL_WINESERVER NAMES wineserver HINTS /usr/lib/wine REQUIRED)
# Every program runs in a Wine prefix of the build's own, without Wine's
# debugging chatter.  The test run starts its server (tests/CMakeLists.txt).
set(VINTREL_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env WINEPREFIX=${VINTREL_WINEPREFIX} WINEDEBUG=-all ${VINTREL_WINE})
