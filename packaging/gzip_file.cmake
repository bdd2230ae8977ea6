# cmake -DGZIP=program -DINPUT=file -DOUTPUT=file.gz -P gzip_file.cmake
#
# Compresses one file as Debian wants documentation and manual pages: best
# compression, no name and no time stamp in the header (-9n), so that the
# same source always gives the same bytes.
execute_process(COMMAND ${GZIP} -9n -c ${INPUT}
                OUTPUT_FILE ${OUTPUT}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip of ${INPUT} failed: ${result}")
endif()
