# The native methods while the JVM record is empty: a JVM the test creates
# in-process, no peer classes, the exports called straight.  One JVM per
# process, through the JVM launcher (-Xcheck:jni, fails on JNI warnings).

add_executable(bridge_empty_record_test ${CMAKE_CURRENT_LIST_DIR}/empty_record_test.cpp)
target_link_libraries(bridge_empty_record_test PRIVATE Korvane GTest::gtest_main ${CMAKE_DL_LIBS})
korvane_use_jvm_launcher(bridge_empty_record_test)
gtest_discover_tests(bridge_empty_record_test TEST_PREFIX bridge.empty_record. DISCOVERY_MODE PRE_TEST
                     PROPERTIES LABELS jvm TIMEOUT 150)
