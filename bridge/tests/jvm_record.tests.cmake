# The JVM record and the string helpers against a JVM the test program
# creates itself: one VM per process, so each case runs alone through the
# JVM launcher, under -Xcheck:jni.  The class path of a case holds none of
# the peer classes, the real ones (korvane.jar), or a RexxAndJava without
# its methods.

korvane_add_java_classes(bridge_jvm_record_bare SOURCES
  misbehaving_peers/bare/org/velmora/bsf/engines/rexx/RexxAndJava.java)
get_target_property(jvm_record_bare_dir bridge_jvm_record_bare KORVANE_CLASSES_DIR)
set(jvm_record_none_dir ${CMAKE_CURRENT_BINARY_DIR}/bridge_jvm_record_none.classes)
file(MAKE_DIRECTORY ${jvm_record_none_dir})

add_executable(bridge_jvm_record_test ${CMAKE_CURRENT_LIST_DIR}/jvm_record_test.cpp)
target_link_libraries(bridge_jvm_record_test PRIVATE Korvane GTest::gtest_main Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(bridge_jvm_record_test PRIVATE
  NO_PEERS_CLASSES="${jvm_record_none_dir}"
  PEER_CLASSES="${KORVANE_PEER_CLASSPATH}"
  BARE_PEER_CLASSES="${jvm_record_bare_dir}")
add_dependencies(bridge_jvm_record_test korvane_jar bridge_jvm_record_bare)
korvane_use_jvm_launcher(bridge_jvm_record_test)
gtest_discover_tests(bridge_jvm_record_test TEST_PREFIX bridge.jvm_record. DISCOVERY_MODE PRE_TEST
                     PROPERTIES LABELS jvm TIMEOUT 150)
