# Threads that really overlap against one JVM: Rexx threads calling BSF
# while another thread unloads the bridge.  A stand-in RexxAndJava
# (concurrency_peers/) answers every command.  One JVM per process: every
# case runs alone through the JVM launcher (-Xcheck:jni, this tree's JVM,
# fails on JNI warnings).

korvane_add_java_classes(bridge_concurrency_peers
  SOURCES concurrency_peers/org/velmora/bsf/engines/rexx/RexxAndJava.java)
get_target_property(concurrency_peers_dir bridge_concurrency_peers KORVANE_CLASSES_DIR)

add_executable(bridge_concurrency_test ${CMAKE_CURRENT_LIST_DIR}/concurrency_test.cpp)
target_link_libraries(bridge_concurrency_test PRIVATE
  Korvane GTest::gtest_main Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(bridge_concurrency_test PRIVATE
  KORVANE_LIBRARY_FILE="$<TARGET_FILE:Korvane>"
  CONCURRENCY_PEER_CLASSES="${concurrency_peers_dir}")
add_dependencies(bridge_concurrency_test bridge_concurrency_peers)
korvane_use_jvm_launcher(bridge_concurrency_test)
gtest_discover_tests(bridge_concurrency_test TEST_PREFIX bridge.concurrency.
                     DISCOVERY_MODE PRE_TEST PROPERTIES LABELS jvm TIMEOUT 150)
