# A misuse of the headers does not compile, with one error that says why
# in the expected words: C++ in the STANDARD given, or C (STANDARD c99)
# with warnings taken as errors, as a careful C program is built.
if(STANDARD STREQUAL "c99")
  set(flags -std=c99 -Wall -Werror)
else()
  set(flags -std=c++${STANDARD})
endif()
# Compiled to an object: some warnings come only from code generation.
execute_process(COMMAND ${COMPILER} ${flags} -c -o ${OUT} -I${INCLUDE} ${SOURCE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(said "${out}${err}")
if(status EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiled with ${flags}")
endif()
string(REGEX MATCHALL "error:" errors "${said}")
list(LENGTH errors count)
if(NOT count EQUAL 1 OR NOT said MATCHES "${EXPECT}")
  message(FATAL_ERROR "expected one error saying '${EXPECT}', got:\n${said}")
endif()
