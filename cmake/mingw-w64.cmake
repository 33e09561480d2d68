# Cross-build for 64-bit Windows with the MinGW-w64 compilers that Debian packages
# (apt-get install mingw-w64):
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DZARIX_TESTS=OFF
# With the unit tests, built from GoogleTest's sources (Debian's package googletest) and run
# under wine:
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DZARIX_TESTS=ON \
#     -DZARIX_GTEST_SOURCE=/usr/src/googletest
# Another target (i686) or compiler flavour: set ZARIX_MINGW_PREFIX, e.g. i686-w64-mingw32.
if(NOT ZARIX_MINGW_PREFIX)
  set(ZARIX_MINGW_PREFIX x86_64-w64-mingw32)
endif()
string(REGEX REPLACE "-.*" "" processor "${ZARIX_MINGW_PREFIX}")
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
# The try_compile projects that CMake runs see this setting too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZARIX_MINGW_PREFIX)

find_program(CMAKE_CXX_COMPILER NAMES ${ZARIX_MINGW_PREFIX}-g++-posix ${ZARIX_MINGW_PREFIX}-g++
             REQUIRED)
# The programs are C++ alone, but GoogleTest's project (built for the Windows tests) is C and
# C++: its C compiler is the same flavour as the C++ one.
find_program(CMAKE_C_COMPILER NAMES ${ZARIX_MINGW_PREFIX}-gcc-posix ${ZARIX_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${ZARIX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZARIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs need nothing beyond the standard library: link its runtime in, so that each
# .exe runs on its own without the compiler's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
