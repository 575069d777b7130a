# BsfLoadJava when memory for the VM's options runs out (a test hook fails
# one allocation at a time), then a load that works, in a process of its
# own through the JVM launcher (this tree's libjvm.so, -Xcheck:jni).

add_executable(bridge_load_java_test ${CMAKE_CURRENT_LIST_DIR}/load_java_test.cpp)
target_link_libraries(bridge_load_java_test PRIVATE Korvane GTest::gtest_main)
target_compile_definitions(bridge_load_java_test PRIVATE PEER_CLASSPATH="${KORVANE_PEER_CLASSPATH}")
add_dependencies(bridge_load_java_test korvane_jar)
korvane_use_jvm_launcher(bridge_load_java_test)
gtest_discover_tests(bridge_load_java_test TEST_PREFIX bridge.load_java.
                     DISCOVERY_MODE PRE_TEST PROPERTIES LABELS jvm TIMEOUT 150)
