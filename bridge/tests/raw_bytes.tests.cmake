# Raw byte arrays between Rexx strings and Java: Rexx code calling the routine
# against stand-in peers (rexx2java_peers/) in a JVM the test creates
# in-process.  One JVM per process, so every case runs alone through the JVM
# launcher (-Xcheck:jni, this tree's JVM, fails on JNI warnings).

if(NOT TARGET bridge_rexx2java_peers)
  set(rexx2java_peers rexx2java_peers/org/velmora/bsf/engines/rexx)
  korvane_add_java_classes(bridge_rexx2java_peers SOURCES
    ${rexx2java_peers}/RexxAndJava.java ${stand_in_sources})
endif()
get_target_property(rexx2java_peers_dir bridge_rexx2java_peers KORVANE_CLASSES_DIR)

add_executable(bridge_raw_bytes_test ${CMAKE_CURRENT_LIST_DIR}/raw_bytes_test.cpp)
target_include_directories(bridge_raw_bytes_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(bridge_raw_bytes_test PRIVATE Korvane GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_definitions(bridge_raw_bytes_test PRIVATE
  KORVANE_LIBRARY_FILE="$<TARGET_FILE:Korvane>"
  REXX2JAVA_PEER_CLASSES="${rexx2java_peers_dir}")
add_dependencies(bridge_raw_bytes_test bridge_rexx2java_peers)
korvane_use_jvm_launcher(bridge_raw_bytes_test)
gtest_discover_tests(bridge_raw_bytes_test TEST_PREFIX bridge.raw_bytes. DISCOVERY_MODE PRE_TEST
                     PROPERTIES LABELS jvm TIMEOUT 150)
