# The thread attachment registry against a JVM the test program creates
# itself: each case runs in its own process (one JVM per process) through the
# JVM launcher, under -Xcheck:jni.
add_executable(bridge_registry_test ${CMAKE_CURRENT_LIST_DIR}/registry_test.cpp)
target_link_libraries(bridge_registry_test PRIVATE Korvane GTest::gtest_main Threads::Threads ${CMAKE_DL_LIBS})
korvane_use_jvm_launcher(bridge_registry_test)
gtest_discover_tests(bridge_registry_test TEST_PREFIX bridge.registry. DISCOVERY_MODE PRE_TEST
                     PROPERTIES LABELS jvm TIMEOUT 150)
