# The shipped shared object: right SONAME, libc alone, no text
# relocations, and the four exported routines.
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
  # Defined (not UND) global or weak symbols, by name.
  if(row MATCHES "(GLOBAL|WEAK) +DEFAULT +[0-9]+ +([^ @]+)")
    list(APPEND exported ${CMAKE_MATCH_2})
  endif()
endforeach()
list(SORT exported)
if(NOT exported STREQUAL "vintrel_next;vintrel_readline;vintrel_release;vintrel_status_text")
  message(FATAL_ERROR "exports must be the four routines alone, not: ${exported}")
endif()
