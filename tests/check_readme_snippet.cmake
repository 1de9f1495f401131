# The README's C snippet, its first ```c block, compiles with no warning.
file(READ ${README} readme)
string(FIND "${readme}" "```c\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "no C snippet in ${README}")
endif()
math(EXPR start "${start} + 5")
string(SUBSTRING "${readme}" ${start} -1 snippet)
string(FIND "${snippet}" "\n```" end)
string(SUBSTRING "${snippet}" 0 ${end} snippet)
file(WRITE ${OUT} "${snippet}\n")
execute_process(COMMAND ${COMPILER} -std=c99 -Wall -Wextra -Wpedantic -fsyntax-only
                        -I${INCLUDE} ${OUT}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "the README's C snippet (${OUT}):\n${out}${err}")
endif()
