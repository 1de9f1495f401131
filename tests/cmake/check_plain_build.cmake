# The plain build that HACKING.md gives, run as it stands in a directory
# that holds the source's include/ and lib/: its objects and the README's
# first example, linked by the C compiler alone, read the sample as the
# demo does.
cmake_minimum_required(VERSION 3.25)
file(READ ${HACKING} hacking)
string(FIND "${hacking}" "```sh\nc++ -c" start)
if(start EQUAL -1)
  message(FATAL_ERROR "no plain build in ${HACKING}")
endif()
math(EXPR start "${start} + 6")
string(SUBSTRING "${hacking}" ${start} -1 hacking)
string(FIND "${hacking}" "\n```" end)
string(SUBSTRING "${hacking}" 0 ${end} commands)

file(READ ${README} readme)
string(FIND "${readme}" "```c\n" start)
math(EXPR start "${start} + 5")
string(SUBSTRING "${readme}" ${start} -1 readme)
string(FIND "${readme}" "\n```" end)
string(SUBSTRING "${readme}" 0 ${end} first)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${SOURCE}/include ${SOURCE}/lib DESTINATION ${WORK})
file(WRITE ${WORK}/first.c "${first}\n")
string(REPLACE "\n" ";" commands "${commands}")
foreach(command IN LISTS commands)
  execute_process(COMMAND sh -c "${command}" WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "`${command}` failed:\n${out}${err}")
  endif()
endforeach()

execute_process(COMMAND ${WORK}/first ${SAMPLE} WORKING_DIRECTORY ${WORK}
                OUTPUT_VARIABLE output RESULT_VARIABLE status)
file(READ ${EXPECTED} expected)
string(REGEX REPLACE "(^|\n) +" "\\1" expected "${expected}")
if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "first exited ${status}, printed:\n${output}\nexpected:\n${expected}")
endif()
