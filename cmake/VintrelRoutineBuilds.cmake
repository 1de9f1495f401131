# The routine built again for the tests and the benchmark, in each way the
# library can read: as the library reads, under its own names, and in
# each other way under names of its own (tests/support/routine_builds.h).
# Each way is one set of compile definitions:
set(VINTREL_WAYS as_built words bytes fgetc unlocked)
set(VINTREL_WAY_as_built "")
# blocks scanned a size_t at a time, even where SSE2 is there
set(VINTREL_WAY_words VINTREL_SCAN_SSE2=0)
# one byte at a time
set(VINTREL_WAY_bytes VINTREL_READ_BLOCKS=0)
# one fgetc per byte
set(VINTREL_WAY_fgetc VINTREL_USE_GETC_UNLOCKED=0)
# as on a C library with no lock: one fgetc per byte, the stream unlocked
set(VINTREL_WAY_unlocked VINTREL_STREAM_LOCK=0)
# The routine's public names, which another way renames.
set(VINTREL_ENTRY_POINTS vintrel_readline vintrel_init vintrel_init_memory vintrel_init_function
    vintrel_next vintrel_release
    vintrel_status_text)

# Sets `out` to the archive of `way`'s build, made once.  A `flavour` adds
# the compile options after it (the fuzzer's coverage, the allocation
# watch on Windows) to a build of its own.  Beside the routine the
# archive holds vintrel_build_WAY, what the build does.
function(vintrel_routine_build out way)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "FLAVOUR" "OPTIONS")
  set(target vintrel_${way}${arg_FLAVOUR})
  set(${out} ${target} PARENT_SCOPE)
  if(TARGET ${target})
    return()
  endif()
  set(definitions ${VINTREL_WAY_${way}} VINTREL_WAY="${way}"
      VINTREL_BUILD_INFO=vintrel_build_${way})
  if(NOT way STREQUAL "as_built")
    foreach(name IN LISTS VINTREL_ENTRY_POINTS)
      list(APPEND definitions ${name}=${name}_${way})
    endforeach()
  endif()
  add_library(${target} STATIC ${PROJECT_SOURCE_DIR}/tests/support/routine_build.cpp)
  vintrel_add_routine(${target} DEFINITIONS ${definitions})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/lib
                                               ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_options(${target} PRIVATE ${arg_OPTIONS})
endfunction()

# Links `target` with the build of every way, as_built's among them: the
# routine under its own names, built as the library is, each other way
# under names of its own, and what each build does; further arguments
# are passed on as for vintrel_routine_build.
function(vintrel_link_other_ways target)
  foreach(way IN LISTS VINTREL_WAYS)
    vintrel_routine_build(build ${way} ${ARGN})
    target_link_libraries(${target} PRIVATE ${build})
  endforeach()
endfunction()
