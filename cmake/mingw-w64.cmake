# Cross-compiles for 64-bit Windows with the mingw-w64 GCC toolchain.
#   cmake -S assocnotify -B build/win64 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=<repo>/cmake/mingw-w64.cmake
# Another installation of the toolchain can be chosen with
# -DMINGW_W64_TRIPLET=... (the tool prefix) and -DMINGW_W64_ROOT=... (its sysroot).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_W64_TRIPLET x86_64-w64-mingw32 CACHE STRING "mingw-w64 tool prefix")
set(MINGW_W64_ROOT /usr/${MINGW_W64_TRIPLET} CACHE PATH "mingw-w64 sysroot")

set(CMAKE_C_COMPILER ${MINGW_W64_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${MINGW_W64_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${MINGW_W64_TRIPLET}-windres)

# Headers and libraries come from the Windows sysroot only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH ${MINGW_W64_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
