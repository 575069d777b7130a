# Instances created and closed through the Java API while other Java threads
# send messages and run code, on the real peer classes (korvane.jar) with a
# driver of the test's own; the JVM lives in the test's process under a
# 64 MB heap, through the JVM launcher (-Xcheck:jni, fails on JNI warnings).

korvane_add_java_classes(bridge_instance_churn_peers
  SOURCES instance_churn_peers/org/velmora/bsf/engines/rexx/InstanceChurn.java
          support/java/org/velmora/bsf/engines/rexx/Together.java
  CLASSPATH ${KORVANE_PEER_JAR})
add_dependencies(bridge_instance_churn_peers korvane_jar)
get_target_property(instance_churn_classes bridge_instance_churn_peers KORVANE_CLASSES_DIR)

add_executable(bridge_instance_churn_test ${CMAKE_CURRENT_LIST_DIR}/instance_churn_test.cpp)
target_link_libraries(bridge_instance_churn_test PRIVATE
  Korvane GTest::gtest_main Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(bridge_instance_churn_test PRIVATE
  KORVANE_LIBRARY_FILE="$<TARGET_FILE:Korvane>"
  KORVANE_PEER_CLASSPATH_TEXT="${KORVANE_PEER_CLASSPATH}"
  CHURN_CLASSES="${instance_churn_classes}")
add_dependencies(bridge_instance_churn_test bridge_instance_churn_peers)
korvane_use_jvm_launcher(bridge_instance_churn_test)
gtest_discover_tests(bridge_instance_churn_test TEST_PREFIX bridge.instance_churn.
                     DISCOVERY_MODE PRE_TEST PROPERTIES LABELS jvm TIMEOUT 150)
