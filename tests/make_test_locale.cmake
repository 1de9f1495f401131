# Compiles the test locale with the ISO-8859-1 charmap.  localedef exits
# 1 over the categories the definition leaves out, yet writes the locale;
# only a locale that is not written is a failure, reported as a skip by
# the tests that need it.
file(MAKE_DIRECTORY ${OUTPUT})
execute_process(COMMAND ${LOCALEDEF} ${BYTE_ORDER} -i ${DEFINITION} -f ISO-8859-1 ${OUTPUT}
                OUTPUT_QUIET ERROR_VARIABLE diagnostics RESULT_VARIABLE status)
if(NOT EXISTS ${OUTPUT}/LC_CTYPE)
  message(WARNING "the test locale was not written (localedef exited ${status}):\n${diagnostics}")
endif()
file(TOUCH ${STAMP})
