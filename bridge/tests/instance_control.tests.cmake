# Java creating, halting and terminating interpreter instances: the native
# methods called through a stand-in RexxAndJava (its own class directory) in
# a JVM the test creates in-process, against real interpreter instances.
# The instance list, the registries and the JVM exist once per process, so
# every case runs alone through the JVM launcher (-Xcheck:jni, this tree's
# JVM, fails on JNI warnings).

set(peers instance_control_peers/org/velmora/bsf/engines/rexx)
korvane_add_java_classes(bridge_instance_control_classes SOURCES
  ${peers}/RexxAndJava.java ${peers}/RexxException.java ${peers}/RexxProxy.java
  ${peers}/RexxEngine.java instance_control_peers/org/apache/bsf/BSFEngine.java)
get_target_property(instance_control_classes bridge_instance_control_classes KORVANE_CLASSES_DIR)

add_executable(bridge_instance_control_test ${CMAKE_CURRENT_LIST_DIR}/instance_control_test.cpp)
target_link_libraries(bridge_instance_control_test PRIVATE
  Korvane GTest::gtest_main Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(bridge_instance_control_test PRIVATE
  KORVANE_LIBRARY_FILE="$<TARGET_FILE:Korvane>"
  KORVANE_FIXTURE_CLASSES="${instance_control_classes}")
add_dependencies(bridge_instance_control_test bridge_instance_control_classes)
korvane_use_jvm_launcher(bridge_instance_control_test)
gtest_discover_tests(bridge_instance_control_test TEST_PREFIX bridge.instance_control.
                     DISCOVERY_MODE PRE_TEST PROPERTIES LABELS jvm TIMEOUT 150)
