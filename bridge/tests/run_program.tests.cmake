# Java running Rexx code: the native method called through its export with
# a stand-in RexxAndJava (its own class directory) in a JVM the test creates
# in-process, against a real interpreter instance and the Rexx fixtures in
# run_program/.  One JVM per process, so every case runs alone through the
# JVM launcher (-Xcheck:jni, this tree's JVM, fails on JNI warnings).

set(run_program_peers run_program_peers/org/velmora/bsf/engines/rexx)
korvane_add_java_classes(bridge_run_program_peers SOURCES
  ${run_program_peers}/RexxAndJava.java ${stand_in_sources})
get_target_property(run_program_peers_dir bridge_run_program_peers KORVANE_CLASSES_DIR)

add_executable(bridge_run_program_test ${CMAKE_CURRENT_LIST_DIR}/run_program_test.cpp)
target_link_libraries(bridge_run_program_test PRIVATE Korvane GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_definitions(bridge_run_program_test PRIVATE
  KORVANE_LIBRARY_FILE="$<TARGET_FILE:Korvane>"
  RUN_PROGRAM_PEER_CLASSES="${run_program_peers_dir}"
  RUN_PROGRAM_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/run_program")
add_dependencies(bridge_run_program_test bridge_run_program_peers)
korvane_use_jvm_launcher(bridge_run_program_test)
gtest_discover_tests(bridge_run_program_test TEST_PREFIX bridge.run_program. DISCOVERY_MODE PRE_TEST
                     PROPERTIES LABELS jvm TIMEOUT 150)
