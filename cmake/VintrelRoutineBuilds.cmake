# The routine built again for the tests and the benchmark, in each way the
# library can read: as the library reads, under its own names, and in
# each other way under names of its own.  This is the one list of the
# ways: each is its compile definitions and what it does, and the build
# writes from it, into the build tree, the declarations of each way's
# entry points (routine_ways.h) and the table of the ways that the test
# programs go through (routine_ways.c, tests/support/routine_builds.h).
set(VINTREL_WAYS as_built words bytes fgetc unlocked posix)
set(VINTREL_WAY_as_built "")
set(VINTREL_DOES_as_built "as the library reads")
set(VINTREL_WAY_words VINTREL_SCAN_SSE2=0)
set(VINTREL_DOES_words "blocks scanned a size_t at a time, even where SSE2 is there")
set(VINTREL_WAY_bytes VINTREL_READ_BLOCKS=0)
set(VINTREL_DOES_bytes "one byte at a time, with getc_unlocked under the call's lock")
set(VINTREL_WAY_fgetc VINTREL_USE_GETC_UNLOCKED=0)
set(VINTREL_DOES_fgetc "one fgetc per byte")
set(VINTREL_WAY_unlocked VINTREL_STREAM_LOCK=0)
set(VINTREL_DOES_unlocked "as on a C library with no lock: one fgetc per byte, and no lock")
set(VINTREL_WAY_posix VINTREL_GENERIC_POSIX=1)
set(VINTREL_DOES_posix "as on a POSIX C library that shows nothing of a stream's buffer")
# Windows' own section of lib/stream.h comes before the POSIX one: there
# the posix way would be the library as built again.
if(WIN32)
  list(REMOVE_ITEM VINTREL_WAYS posix)
endif()
# The routine's public names, which another way renames, and their
# declarations, NAME standing for the name.
set(VINTREL_ENTRY_POINTS vintrel_readline vintrel_init vintrel_init_memory vintrel_init_function
    vintrel_next vintrel_release
    vintrel_status_text)
set(VINTREL_DECLARE_vintrel_readline "char *NAME(FILE *stream, int *line_counter, size_t *length_out)")
set(VINTREL_DECLARE_vintrel_init "void NAME(struct vintrel_reader *reader, FILE *stream)")
set(VINTREL_DECLARE_vintrel_init_memory
    "void NAME(struct vintrel_reader *reader, const void *bytes, size_t size)")
set(VINTREL_DECLARE_vintrel_init_function
    "void NAME(struct vintrel_reader *reader, vintrel_read_function *read, void *context)")
set(VINTREL_DECLARE_vintrel_next "int NAME(struct vintrel_reader *reader)")
set(VINTREL_DECLARE_vintrel_release "void NAME(struct vintrel_reader *reader)")
set(VINTREL_DECLARE_vintrel_status_text "const char *NAME(int status)")

# The declarations and the table, rewritten only where they changed, so
# that a configure rebuilds nothing.
set(VINTREL_WAYS_DIR ${PROJECT_BINARY_DIR}/routine_ways)
function(vintrel_write_ways)
  set(header "/* Written by cmake/VintrelRoutineBuilds.cmake from its list of ways. */
#ifndef VINTREL_ROUTINE_WAYS_H
#define VINTREL_ROUTINE_WAYS_H

#include \"vintrel_readline.h\"

#ifdef __cplusplus
extern \"C\" {
#endif

struct routine_build_info;
")
  set(table "/* Written by cmake/VintrelRoutineBuilds.cmake from its list of ways. */
#include \"routine_builds.h\"

const struct routine_way routine_ways[] = {
")
  foreach(way IN LISTS VINTREL_WAYS)
    set(suffix _${way})
    if(way STREQUAL "as_built")
      set(suffix "")
    endif()
    string(APPEND header "
/* ${way}: ${VINTREL_DOES_${way}} */
extern const struct routine_build_info vintrel_build_${way};
")
    if(suffix)
      foreach(name IN LISTS VINTREL_ENTRY_POINTS)
        string(REPLACE NAME ${name}${suffix} declaration "${VINTREL_DECLARE_${name}}")
        string(APPEND header "${declaration};\n")
      endforeach()
    endif()
    string(APPEND table "    {\"${way}\", vintrel_readline${suffix}, vintrel_next${suffix}, vintrel_release${suffix}, &vintrel_build_${way}},\n")
  endforeach()
  string(APPEND header "
#ifdef __cplusplus
}
#endif

#endif
")
  string(APPEND table "};
const size_t routine_way_count = sizeof routine_ways / sizeof routine_ways[0];
")
  file(WRITE ${VINTREL_WAYS_DIR}/routine_ways.h.new "${header}")
  file(WRITE ${VINTREL_WAYS_DIR}/routine_ways.c.new "${table}")
  foreach(name IN ITEMS routine_ways.h routine_ways.c)
    configure_file(${VINTREL_WAYS_DIR}/${name}.new ${VINTREL_WAYS_DIR}/${name} COPYONLY)
  endforeach()
endfunction()
vintrel_write_ways()

# Sets `out` to the archive of `way`'s build, made once.  A `flavour` adds
# the compile options after it (the fuzzer's coverage, the allocation
# watch on Windows) to a build of its own.  Beside the routine the
# archive holds vintrel_build_WAY, what the build does; whoever links it
# finds the declarations of its names (routine_builds.h).
function(vintrel_routine_build out way)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "FLAVOUR" "OPTIONS")
  set(target vintrel_${way}${arg_FLAVOUR})
  set(${out} ${target} PARENT_SCOPE)
  if(TARGET ${target})
    return()
  endif()
  if(NOT way IN_LIST VINTREL_WAYS)
    message(FATAL_ERROR "vintrel: no way ${way} of reading in cmake/VintrelRoutineBuilds.cmake")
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
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/lib)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/tests/support ${VINTREL_WAYS_DIR})
  target_compile_options(${target} PRIVATE ${arg_OPTIONS})
endfunction()

# Links `target` with the build of every way, as_built's among them: the
# routine under its own names, built as the library is, each other way
# under names of its own, and what each build does; and gives it the
# table of the ways, routine_ways.  Further arguments are passed on as
# for vintrel_routine_build.
function(vintrel_link_other_ways target)
  foreach(way IN LISTS VINTREL_WAYS)
    vintrel_routine_build(build ${way} ${ARGN})
    target_link_libraries(${target} PRIVATE ${build})
  endforeach()
  target_sources(${target} PRIVATE ${VINTREL_WAYS_DIR}/routine_ways.c)
endfunction()
