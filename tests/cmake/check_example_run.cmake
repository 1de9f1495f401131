# An example program of the documents, run on INPUT, prints exactly what
# the file EXPECTED holds and succeeds, with nothing on its standard
# error; or, where ERROR is given, prints nothing and fails, with a
# message on its standard error that matches ERROR.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PROGRAM} ${INPUT}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
set(expected "")
if(EXPECTED)
  file(READ ${EXPECTED} expected)
endif()
set(as_meant FALSE)
if(DEFINED ERROR AND NOT status EQUAL 0 AND err MATCHES "${ERROR}")
  set(as_meant TRUE)
elseif(NOT DEFINED ERROR AND status EQUAL 0 AND err STREQUAL "")
  set(as_meant TRUE)
endif()
if(NOT as_meant OR NOT out STREQUAL expected)
  message(FATAL_ERROR "`${PROGRAM} ${INPUT}` exited ${status}, printed:\n${out}\n"
                      "on its standard error:\n${err}\nexpected:\n${expected}")
endif()
