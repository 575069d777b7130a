# cmake -DRUNNER=<korvane-rexx> -DSCRIPT=<file.rex> -DEXPECTED=<file> -DBITS=<64|32> -P golden.cmake
#
# Runs a Rexx program and compares its standard output with the expected
# text exactly; @BITS@ in the expected text stands for the tree's word size.

foreach(var IN ITEMS RUNNER SCRIPT EXPECTED BITS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "golden: -D${var}=... is required")
  endif()
endforeach()

execute_process(COMMAND ${RUNNER} ${SCRIPT}
                OUTPUT_VARIABLE actual ERROR_VARIABLE errors RESULT_VARIABLE rc)
file(READ ${EXPECTED} expected)
string(CONFIGURE "${expected}" expected @ONLY)

if(NOT rc EQUAL 0)
  message(FATAL_ERROR "golden: ${SCRIPT} exited with ${rc}\n--- stdout:\n${actual}--- stderr:\n${errors}")
endif()
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "golden: output of ${SCRIPT} differs\n--- expected:\n${expected}--- actual:\n${actual}--- stderr:\n${errors}")
endif()
