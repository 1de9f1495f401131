# The shipped DLL, the PE twin of check_shared_object.cmake: named with
# its ABI version, imports from the system and the C runtime alone, the
# exported routines, and loaded at a random address and never run from data.
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE headers
                COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(name ${LIBRARY} NAME)
if(NOT name STREQUAL "libvintrel-1.dll")
  message(FATAL_ERROR "the DLL is named ${name}, not libvintrel-1.dll")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]*" imports "${headers}")
list(TRANSFORM imports REPLACE "DLL Name: " "")
list(TRANSFORM imports TOLOWER)
list(SORT imports)
if(NOT imports STREQUAL "kernel32.dll;msvcrt.dll" AND NOT imports MATCHES "^(api-ms-win-crt-[a-z0-9-]+\\.dll;)*kernel32\\.dll;ucrtbase\\.dll$")
  message(FATAL_ERROR "imports more than the system and the C runtime: ${imports}")
endif()

# The names in the export table, from the table's header on.
string(FIND "${headers}" "[Ordinal/Name Pointer] Table" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no export table:\n${headers}")
endif()
string(SUBSTRING "${headers}" ${at} -1 table)
string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n]+" rows "${table}")
set(exported "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "\n\t\\[ *[0-9]+\\] " "" row "${row}")
  list(APPEND exported ${row})
endforeach()
list(SORT exported)
if(NOT exported STREQUAL
   "vintrel_init;vintrel_init_function;vintrel_init_memory;vintrel_next;vintrel_readline;vintrel_release;vintrel_status_text")
  message(FATAL_ERROR "exports must be the routines alone, not: ${exported}")
endif()

string(REGEX MATCH "DllCharacteristics[ \t]+([0-9a-fA-F]+)" found "${headers}")
math(EXPR characteristics "0x${CMAKE_MATCH_1}")
foreach(flag IN ITEMS "HIGH_ENTROPY_VA;0x20" "DYNAMIC_BASE;0x40" "NX_COMPAT;0x100")
  list(GET flag 1 bit)
  math(EXPR set "${characteristics} & ${bit}")
  if(set EQUAL 0)
    list(GET flag 0 what)
    message(FATAL_ERROR "the DLL is built without ${what}")
  endif()
endforeach()

