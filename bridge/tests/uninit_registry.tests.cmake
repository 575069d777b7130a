# Java releasing Rexx objects whose UNINIT uses the Rexx object registry,
# while other Java threads send messages, on the real peer classes
# (korvane.jar) with a driver of the test's own; the JVM lives in the test's
# process under a 64 MB heap, through the JVM launcher (-Xcheck:jni, fails on
# JNI warnings).

korvane_add_java_classes(bridge_uninit_registry_peers
  SOURCES uninit_registry_peers/org/velmora/bsf/engines/rexx/UninitRegistry.java
          support/java/org/velmora/bsf/engines/rexx/Together.java
  CLASSPATH ${KORVANE_PEER_JAR})
add_dependencies(bridge_uninit_registry_peers korvane_jar)
get_target_property(uninit_registry_classes bridge_uninit_registry_peers KORVANE_CLASSES_DIR)

add_executable(bridge_uninit_registry_test ${CMAKE_CURRENT_LIST_DIR}/uninit_registry_test.cpp)
target_link_libraries(bridge_uninit_registry_test PRIVATE
  Korvane GTest::gtest_main Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(bridge_uninit_registry_test PRIVATE
  KORVANE_LIBRARY_FILE="$<TARGET_FILE:Korvane>"
  KORVANE_PEER_CLASSPATH_TEXT="${KORVANE_PEER_CLASSPATH}"
  UNINIT_REGISTRY_CLASSES="${uninit_registry_classes}")
add_dependencies(bridge_uninit_registry_test bridge_uninit_registry_peers)
korvane_use_jvm_launcher(bridge_uninit_registry_test)
gtest_discover_tests(bridge_uninit_registry_test TEST_PREFIX bridge.uninit_registry.
                     DISCOVERY_MODE PRE_TEST PROPERTIES LABELS jvm TIMEOUT 120)
