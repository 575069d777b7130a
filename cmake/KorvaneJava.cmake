# The Java installations a tree uses. The paths are fixed on purpose: other
# JVMs on the machine (a Temurin, whatever JAVA_HOME says) are never looked at.
#
#   KORVANE_JVM_HOME     the JVM the tree's tests run, of the tree's word size
#   KORVANE_JDK_HOME     the amd64 JDK: headers and tools for both word sizes
#   KORVANE_JDK_INCLUDE  include directories for jni.h and jni_md.h
#   KORVANE_JAVAC        javac, always called with --release 17
#   KORVANE_JAR          jar

set(KORVANE_JDK_HOME /usr/lib/jvm/java-17-openjdk-amd64)
if(KORVANE_BITS STREQUAL "32")
  set(KORVANE_JVM_HOME /usr/lib/jvm/java-17-openjdk-i386)
else()
  set(KORVANE_JVM_HOME ${KORVANE_JDK_HOME})
endif()

# jni_md.h picks jlong by __LP64__, so the amd64 headers serve -m32 too; the
# i386 runtime package ships no headers.
set(KORVANE_JDK_INCLUDE ${KORVANE_JDK_HOME}/include ${KORVANE_JDK_HOME}/include/linux)
set(KORVANE_JAVAC ${KORVANE_JDK_HOME}/bin/javac)
set(KORVANE_JAR ${KORVANE_JDK_HOME}/bin/jar)

foreach(required IN ITEMS ${KORVANE_JDK_HOME}/include/jni.h
                          ${KORVANE_JDK_HOME}/include/linux/jni_md.h
                          ${KORVANE_JAVAC} ${KORVANE_JAR})
  if(NOT EXISTS ${required})
    message(FATAL_ERROR "Missing ${required}: run 'make deps' (openjdk-17-jdk).")
  endif()
endforeach()

# Without the tree's JVM the sources still build; its tests then fail in the
# JVM launcher. CI has to have it, so there it stops the configure at once.
set(_korvane_jvm_parts ${KORVANE_JVM_HOME}/bin/java ${KORVANE_JVM_HOME}/lib/server/libjvm.so)
foreach(required IN LISTS _korvane_jvm_parts)
  if(NOT EXISTS ${required})
    if("$ENV{CI}" STREQUAL "true")
      message(FATAL_ERROR "Missing ${required}: the ${KORVANE_BITS}-bit JVM is not installed.")
    endif()
    message(WARNING "Missing ${required}: JVM tests of this tree will fail; run 'make deps'.")
  endif()
endforeach()

# korvane_add_java_classes(<target> SOURCES <file>... [CLASSPATH <entry>...]
#                          [HEADER_DIR <dir>] [JAR <file>])
#
# Compiles the sources into <binary dir>/<target>.classes as part of ALL;
# HEADER_DIR also writes the JNI headers of their native methods there, and
# JAR packs the classes. The target's KORVANE_CLASSES_DIR property holds the
# classes directory, KORVANE_JAR_FILE the jar, for class paths of tests.
function(korvane_add_java_classes target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "HEADER_DIR;JAR" "SOURCES;CLASSPATH")
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "korvane_add_java_classes(${target}): no SOURCES")
  endif()
  list(TRANSFORM arg_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  set(classes_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.classes)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)

  set(javac_args --release 17 -encoding UTF-8 -Xlint:all -d ${classes_dir})
  if(arg_CLASSPATH)
    list(JOIN arg_CLASSPATH ":" classpath)
    list(APPEND javac_args -classpath ${classpath})
  endif()
  if(arg_HEADER_DIR)
    list(APPEND javac_args -h ${arg_HEADER_DIR})
  endif()

  set(outputs ${stamp})
  set(jar_command "")
  if(arg_JAR)
    set(jar_command COMMAND ${KORVANE_JAR} --create --file ${arg_JAR} -C ${classes_dir} .)
    list(APPEND outputs ${arg_JAR})
  endif()

  # A fresh classes directory each time, so a deleted source leaves no class.
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${classes_dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${classes_dir}
    COMMAND ${KORVANE_JAVAC} ${javac_args} ${arg_SOURCES}
    ${jar_command}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${arg_SOURCES}
    COMMENT "Compiling Java classes of ${target}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${outputs})
  set_target_properties(${target} PROPERTIES
    KORVANE_CLASSES_DIR ${classes_dir}
    KORVANE_JAR_FILE "${arg_JAR}")
endfunction()

# The peer classes' jar (built by java/) and what a JVM that runs them needs
# on its class path: Apache BSF 2.4, commons-logging and ASM (which makes
# the subclasses of abstract classes for Rexx objects) from Debian. Set here
# so that every part, also one configured before java/, can name them; a
# target that runs the jar depends on korvane_jar.
set(KORVANE_PEER_JAR ${CMAKE_BINARY_DIR}/lib/korvane.jar)
set(KORVANE_BSF_JAR /usr/share/java/bsf.jar)
set(KORVANE_COMMONS_LOGGING_JAR /usr/share/java/commons-logging.jar)
set(KORVANE_ASM_JAR /usr/share/java/asm.jar)
set(KORVANE_PEER_CLASSPATH
    "${KORVANE_PEER_JAR}:${KORVANE_BSF_JAR}:${KORVANE_COMMONS_LOGGING_JAR}:${KORVANE_ASM_JAR}")
