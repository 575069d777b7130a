# Sanitizer trees: KORVANE_SANITIZE=thread builds everything of the tree
# with ThreadSanitizer, KORVANE_SANITIZE=address with AddressSanitizer and
# UndefinedBehaviorSanitizer. Empty (the default) builds plainly.
#
# A report always fails the test that caused it: UBSan does not recover,
# ASan and TSan halt at the first report, and the defaults that say so are
# compiled into every program of the tree (sanitizer_defaults.c), so a test
# run by hand behaves as under ctest. The JVM is not instrumented; tests
# where the two disagree, and open findings, are listed in
# tests/sanitize/exclusions, which `make sanitize` leaves out.

set(KORVANE_SANITIZE "" CACHE STRING "Sanitizer tree: empty, thread or address (with undefined)")
set_property(CACHE KORVANE_SANITIZE PROPERTY STRINGS "" thread address)

if(KORVANE_SANITIZE STREQUAL "")
  return()
endif()
if(NOT KORVANE_SANITIZE MATCHES "^(thread|address)$")
  message(FATAL_ERROR "KORVANE_SANITIZE must be empty, thread or address, not '${KORVANE_SANITIZE}'")
endif()
if(NOT KORVANE_BITS STREQUAL "64")
  message(FATAL_ERROR "Sanitizer trees are 64-bit only")
endif()

if(KORVANE_SANITIZE STREQUAL "thread")
  set(_korvane_san_flags -fsanitize=thread)
  # ThreadSanitizer keeps its state of each thread in static TLS, which glibc
  # places at the top of the thread's stack: about 770 KB of every thread's
  # stack are gone before the thread runs. Tests that ask for a thread with a
  # small stack ask for this much more (see tests/sanitize/run-ctest for the
  # main thread and the JVM's threads).
  add_compile_definitions(KORVANE_SANITIZER_STACK_EXTRA=1048576)
else()
  set(_korvane_san_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
# Frame pointers keep the reports' stacks whole at -O1.
list(APPEND _korvane_san_flags -fno-omit-frame-pointer -O1 -g)
add_compile_options(${_korvane_san_flags})
add_link_options(${_korvane_san_flags})
# Every program of the tree carries the sanitizer defaults.
add_library(korvane_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.c)
target_compile_definitions(korvane_sanitizer_defaults PRIVATE
  KORVANE_TSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/sanitize/tsan.supp")
link_libraries(korvane_sanitizer_defaults)
