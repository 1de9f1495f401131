# The demo's output on the sample file is exactly the expected text.
execute_process(COMMAND ${EMULATOR} ${DEMO} ${SAMPLE}
                OUTPUT_VARIABLE output RESULT_VARIABLE status)
# A Windows program's standard output is in text mode: CR LF per line.
string(REPLACE "\r\n" "\n" output "${output}")
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "demo exited ${status}, printed:\n${output}\nexpected:\n${expected}")
endif()
