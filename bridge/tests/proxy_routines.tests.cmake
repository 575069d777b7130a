# BsfCreateRexxProxy and BsfRexxProxy called from Rexx code in a real
# interpreter instance, against a JVM created in-process with test stand-ins
# of the peer classes (proxy_peers/) and a test BSF_OnTheFly.cls on REXX_PATH.
# One JVM per process, so every case runs alone through the JVM launcher
# (-Xcheck:jni, this tree's JVM, fails on JNI warnings).

set(proxy_peers proxy_peers/org/velmora/bsf/engines/rexx)
korvane_add_java_classes(bridge_proxy_routines_peers SOURCES
  ${proxy_peers}/RexxAndJava.java ${proxy_peers}/RexxProxy.java ${proxy_peers}/RexxEngine.java
  proxy_peers/org/apache/bsf/BSFEngine.java)
get_target_property(proxy_peers_dir bridge_proxy_routines_peers KORVANE_CLASSES_DIR)

add_executable(bridge_proxy_routines_test ${CMAKE_CURRENT_LIST_DIR}/proxy_routines_test.cpp)
target_link_libraries(bridge_proxy_routines_test PRIVATE Korvane GTest::gtest_main ${CMAKE_DL_LIBS}
                      Threads::Threads)
target_compile_definitions(bridge_proxy_routines_test PRIVATE
  PROXY_PEER_CLASSES="${proxy_peers_dir}"
  PROXY_REXX_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/proxy_routines")
add_dependencies(bridge_proxy_routines_test bridge_proxy_routines_peers)
korvane_use_jvm_launcher(bridge_proxy_routines_test)
gtest_discover_tests(bridge_proxy_routines_test TEST_PREFIX bridge.proxy_routines. DISCOVERY_MODE PRE_TEST
                     PROPERTIES LABELS jvm TIMEOUT 150)
