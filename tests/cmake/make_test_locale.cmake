# Compiles a test locale with the test charmap, which maps each byte to
# the character of the same number, as ISO-8859-1 does, but 0xE0 to the
# em space (U+2003): a byte above 0x80 whose low seven bits are those of
# a printable byte, and whitespace.  localedef exits 1 over the
# categories the definition leaves out, yet writes the locale; only a
# locale that is not written is a failure, reported as a skip by the tests
# that need it.
set(digits 0 1 2 3 4 5 6 7 8 9 A B C D E F)
set(charmap "<code_set_name> VINTREL-TEST\n<comment_char> %\n<escape_char> /\n")
string(APPEND charmap "<mb_cur_max> 1\n<mb_cur_min> 1\nCHARMAP\n")
foreach(high RANGE 15)
  foreach(low RANGE 15)
    list(GET digits ${high} h)
    list(GET digits ${low} l)
    set(name U00${h}${l})
    if("${h}${l}" STREQUAL "E0")
      set(name U2003)
    endif()
    string(APPEND charmap "<${name}> /x${h}${l}\n")
  endforeach()
endforeach()
string(APPEND charmap "END CHARMAP\n")
file(WRITE ${OUTPUT}.charmap "${charmap}")

file(MAKE_DIRECTORY ${OUTPUT})
execute_process(COMMAND ${LOCALEDEF} ${BYTE_ORDER} -i ${DEFINITION} -f ${OUTPUT}.charmap ${OUTPUT}
                OUTPUT_QUIET ERROR_VARIABLE diagnostics RESULT_VARIABLE status)
if(NOT EXISTS ${OUTPUT}/LC_CTYPE)
  message(WARNING "the test locale was not written (localedef exited ${status}):\n${diagnostics}")
endif()
file(TOUCH ${STAMP})
