# One manual page: the scdoc source INPUT compiled and compressed into OUTPUT (gzip -9n, as
# Debian ships them).  cmake -DSCDOC=... -DGZIP=... -DINPUT=... -DOUTPUT=... -P scdoc_page.cmake
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${INPUT}" OUTPUT_FILE "${OUTPUT}.roff"
                RESULT_VARIABLE compiled ERROR_VARIABLE problem)
if(NOT compiled EQUAL 0)
  file(REMOVE "${OUTPUT}.roff")
  message(FATAL_ERROR "scdoc: ${INPUT}: ${problem}")
endif()
execute_process(COMMAND "${GZIP}" -9 -n -c INPUT_FILE "${OUTPUT}.roff" OUTPUT_FILE "${OUTPUT}"
                RESULT_VARIABLE compressed)
file(REMOVE "${OUTPUT}.roff")
if(NOT compressed EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "gzip failed on the page compiled from ${INPUT}")
endif()
