# Java sending messages to Rexx objects: the native method called straight
# with a JNIEnv of a JVM the test creates in-process (test stand-ins of the
# peer classes) and a real interpreter instance of the stand-in runtime.  One
# JVM per process, so every case runs alone through the JVM launcher
# (-Xcheck:jni, this tree's JVM, fails on JNI warnings).

set(send_message_peers send_message_peers/org/velmora/bsf/engines/rexx)
korvane_add_java_classes(bridge_send_message_peers SOURCES
  ${send_message_peers}/RexxAndJava.java ${stand_in_sources})
get_target_property(send_message_peers_dir bridge_send_message_peers KORVANE_CLASSES_DIR)

add_executable(bridge_send_message_test ${CMAKE_CURRENT_LIST_DIR}/send_message_test.cpp)
target_link_libraries(bridge_send_message_test PRIVATE Korvane GTest::gtest_main ${CMAKE_DL_LIBS}
                      Threads::Threads)
target_compile_definitions(bridge_send_message_test PRIVATE
  SEND_MESSAGE_PEER_CLASSES="${send_message_peers_dir}")
add_dependencies(bridge_send_message_test bridge_send_message_peers)
korvane_use_jvm_launcher(bridge_send_message_test)
gtest_discover_tests(bridge_send_message_test TEST_PREFIX bridge.send_message. DISCOVERY_MODE PRE_TEST
                     PROPERTIES LABELS jvm TIMEOUT 150)
