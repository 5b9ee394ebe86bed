# The manual page as plain text, for the release archives: no bold, no
# underline, no overstrike, the same bytes wherever it is made.
#   cmake -DGROFF=groff -DIN=murvo.1 -DOUT=murvo.txt -P mantext.cmake
execute_process(COMMAND ${GROFF} -t -man -Tascii -P-cbou ${IN}
                OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "groff could not format ${IN}")
endif()
