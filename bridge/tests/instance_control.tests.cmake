# Java creating, halting and terminating interpreter instances: the native
# methods called through the real RexxAndJava (korvane.jar) in a JVM the test
# creates in-process, against real interpreter instances.
# The instance list, the registries and the JVM exist once per process, so
# every case runs alone through the JVM launcher (-Xcheck:jni, this tree's
# JVM, fails on JNI warnings).

add_executable(bridge_instance_control_test ${CMAKE_CURRENT_LIST_DIR}/instance_control_test.cpp)
target_link_libraries(bridge_instance_control_test PRIVATE
  Korvane GTest::gtest_main Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(bridge_instance_control_test PRIVATE
  KORVANE_PEER_CLASSPATH="${KORVANE_PEER_CLASSPATH}")
add_dependencies(bridge_instance_control_test korvane_jar)
korvane_use_jvm_launcher(bridge_instance_control_test)
gtest_discover_tests(bridge_instance_control_test TEST_PREFIX bridge.instance_control.
                     DISCOVERY_MODE PRE_TEST PROPERTIES LABELS jvm TIMEOUT 150)
