# BSF in a loop with 1 MB arguments under a 64 MB Java heap, on a thread
# that does not return to Java between the calls: once from a Rexx program
# that starts the VM (the thread that created it), once inside a single
# jniRexxRunProgram from Java.  Stand-in peers in heap_loop_peers/.

set(heap_loop_peers heap_loop_peers/org/velmora/bsf/engines/rexx)
korvane_add_java_classes(bridge_heap_loop_peers SOURCES
  ${heap_loop_peers}/RexxAndJava.java ${heap_loop_peers}/RexxProxy.java
  ${heap_loop_peers}/Java4Rexx.java ${heap_loop_peers}/HeapLoop.java
  ${stand_in_peers}/RexxException.java ${stand_in_peers}/RexxEngine.java
  ${stand_in_bsf_engine})
get_target_property(heap_loop_classes bridge_heap_loop_peers KORVANE_CLASSES_DIR)

if(TARGET korvane-rexx)
  set(heap_loop_script ${CMAKE_CURRENT_LIST_DIR}/heap_loop.rex)
  korvane_add_jvm_test(NAME bridge.heap_loop.rexx-first
    COMMAND $<TARGET_FILE:korvane-rexx> ${heap_loop_script} ${heap_loop_classes} $<TARGET_FILE:Korvane>)
  korvane_add_jvm_test(NAME bridge.heap_loop.java-first
    COMMAND java -Xmx64m -cp ${heap_loop_classes} -Dkorvane.library=$<TARGET_FILE:Korvane>
            org.velmora.bsf.engines.rexx.HeapLoop ${heap_loop_script})
  foreach(name bridge.heap_loop.rexx-first bridge.heap_loop.java-first)
    set_tests_properties(${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "heap loop: 200 calls passed"
      FAIL_REGULAR_EXPRESSION "FAIL|Error [0-9]|Exception|jvm-launch:")
  endforeach()
  add_dependencies(korvane-rexx bridge_heap_loop_peers)
endif()
