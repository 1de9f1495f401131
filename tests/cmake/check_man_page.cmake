# The manual page renders with no warning from groff or mandoc, and groff
# hyphenates no name at 80 columns, nor on a narrower or wider terminal.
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

# Names are set in bold or italic, which the terminal output strikes over
# each character with itself or an underscore; a name broken at the end
# of a line leaves such a hyphen there.
if(GROFF)
  string(ASCII 8 backspace)
  foreach(width 60 80 132)
    execute_process(COMMAND ${GROFF} -man -Tutf8 -rLL=${width}n -P-c ${PAGE}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX MATCH "[^\n]*(‐|_)${backspace}‐\n" broken "${out}")
    if(broken)
      string(REGEX REPLACE "(‐|[^\n])${backspace}" "" broken "${broken}")
      message(FATAL_ERROR "a name hyphenated at ${width} columns:\n${broken}")
    endif()
  endforeach()
endif()
