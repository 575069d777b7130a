# The BSF routine: Rexx code of a real interpreter instance calls it on a
# thread registered with a stand-in RexxAndJava (bsf_peers/) in a JVM the
# test creates in-process; the stand-in records both sides of the call.  One
# JVM per process, so every case runs alone through the JVM launcher
# (-Xcheck:jni, this tree's JVM, fails on JNI warnings).

set(bsf_peers bsf_peers/org/velmora/bsf/engines/rexx)
korvane_add_java_classes(bridge_bsf_peers SOURCES
  ${bsf_peers}/RexxAndJava.java ${bsf_peers}/RexxProxy.java
  ${bsf_peers}/RexxException.java ${bsf_peers}/RexxEngine.java
  ${stand_in_bsf_engine})
get_target_property(bsf_peers_dir bridge_bsf_peers KORVANE_CLASSES_DIR)

add_executable(bridge_bsf_test ${CMAKE_CURRENT_LIST_DIR}/bsf_test.cpp)
target_link_libraries(bridge_bsf_test PRIVATE Korvane GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_definitions(bridge_bsf_test PRIVATE
  KORVANE_LIBRARY_FILE="$<TARGET_FILE:Korvane>"
  BSF_PEER_CLASSES="${bsf_peers_dir}")
add_dependencies(bridge_bsf_test bridge_bsf_peers)
korvane_use_jvm_launcher(bridge_bsf_test)
gtest_discover_tests(bridge_bsf_test TEST_PREFIX bridge.bsf. DISCOVERY_MODE PRE_TEST
                     PROPERTIES LABELS jvm TIMEOUT 150)
