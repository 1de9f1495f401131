# Every example of a manual page, or snippet of the README, that is C or
# C++ (document_blocks.cmake) compiles to an object with no warning, as
# C99 or C++17.  Compiled, not only parsed: GCC tells an ignored status
# only as it generates code.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/document_blocks.cmake)
vintrel_document_blocks(block ${DOCUMENT})
if(block_count EQUAL 0)
  message(FATAL_ERROR "no C or C++ example in ${DOCUMENT}")
endif()
foreach(i RANGE 1 ${block_count})
  if(block_${i}_language STREQUAL "cxx")
    set(file ${OUT}${i}.cpp)
    set(compile ${CXX} -std=c++17)
  else()
    set(file ${OUT}${i}.c)
    set(compile ${CC} -std=c99)
  endif()
  file(WRITE ${file} "${block_${i}}")
  execute_process(COMMAND ${compile} -Wall -Wextra -Wpedantic -c -o ${OUT}${i}.o -I${INCLUDE} ${file}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "example ${i} of ${DOCUMENT} (${file}):\n${out}${err}")
  endif()
endforeach()
