# The manual page renders with no warning from groff or mandoc.
foreach(check IN ITEMS "${GROFF};-ww;-man;-z" "${MANDOC};-Tlint;-Wwarning")
  list(GET check 0 tool)
  if(NOT tool)
    continue()
  endif()
  execute_process(COMMAND ${check} ${PAGE} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "${tool} on the manual page (${status}):\n${out}${err}")
  endif()
endforeach()
