# The shipped shared object: right SONAME, libc alone, no text
# relocations, and the exported routines, each under the version of the
# library that first had it.
execute_process(COMMAND ${READELF} -d -W ${LIBRARY} OUTPUT_VARIABLE dynamic
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
if(NOT needed MATCHES "libc\\.so" OR needed MATCHES ";")
  message(FATAL_ERROR "needs more than libc: ${needed}")
endif()
if(NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[libvintrel\\.so\\.1\\]")
  message(FATAL_ERROR "wrong SONAME:\n${dynamic}")
endif()
if(dynamic MATCHES "TEXTREL")
  message(FATAL_ERROR "text relocations:\n${dynamic}")
endif()

execute_process(COMMAND ${READELF} --dyn-syms -W ${LIBRARY} OUTPUT_VARIABLE symbols
                COMMAND_ERROR_IS_FATAL ANY)
set(exported "")
string(REPLACE "\n" ";" rows "${symbols}")
foreach(row IN LISTS rows)
  # Defined (not UND) global or weak symbols, by name and version.
  if(row MATCHES "(GLOBAL|WEAK) +DEFAULT +[0-9]+ +([^ ]+)")
    list(APPEND exported ${CMAKE_MATCH_2})
  endif()
endforeach()
list(SORT exported)
set(routines vintrel_init@@VINTREL_1.2 vintrel_init_function@@VINTREL_1.3
             vintrel_init_memory@@VINTREL_1.3 vintrel_next@@VINTREL_1.1
             vintrel_readline@@VINTREL_1.0 vintrel_release@@VINTREL_1.1
             vintrel_status_text@@VINTREL_1.1)
if(NOT exported STREQUAL "${routines}")
  message(FATAL_ERROR "exports must be the routines alone, each of its version, not: ${exported}")
endif()
