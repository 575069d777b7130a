# The shared error texts.  One program serves all cases; its Java cases
# create a VM in-process, so every case runs alone through the JVM launcher.

korvane_add_java_classes(bridge_error_texts_classes SOURCES ErrorTextsFixture.java)
get_target_property(error_texts_classes bridge_error_texts_classes KORVANE_CLASSES_DIR)

add_executable(bridge_error_texts_test error_texts_test.cpp)
target_link_libraries(bridge_error_texts_test PRIVATE Korvane GTest::gtest_main ${CMAKE_DL_LIBS})
target_compile_definitions(bridge_error_texts_test PRIVATE
  ERROR_TEXTS_CLASSES="${error_texts_classes}")
add_dependencies(bridge_error_texts_test bridge_error_texts_classes)
korvane_use_jvm_launcher(bridge_error_texts_test)
gtest_discover_tests(bridge_error_texts_test TEST_PREFIX bridge.error_texts.
  DISCOVERY_MODE PRE_TEST PROPERTIES LABELS jvm TIMEOUT 150)
