# Build against musl on an x86-64 Linux host, with Debian's musl-tools:
# musl-gcc for C, and g++ with musl-gcc's specs for the routine's C++
# source, which needs no C++ library.  Only what needs no C++ library is
# built: the library, the demo and the C checks.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

find_program(VINTREL_MUSL_GCC musl-gcc REQUIRED)
set(CMAKE_C_COMPILER ${VINTREL_MUSL_GCC})
set(CMAKE_CXX_COMPILER g++)

# musl-gcc is a wrapper that hands its specs file to gcc.
file(STRINGS ${VINTREL_MUSL_GCC} wrapper REGEX "-specs")
string(REGEX MATCH "-specs \"?([^\" ]+)" found "${wrapper}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "no specs file named in ${VINTREL_MUSL_GCC}")
endif()
set(CMAKE_CXX_FLAGS_INIT "-specs=${CMAKE_MATCH_1} -nostdinc++")
# C++ objects are linked by the C driver, with the same specs, as the
# library's own are: there is no C++ library for musl here.
set(CMAKE_CXX_LINK_EXECUTABLE
    "gcc <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
