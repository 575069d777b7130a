# What `cmake --install` puts under a prefix, and the Debian package `cpack`
# makes of it, for the tree's word size:
#
#   bin/korvane-rexx                 a script that puts a JVM's lib/server
#                                    on LD_LIBRARY_PATH and runs
#   libexec/korvane-rexx             the runner (RUNPATH $ORIGIN/../lib)
#   lib/libKorvane-<bits>.so         the bridge (RUNPATH $ORIGIN)
#   lib/librexx.so, librexxapi.so    the runtime the runner and bridge use
#   lib/BSF.CLS, BSF_OnTheFly.cls    the support package, in the runtime's
#                                    own lib directory where ::requires looks
#   lib/korvane.jar                  a link to the jar, which BSF.CLS puts on
#                                    the class path of a VM it starts
#   share/java/korvane.jar           the peer classes; NativeLibrary finds
#                                    <prefix>/lib from here
#
# The RUNPATHs are relative, so the tree works from any prefix; the build
# tree's linker flags give them and installing keeps them as they are.

install(TARGETS Korvane rexx rexxapi LIBRARY DESTINATION lib)
install(TARGETS korvane-rexx RUNTIME DESTINATION libexec)
if(KORVANE_BITS STREQUAL "32")
  set(KORVANE_DEB_ARCH i386)
  set(KORVANE_ELF_CLASS 1)
else()
  set(KORVANE_DEB_ARCH amd64)
  set(KORVANE_ELF_CLASS 2)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/korvane-rexx.in ${CMAKE_BINARY_DIR}/install/korvane-rexx @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/install/korvane-rexx DESTINATION bin)
install(FILES ${KORVANE_PEER_JAR} DESTINATION share/java)
install(FILES ${PROJECT_SOURCE_DIR}/rexx/BSF.CLS ${PROJECT_SOURCE_DIR}/rexx/BSF_OnTheFly.cls
        DESTINATION lib)
install(CODE [[
  set(link "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/korvane.jar")
  message(STATUS "Installing: ${link} -> ../share/java/korvane.jar")
  file(REMOVE "${link}")
  file(CREATE_LINK ../share/java/korvane.jar "${link}" SYMBOLIC)
]])

# One package per word size. Both install under /opt, each in its own
# directory, so that they can sit side by side and their librexx.so never
# meets another interpreter's in /usr/lib.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KORVANE_DEB_ARCH})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane${KORVANE_BITS})
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_CONTACT "Korvane maintainers <maintainers@korvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Rexx-Java bridge (${KORVANE_BITS}-bit) with its Rexx runtime")
set(CPACK_PACKAGE_DESCRIPTION
    "Couples Rexx programs and Java in one process, in both directions: the bridge library, its Java classes, the Rexx support package BSF.CLS and the runner korvane-rexx.")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/korvane-${KORVANE_BITS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
# The 32-bit package is i386, so these name the i386 libraries and JVM.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, openjdk-17-jre-headless, libbsf-java, libcommons-logging-java, libasm-java")
include(CPack)
