# Included by ctest (TEST_INCLUDE_FILES): a test for each case the program
# PROGRAM lists, the ways of reading that have the path of a lone thread
# and the ways into them (lone_cancel.cpp), run by EMULATOR where the
# build is for another target.  Where the program was not built yet, one
# test says so, and fails.
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --list OUTPUT_VARIABLE cases RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR cases STREQUAL "")
  add_test(lone_thread_cancelled_NOT_BUILT ${PROGRAM} --list)
  set_tests_properties(lone_thread_cancelled_NOT_BUILT PROPERTIES PASS_REGULAR_EXPRESSION "^ok\n$")
  return()
endif()
string(REPLACE "\n" ";" cases "${cases}")
foreach(case IN LISTS cases)
  if(case STREQUAL "")
    continue()
  endif()
  string(REPLACE " " ";" arguments "${case}")
  string(REPLACE " " "_" name "lone_thread_cancelled_${case}")
  add_test(${name} ${EMULATOR} ${PROGRAM} ${arguments})
  set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "^ok\n$")
endforeach()
