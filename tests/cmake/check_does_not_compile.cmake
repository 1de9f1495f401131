# A misuse of the C++ header does not compile, with one error that says
# why in the expected words.
execute_process(COMMAND ${COMPILER} -std=c++${STANDARD} -fsyntax-only -I${INCLUDE} ${SOURCE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(said "${out}${err}")
if(status EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiled as C++${STANDARD}")
endif()
string(REGEX MATCHALL "error:" errors "${said}")
list(LENGTH errors count)
if(NOT count EQUAL 1 OR NOT said MATCHES "${EXPECT}")
  message(FATAL_ERROR "expected one error saying '${EXPECT}', got:\n${said}")
endif()
