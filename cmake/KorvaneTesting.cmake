# Test registration helpers for the subprojects.

set(KORVANE_JVM_LAUNCH ${PROJECT_SOURCE_DIR}/tests/jvm/jvm-launch)
set(KORVANE_EXPECT_JNI_WARNING ${PROJECT_SOURCE_DIR}/tests/jvm/expect-jni-warning)

# korvane_add_jvm_test(NAME <name> COMMAND <command> [<arg>...]
#                      [TIMEOUT <seconds>] [WORKING_DIRECTORY <dir>]
#                      [EXPECT_JNI_WARNING <regex>])
#
# Registers a test that starts a JVM, Java first (COMMAND java ...) or native
# first (a program that creates the JVM through the invocation API). It runs
# through the JVM launcher with this tree's JVM under -Xcheck:jni and fails on
# any JNI warning. A Java-first test carries the label java-first (sanitizer
# trees leave those out: the java launcher does not load the sanitizer
# runtime first). EXPECT_JNI_WARNING turns it around: the test passes only if
# the launcher rejects the run for a warning line matching <regex>.
# COMMAND may use generator expressions such as $<TARGET_FILE:korvane-rexx>.
function(korvane_add_jvm_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;TIMEOUT;WORKING_DIRECTORY;EXPECT_JNI_WARNING" "COMMAND")
  if(NOT arg_NAME OR NOT arg_COMMAND)
    message(FATAL_ERROR "korvane_add_jvm_test needs NAME and COMMAND")
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()

  set(launch ${KORVANE_JVM_LAUNCH} --bits ${KORVANE_BITS} --jvm-home ${KORVANE_JVM_HOME}
             --timeout ${arg_TIMEOUT} -- ${arg_COMMAND})
  if(DEFINED arg_EXPECT_JNI_WARNING)
    set(launch ${KORVANE_EXPECT_JNI_WARNING} ${arg_EXPECT_JNI_WARNING} -- ${launch})
  endif()

  add_test(NAME ${arg_NAME} COMMAND ${launch} WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
  # ctest's own limit stays above the launcher's, so the launcher reports.
  math(EXPR ctest_timeout "${arg_TIMEOUT} + 30")
  set(labels jvm)
  list(GET arg_COMMAND 0 program)
  if(program STREQUAL "java")
    list(APPEND labels java-first)
  endif()
  set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${ctest_timeout} LABELS "${labels}")
endfunction()

# korvane_use_jvm_launcher(<target> [TIMEOUT <seconds>])
#
# Runs every test of an executable target through the JVM launcher, as for
# korvane_add_jvm_test: add_test(... COMMAND <target>) and
# gtest_discover_tests(<target>), discovery included. For test programs whose
# cases create a JVM in-process.
function(korvane_use_jvm_launcher target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
    "${KORVANE_JVM_LAUNCH};--bits;${KORVANE_BITS};--jvm-home;${KORVANE_JVM_HOME};--timeout;${arg_TIMEOUT};--")
endfunction()
