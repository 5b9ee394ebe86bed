# The manual page as plain text in UTF-8, for the release archives: no
# bold, no underline, no overstrike, the same bytes wherever it is made. A
# character groff can't show fails it, rather than going missing.
#   cmake -DGROFF=groff -DIN=murvo.1 -DOUT=murvo.txt -P mantext.cmake
execute_process(COMMAND ${GROFF} -t -man -Tutf8 -P-cbou ${IN}
                OUTPUT_FILE ${OUT} ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  file(REMOVE ${OUT})
  message(FATAL_ERROR "groff could not format ${IN}: ${errors}")
endif()
