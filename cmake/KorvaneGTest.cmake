# GoogleTest as GTest::gtest and GTest::gtest_main in both word sizes.
# The 64-bit tree uses Debian's installed libraries. They are 64-bit only, so
# the 32-bit tree builds GoogleTest from Debian's source package instead.

set(KORVANE_GTEST_SOURCE /usr/src/googletest)

function(korvane_build_gtest_from_source)
  if(NOT EXISTS ${KORVANE_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "Missing ${KORVANE_GTEST_SOURCE}: run 'make deps' (googletest).")
  endif()
  # GoogleTest's own policy level would let its option() calls override
  # these plain variables; NEW keeps them local to this function.
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)
  set(BUILD_SHARED_LIBS OFF)
  add_subdirectory(${KORVANE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
endfunction()

if(KORVANE_BITS STREQUAL "32")
  korvane_build_gtest_from_source()
  foreach(name IN ITEMS gtest gtest_main)
    if(NOT TARGET GTest::${name})  # newer GoogleTest sources define them
      add_library(GTest::${name} ALIAS ${name})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()
