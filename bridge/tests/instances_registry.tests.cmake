# The interpreter instance list and the Rexx object registry, with real
# interpreter instances; the instance-root native method called by Java in a
# JVM that the test creates in-process.  Every case runs in its own process
# (the list, the registry and the JVM exist once per process), through the
# JVM launcher (-Xcheck:jni, this tree's JVM, fails on JNI warnings).

korvane_add_java_classes(bridge_instance_root_classes SOURCES InstanceRootPeer.java)
get_target_property(instance_root_classes bridge_instance_root_classes KORVANE_CLASSES_DIR)

add_executable(bridge_instances_registry_test instances_registry_test.cpp)
target_link_libraries(bridge_instances_registry_test PRIVATE Korvane GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_definitions(bridge_instances_registry_test PRIVATE
  KORVANE_LIBRARY_FILE="$<TARGET_FILE:Korvane>"
  KORVANE_FIXTURE_CLASSES="${instance_root_classes}")
add_dependencies(bridge_instances_registry_test bridge_instance_root_classes)
korvane_use_jvm_launcher(bridge_instances_registry_test)
gtest_discover_tests(bridge_instances_registry_test TEST_PREFIX bridge.instances_registry.
                     DISCOVERY_MODE PRE_TEST PROPERTIES LABELS jvm)
