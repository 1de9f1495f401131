# Starts Wine's server for a test run, or stops it:
#     cmake -DWINESERVER=... -DWINE=... -DPREFIX=... -DACTION=start|stop -P wine_server.cmake
# Started, it stays until stopped, so that each test does not start one;
# the prefix is made first, before tests running side by side would all
# try to make it.  Their output goes to files: the server and the
# programs Wine starts for the prefix outlive the command, and would hold
# its pipes open.
set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEDEBUG} -all)
set(log ${PREFIX}.log)
if(ACTION STREQUAL "stop")
  execute_process(COMMAND ${WINESERVER} -k OUTPUT_FILE ${log} ERROR_FILE ${log})
  return()
endif()
# A server already running for the prefix is kept.
file(MAKE_DIRECTORY ${PREFIX})
execute_process(COMMAND ${WINESERVER} -p OUTPUT_FILE ${log} ERROR_FILE ${log})
execute_process(COMMAND ${WINE} wineboot --init RESULT_VARIABLE status
                OUTPUT_FILE ${log} ERROR_FILE ${log})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wineboot in ${PREFIX} failed (${status}); see ${log}")
endif()
