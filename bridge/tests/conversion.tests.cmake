# Value conversion between Java and Rexx, and Java's release of exported
# objects: real interpreter instances of the stand-in runtime and a JVM the
# test creates in-process with test stand-ins of the peer classes.  One JVM
# per process, so every case runs alone through the JVM launcher
# (-Xcheck:jni, this tree's JVM, fails on JNI warnings).

set(conversion_peers conversion_peers/org/velmora/bsf/engines/rexx)
korvane_add_java_classes(bridge_conversion_peers SOURCES
  ${conversion_peers}/RexxAndJava.java ${stand_in_sources})
get_target_property(conversion_peers_dir bridge_conversion_peers KORVANE_CLASSES_DIR)

add_executable(bridge_conversion_test ${CMAKE_CURRENT_LIST_DIR}/conversion_test.cpp)
target_link_libraries(bridge_conversion_test PRIVATE Korvane GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_definitions(bridge_conversion_test PRIVATE
  KORVANE_LIBRARY_FILE="$<TARGET_FILE:Korvane>"
  CONVERSION_PEER_CLASSES="${conversion_peers_dir}")
add_dependencies(bridge_conversion_test bridge_conversion_peers)
korvane_use_jvm_launcher(bridge_conversion_test)
gtest_discover_tests(bridge_conversion_test TEST_PREFIX bridge.conversion. DISCOVERY_MODE PRE_TEST
                     PROPERTIES LABELS jvm TIMEOUT 150)
