# Word size of a build tree. Included before project(), so that the compiler
# checks and every target of the tree already see -m32 when KORVANE_BITS is 32.

set(KORVANE_BITS 64 CACHE STRING "Word size of this build tree: 64 or 32")
set_property(CACHE KORVANE_BITS PROPERTY STRINGS 64 32)

if(NOT KORVANE_BITS MATCHES "^(64|32)$")
  message(FATAL_ERROR "KORVANE_BITS must be 64 or 32, not '${KORVANE_BITS}'")
endif()

if(KORVANE_BITS STREQUAL "32")
  foreach(var IN ITEMS CMAKE_C_FLAGS_INIT CMAKE_CXX_FLAGS_INIT
                       CMAKE_EXE_LINKER_FLAGS_INIT CMAKE_SHARED_LINKER_FLAGS_INIT
                       CMAKE_MODULE_LINKER_FLAGS_INIT)
    string(APPEND ${var} " -m32")
  endforeach()
endif()

# Called after project(): a tree configured for one word size keeps its
# compiler cache, so switching KORVANE_BITS in place would mix the two.
function(korvane_check_word_size)
  math(EXPR pointer_bits "${CMAKE_SIZEOF_VOID_P} * 8")
  if(NOT pointer_bits EQUAL KORVANE_BITS)
    message(FATAL_ERROR
      "This tree compiles ${pointer_bits}-bit code but KORVANE_BITS is ${KORVANE_BITS}; "
      "configure each word size in its own fresh build tree (build/64, build/32).")
  endif()
endfunction()
