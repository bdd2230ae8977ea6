# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX-thread
# variant, whose C++ runtime has std::thread and the C++20 library whole):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs link the C and C++ runtimes statically, so they need no DLL
# beyond Windows' own. When wine is installed the tests run under it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TIDEWICK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TIDEWICK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TIDEWICK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TIDEWICK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TIDEWICK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TIDEWICK_WINE NAMES wine64 wine)
if(TIDEWICK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TIDEWICK_WINE})
endif()
