# The thread routines: Java announcing itself through the native methods of a
# stand-in RexxAndJava (its own class directory), and Rexx threads joining and
# leaving another thread's Java interface.  Each case creates the process's
# one JVM, so every case runs alone through the JVM launcher (-Xcheck:jni,
# this tree's JVM, fails on JNI warnings).

korvane_add_java_classes(bridge_thread_routines_classes
  SOURCES thread_routines/RexxAndJava.java)
get_target_property(thread_routines_classes bridge_thread_routines_classes KORVANE_CLASSES_DIR)

add_executable(bridge_thread_routines_test ${CMAKE_CURRENT_LIST_DIR}/thread_routines_test.cpp)
target_link_libraries(bridge_thread_routines_test PRIVATE
  Korvane GTest::gtest_main Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(bridge_thread_routines_test PRIVATE
  KORVANE_LIBRARY_FILE="$<TARGET_FILE:Korvane>"
  KORVANE_FIXTURE_CLASSES="${thread_routines_classes}")
add_dependencies(bridge_thread_routines_test bridge_thread_routines_classes)
korvane_use_jvm_launcher(bridge_thread_routines_test)
gtest_discover_tests(bridge_thread_routines_test TEST_PREFIX bridge.thread_routines.
                     DISCOVERY_MODE PRE_TEST PROPERTIES LABELS jvm TIMEOUT 150)
