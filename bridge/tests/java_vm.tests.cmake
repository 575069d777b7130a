# Starting and ending a Java VM from a Rexx program: the stand-in runtime's
# runner loads the library as a package, and BsfLoadJava creates the JVM in
# that process (the launcher puts this tree's libjvm.so on the search path
# and runs it under -Xcheck:jni).  One JVM per process, so one case per test.
# The cases run on the real peer classes, but for one whose set-up throws
# and one whose threads keep registering the VM.

korvane_add_java_classes(bridge_java_vm_throwing_peers
  SOURCES misbehaving_peers/throwing/org/velmora/bsf/engines/rexx/Java4Rexx.java)
get_target_property(java_vm_throwing_peers bridge_java_vm_throwing_peers KORVANE_CLASSES_DIR)
# Stand-ins whose threads keep registering the VM while it is destroyed.
korvane_add_java_classes(bridge_java_vm_registering_peers
  SOURCES misbehaving_peers/registering/org/velmora/bsf/engines/rexx/Java4Rexx.java
          misbehaving_peers/registering/org/velmora/bsf/engines/rexx/RexxAndJava.java)
get_target_property(java_vm_registering_peers bridge_java_vm_registering_peers KORVANE_CLASSES_DIR)
set(java_vm_peers "${KORVANE_PEER_CLASSPATH}")
set(java_vm_no_peers ${CMAKE_CURRENT_BINARY_DIR}/java_vm_no_peers.classes)
file(MAKE_DIRECTORY ${java_vm_no_peers})

if(TARGET korvane-rexx)
  set(java_vm_script ${CMAKE_CURRENT_LIST_DIR}/java_vm_test.rex)
  # case -> class path of its peers
  set(java_vm_cases
    "load-unload|${java_vm_peers}"
    "no-peer|${java_vm_no_peers}"
    "bad-option|${java_vm_peers}"
    "throwing-peer|${java_vm_throwing_peers}"
    "registering-peer|${java_vm_registering_peers}"
    "classpath|${java_vm_peers}")
  foreach(entry IN LISTS java_vm_cases)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 case)
    list(GET entry 1 classes)
    set(name bridge.java_vm.${case})
    korvane_add_jvm_test(NAME ${name}
      COMMAND $<TARGET_FILE:korvane-rexx> ${java_vm_script} ${case} ${classes} $<TARGET_FILE:Korvane>)
    # The exit status alone would not show that the unloader's teardown at
    # instance end came back.
    set(pass "java_vm ${case}: all checks passed")
    set_tests_properties(${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "${pass}"
      FAIL_REGULAR_EXPRESSION "FAIL|Error [0-9]|jvm-launch:")
  endforeach()
  set_tests_properties(bridge.java_vm.classpath PROPERTIES ENVIRONMENT "CLASSPATH=${java_vm_peers}")
  add_dependencies(korvane-rexx korvane_jar bridge_java_vm_throwing_peers
                   bridge_java_vm_registering_peers)
endif()
